#include "platform/serial_ports.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

// The kinds of port in the order they are listed: the by-id links first,
// for they name the adapter and stay with it from one socket to another.
enum Rank { kById, kUsb, kAcm, kUart };

struct Listed {
  Rank rank;
  std::string name;  // what the order goes by
  SerialPort port;
};

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().string());
  }
  return names;
}

// `name` is `prefix` and a number, as the kernel names its tty devices.
bool IsNumbered(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

fs::path TtyClass(const std::string& root, const std::string& name) {
  return fs::path(root + "/sys/class/tty") / name;
}

// A 16550 or any other UART the kernel found: "type" is 0 (PORT_UNKNOWN) for
// the ttyS devices it makes whether or not there is a port behind them.
bool HasUart(const std::string& root, const std::string& name) {
  const FileStart type = ReadFileStart((TtyClass(root, name) / "type").string(), 32);
  if (type.status != FileReadStatus::kRead) return false;
  long value = 0;
  bool digits = false;
  for (const char c : type.bytes) {
    if (c < '0' || c > '9') break;
    digits = true;
    value = value * 10 + (c - '0');
    if (value > 1000000) break;
  }
  return digits && value != 0;
}

// The driver behind a USB port (ftdi_sio, cp210x, ch341-uart, cdc_acm...),
// which tells one adapter from another; empty when sysfs does not say. (A
// UART's is the serial core's own, "port" on kernels of today: no help.)
std::string Driver(const std::string& root, const std::string& name) {
  std::error_code error;
  const fs::path driver = fs::read_symlink(TtyClass(root, name) / "device" / "driver", error);
  return error ? std::string() : driver.filename().string();
}

// The adapter's name in a /dev/serial/by-id link, as udev makes it from the
// USB descriptors: "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" is
// "FTDI FT232R USB UART A50285BI". The whole link's name when that leaves none.
std::string AdapterName(std::string_view link) {
  std::string_view name = link;
  if (name.starts_with("usb-")) name.remove_prefix(4);
  for (const std::string_view suffix : {"-port", "-if"}) {
    const std::size_t at = name.rfind(suffix);
    if (at != std::string_view::npos && IsNumbered(name.substr(at + 1), suffix.substr(1))) {
      name = name.substr(0, at);
    }
  }
  std::string words;
  for (const char c : name) {
    const char shown = c == '_' ? ' ' : c;
    if (shown == ' ' && (words.empty() || words.back() == ' ')) continue;
    words += shown;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words.empty() ? std::string(link) : words;
}

}  // namespace

std::vector<SerialPort> ListSerialPortsUnder(const std::string& root) {
  std::vector<Listed> listed;
  std::error_code error;

  // Only stat and readlink here: nothing is opened.
  const fs::path dev = root + "/dev";
  const fs::path by_id = dev / "serial" / "by-id";
  std::vector<std::string> links = FolderNames(by_id);
  std::sort(links.begin(), links.end(), PortNameLess);
  std::map<std::string, std::string> adapters;  // by the device's name, e.g. ttyUSB0
  for (const std::string& name : links) {
    const fs::path link = by_id / name;
    if (!fs::is_symlink(fs::symlink_status(link, error)) || !fs::exists(link, error)) continue;
    const fs::path target = fs::read_symlink(link, error);
    if (error) continue;
    const std::string device = target.filename().string();
    adapters.emplace(device, AdapterName(name));
    listed.push_back(
        {kById, name, {link.string(), link.string() + " \u2192 " + (dev / device).string()}});
  }

  for (const std::string& name : FolderNames(dev)) {
    Rank rank;
    if (IsNumbered(name, "ttyUSB")) {
      rank = kUsb;
    } else if (IsNumbered(name, "ttyACM")) {
      rank = kAcm;
    } else if (IsNumbered(name, "ttyS") && HasUart(root, name)) {
      rank = kUart;
    } else {
      continue;
    }
    const fs::path device = dev / name;
    const fs::file_status status = fs::status(device, error);
    if (!fs::exists(status) || fs::is_directory(status)) continue;
    // The adapter's name where a by-id link gives it, else its driver's.
    const auto adapter = adapters.find(name);
    const std::string known = adapter != adapters.end() ? adapter->second
                              : rank == kUart           ? std::string()
                                                        : Driver(root, name);
    const std::string path = device.string();
    listed.push_back({rank, name, {path, known.empty() ? path : path + " (" + known + ")"}});
  }

  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.rank != b.rank ? a.rank < b.rank : PortNameLess(a.name, b.name);
  });
  std::vector<SerialPort> ports;
  for (Listed& entry : listed) ports.push_back(std::move(entry.port));
  return ports;
}

std::vector<SerialPort> ListSerialPorts() { return ListSerialPortsUnder(""); }

}  // namespace korvane
