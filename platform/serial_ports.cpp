/*
 * Orders serial port names as a person reads them, comparing runs of digits by their value, and
 * maps the operator's choice to a device: a listed port's description, or else the text itself as
 * a device name.
 */
#include "platform/serial_ports.h"

#include <cstddef>
#include <string>
#include <vector>

namespace korvane {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t end_a = i, end_b = j;
      while (end_a < a.size() && IsDigit(a[end_a])) ++end_a;
      while (end_b < b.size() && IsDigit(b[end_b])) ++end_b;
      // Leading zeros do not make a number larger.
      std::size_t first_a = i, first_b = j;
      while (first_a + 1 < end_a && a[first_a] == '0') ++first_a;
      while (first_b + 1 < end_b && b[first_b] == '0') ++first_b;
      const std::string_view number_a = a.substr(first_a, end_a - first_a);
      const std::string_view number_b = b.substr(first_b, end_b - first_b);
      // Once leading zeros are skipped, the shorter run of digits is the smaller number: COM2
      // against COM10 compares "2" with "10" and returns true.
      if (number_a.size() != number_b.size()) return number_a.size() < number_b.size();
      if (number_a != number_b) return number_a < number_b;
      // Equal values: the run with more leading zeros sorts after, so ttyS1 comes before ttyS01
      // and the two are never equal.
      if (end_a - i != end_b - j) return end_a - i < end_b - j;
      i = end_a;
      j = end_b;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // One name ran out: the one with less left is smaller, so a name sorts before any longer name it
  // begins; equal names give false.
  return a.size() - i < b.size() - j;
}

std::string DeviceOfChoice(const std::vector<SerialPort>& listed, const std::string& text) {
  for (const SerialPort& port : listed) {
    if (port.description == text) return port.device;
  }
  return text;
}

}  // namespace korvane
