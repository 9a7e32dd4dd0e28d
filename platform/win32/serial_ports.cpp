#include "platform/serial_ports.h"

// In this order: SetupAPI builds on windows.h, and initguid.h makes devguid.h
// define GUID_DEVCLASS_PORTS here rather than leave it to a library.
// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <initguid.h>
#include <devguid.h>
// clang-format on

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "text/messages.h"
#include "win32/wide_text.h"

namespace korvane {

namespace {

// A registry value's name or string is never longer than this; more is no
// port's name.
constexpr DWORD kLongestText = 32767;

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// A string read from the registry, which need not end in a zero.
std::wstring RegistryString(std::wstring data, DWORD bytes) {
  data.resize(std::min<std::size_t>(data.size(), bytes / sizeof(wchar_t)));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  return data;
}

struct CommValue {
  std::wstring name;  // the driver's device, e.g. \Device\Serial0 or \Device\VCP0
  std::wstring port;  // COM5
};

// The values of SERIALCOMM: every port whose driver has one now.
std::vector<CommValue> SerialCommValues() {
  std::vector<CommValue> values;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
    return values;
  }
  DWORD longest_name = 0, longest_data = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    ::RegCloseKey(key);
    return values;
  }
  std::wstring name, data;
  for (DWORD index = 0;;) {
    // A value added meanwhile may be longer than the longest counted: room
    // is made and the same value read again.
    name.assign(std::min(longest_name, kLongestText) + 1, L'\0');
    data.assign(std::min<DWORD>(longest_data / sizeof(wchar_t), kLongestText) + 1, L'\0');
    auto name_length = static_cast<DWORD>(name.size());
    auto data_bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG status = ::RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &data_bytes);
    if (status == ERROR_MORE_DATA && longest_name < kLongestText) {
      longest_name = std::max<DWORD>(longest_name * 2, 256);
      longest_data = std::max<DWORD>(longest_data * 2, 512);
      continue;
    }
    if (status != ERROR_SUCCESS) break;
    ++index;
    if (type != REG_SZ) continue;
    name.resize(name_length);
    std::wstring port = RegistryString(data, data_bytes);
    if (!port.empty()) values.push_back({name, std::move(port)});
  }
  ::RegCloseKey(key);
  return values;
}

std::optional<std::wstring> PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring port(256, L'\0');
  auto bytes = static_cast<DWORD>((port.size() - 1) * sizeof(wchar_t));
  DWORD type = 0;
  const LONG status = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(port.data()), &bytes);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return RegistryString(port, bytes);
}

std::optional<std::wstring> FriendlyName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD type = 0, bytes = 0;
  ::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type, nullptr, 0, &bytes);
  if (bytes == 0 || bytes > kLongestText * sizeof(wchar_t)) return std::nullopt;
  std::wstring name(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type,
                                           reinterpret_cast<BYTE*>(name.data()), bytes, &bytes) ||
      type != REG_SZ) {
    return std::nullopt;
  }
  name = RegistryString(name, bytes);
  if (name.empty()) return std::nullopt;
  return name;
}

// The device manager's names of the ports present, by port name in upper
// case: "USB-SERIAL CH340 (COM5)" for COM5.
std::map<std::wstring, std::wstring> FriendlyNames() {
  std::map<std::wstring, std::wstring> names;
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const auto port = PortName(set, device);
    if (!port || port->empty()) continue;
    if (const auto name = FriendlyName(set, device)) names.emplace(Upper(*port), *name);
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return names;
}

// A port the device manager has no name for: "COM1 (串口)" for one of the
// system's own serial driver (\Device\Serial0), else the port and the
// driver's name for its device without the path, "COM7 (VCP0)".
std::string PlainDescription(const CommValue& value) {
  std::string port = win32::Utf8(value.port);
  std::wstring_view device = value.name;
  if (const std::size_t slash = device.rfind(L'\\'); slash != std::wstring_view::npos) {
    device.remove_prefix(slash + 1);
  }
  constexpr std::wstring_view kSerial = L"Serial";
  const bool serial = device.starts_with(kSerial) && device.size() > kSerial.size() &&
                      std::all_of(device.begin() + static_cast<long>(kSerial.size()), device.end(),
                                  [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  if (serial) return port + " (" + msg::kSerialPortWord + ")";
  if (device.empty()) return port;
  return port + " (" + win32::Utf8(device) + ")";
}

}  // namespace

std::vector<SerialPort> ListSerialPorts() {
  const std::vector<CommValue> values = SerialCommValues();
  if (values.empty()) return {};
  const std::map<std::wstring, std::wstring> friendly = FriendlyNames();
  std::vector<SerialPort> ports;
  for (const CommValue& value : values) {
    const std::string port = win32::Utf8(value.port);
    // Two drivers claiming one name list it once.
    if (std::any_of(ports.begin(), ports.end(), [&](const SerialPort& listed) {
          return Upper(win32::Wide(listed.device)) == Upper(value.port);
        })) {
      continue;
    }
    const auto name = friendly.find(Upper(value.port));
    const std::string description =
        name != friendly.end() ? win32::Utf8(name->second) : PlainDescription(value);
    ports.push_back({port, description});
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
    return PortNameLess(a.device, b.device);
  });
  return ports;
}

}  // namespace korvane
