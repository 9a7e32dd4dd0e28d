// The serial ports present on this machine, for the operator to choose from.
//
// Listing never opens a port: on Linux it reads folders, links and sysfs
// attributes only (opening a /dev/ttyS* that has no UART behind it can hang,
// and opening any port can disturb what is attached to it); on Windows it
// reads the registry and the device manager's names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct SerialPort {
  // What SerialLine::Open takes: a path on Linux (/dev/serial/by-id/...,
  // /dev/ttyUSB0), a name such as COM5 on Windows.
  std::string device;
  // For the operator: the device as it is typed, with the adapter's name
  // where the system knows it, e.g. "USB-SERIAL CH340 (COM5)",
  // "/dev/ttyUSB0 (FTDI FT232R USB UART A50285BI)" (from its
  // /dev/serial/by-id link), "/dev/serial/by-id/usb-FTDI_..-port0 ->
  // /dev/ttyUSB0"; else the device alone, or on Windows "COM1 (串口)".
  std::string description;
  bool operator==(const SerialPort&) const = default;
};

// The serial ports present now, in the order the operator expects: on Linux
// the links of /dev/serial/by-id (names that stay with the adapter), then
// /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* with a UART behind them; on
// Windows the ports of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM. Numbers in names
// count as numbers (ttyUSB2 before ttyUSB10, COM2 before COM10). Empty when
// there are none or the system cannot tell.
std::vector<SerialPort> ListSerialPorts();

#ifndef _WIN32
// ListSerialPorts over the tree at `root`, which stands for "/": its dev/ and
// sys/class/tty/ folders are read, and the devices listed are paths under it.
// ListSerialPorts() is ListSerialPortsUnder("").
std::vector<SerialPort> ListSerialPortsUnder(const std::string& root);
#endif

// The order of the listing: as text, but runs of digits compared as numbers.
bool PortNameLess(std::string_view a, std::string_view b);

// What the text of a port box in a dialog stands for, where the listed ports
// are shown by their descriptions and any name can be typed: the device of
// the first of `listed` that `text` describes, else `text` as typed.
std::string DeviceOfChoice(const std::vector<SerialPort>& listed, const std::string& text);

}  // namespace korvane
