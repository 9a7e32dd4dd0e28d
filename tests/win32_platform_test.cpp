// The Windows half of the platform seam under wine, against real parts:
// tests/wine_ports.py leads COM2 and COM3 to pseudo-terminals (COM2's is
// read, COM3's never), COM1 leads to a path that does not exist, and the
// files are real ones in a temporary folder with a Chinese name.
#include <gtest/gtest.h>
// In this order: Winsock 2 before windows.h, which would bring the old one;
// SetupAPI builds on windows.h, and initguid.h makes devguid.h
// define GUID_DEVCLASS_PORTS here.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <setupapi.h>
#include <initguid.h>
#include <devguid.h>
// clang-format on
// windows.h makes ReplaceFile a name for its own ReplaceFileW or ReplaceFileA.
#undef ReplaceFile

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console_io.h"
#include "platform/files.h"
#include "platform/frame_record.h"
#include "platform/program.h"
#include "platform/serial_line.h"
#include "platform/serial_ports.h"
#include "test_support.h"
#include "text/messages.h"
#include "win32/wide_text.h"
#include "windows_error.h"

namespace korvane {
namespace {

constexpr const char* kLinePort = "COM2";     // a pseudo-terminal that is read
constexpr const char* kStuckPort = "COM3";    // a pseudo-terminal nobody reads
constexpr const char* kMissingPort = "COM1";  // leads to a path that does not exist

std::wstring DevicePath(const std::string& port) {
  return L"\\\\.\\" + std::wstring(port.begin(), port.end());
}

// The port's settings as its driver holds them, seen apart from the line
// under test; `change`, when given, is set first.
DCB DriverState(const std::string& port, void (*change)(DCB&) = nullptr) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  HANDLE handle = ::CreateFileW(DevicePath(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE) return dcb;
  EXPECT_TRUE(::GetCommState(handle, &dcb));
  if (change != nullptr) {
    change(dcb);
    EXPECT_TRUE(::SetCommState(handle, &dcb));
    EXPECT_TRUE(::GetCommState(handle, &dcb));
  }
  ::CloseHandle(handle);
  return dcb;
}

// Every field of a DCB, so that a difference shows by name.
std::string Fields(const DCB& d) {
  std::ostringstream out;
  out << "BaudRate=" << d.BaudRate << " fBinary=" << d.fBinary << " fParity=" << d.fParity
      << " fOutxCtsFlow=" << d.fOutxCtsFlow << " fOutxDsrFlow=" << d.fOutxDsrFlow
      << " fDtrControl=" << d.fDtrControl << " fDsrSensitivity=" << d.fDsrSensitivity
      << " fTXContinueOnXoff=" << d.fTXContinueOnXoff << " fOutX=" << d.fOutX << " fInX=" << d.fInX
      << " fErrorChar=" << d.fErrorChar << " fNull=" << d.fNull << " fRtsControl=" << d.fRtsControl
      << " fAbortOnError=" << d.fAbortOnError << " XonLim=" << d.XonLim << " XoffLim=" << d.XoffLim
      << " ByteSize=" << int{d.ByteSize} << " Parity=" << int{d.Parity}
      << " StopBits=" << int{d.StopBits} << " XonChar=" << int{d.XonChar}
      << " XoffChar=" << int{d.XoffChar} << " ErrorChar=" << int{d.ErrorChar}
      << " EofChar=" << int{d.EofChar} << " EvtChar=" << int{d.EvtChar};
  return out.str();
}

std::unique_ptr<SerialLine> OpenConfigured(const std::string& port) {
  auto line = MakeSerialLine();
  EXPECT_FALSE(line->Open(port).has_value());
  EXPECT_FALSE(line->ReadSettings().has_value());
  EXPECT_FALSE(line->WriteSettings().has_value());
  return line;
}

std::filesystem::path FromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(SerialLineTest, ConfigureSets9600EightNOneAndKeepsTheRest) {
  // Another line setting first, and flow control both ways, so that every
  // change shows. (A pseudo-terminal keeps 8 data bits and no parity whatever
  // is set: of the line setting, the baud rate and the stop bits show.)
  const DCB before = DriverState(kLinePort, [](DCB& dcb) {
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
  });
  ASSERT_EQ(before.BaudRate, static_cast<DWORD>(CBR_19200));
  ASSERT_TRUE(before.fOutxCtsFlow && before.fOutX && before.fInX) << Fields(before);
  const auto line = OpenConfigured(kLinePort);
  DCB expected = before;
  expected.BaudRate = CBR_9600;
  expected.ByteSize = 8;
  expected.Parity = NOPARITY;
  expected.StopBits = ONESTOPBIT;
  // Nothing the board's side sends may hold the output.
  expected.fOutxCtsFlow = FALSE;
  expected.fOutxDsrFlow = FALSE;
  expected.fOutX = FALSE;
  expected.fInX = FALSE;
  expected.fAbortOnError = FALSE;
  // Wine lets the test's own handle open the port beside the line's.
  EXPECT_EQ(Fields(DriverState(kLinePort)), Fields(expected));
  // The port is left as it came, for the next program on it.
  line->Close();
  EXPECT_EQ(Fields(DriverState(kLinePort)), Fields(before));
}

TEST(SerialLineTest, APortOpensByItsNameAloneOrAsADevice) {
  for (const std::string name : {"COM2", "com2", "\\\\.\\COM2"}) {
    SCOPED_TRACE(name);
    const auto line = MakeSerialLine();
    ASSERT_FALSE(line->Open(name).has_value());
    EXPECT_TRUE(line->IsOpen());
    EXPECT_FALSE(line->ReadSettings().has_value());
    EXPECT_TRUE(line->OfferByte(0x55).taken);
  }
}

// Wine opens a port for a second program all the same: the line's own lock
// refuses it, under every spelling of the port's name, until the first closes.
TEST(SerialLineTest, APortOpenOnceIsBusyForAnyOtherLine) {
  const auto first = MakeSerialLine();
  ASSERT_FALSE(first->Open(kLinePort).has_value());
  for (const std::string name : {"COM2", "com2", "\\\\.\\COM2", "//./Com2"}) {
    SCOPED_TRACE(name);
    const auto second = MakeSerialLine();
    const auto busy = second->Open(name);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->kind, ErrorKind::kBusy) << busy->Describe();
    EXPECT_EQ(busy->subject, name);
    EXPECT_FALSE(second->IsOpen());
  }
  EXPECT_TRUE(first->OfferByte(0x55).taken);
  first->Close();
  const auto after = MakeSerialLine();
  EXPECT_FALSE(after->Open("com2").has_value());
}

// Offers bytes until the driver takes no more; how many it took.
std::size_t FillUp(SerialLine& line) {
  std::size_t taken = 0;
  while (line.OfferByte(0x55).taken) ++taken;
  return taken;
}

// Nobody reads COM3: the driver fills up, and an offer is refused within the
// line's bound rather than waited on. Throwing the queue away makes room.
TEST(SerialLineTest, AFullLineRefusesAnOfferAndDiscardMakesRoom) {
  const auto line = OpenConfigured(kStuckPort);
  EXPECT_GT(FillUp(*line), 1000u);
  const SerialLine::Offer refused = line->OfferByte(0x55);
  EXPECT_FALSE(refused.taken);
  EXPECT_FALSE(refused.error.has_value());
  EXPECT_FALSE(line->WaitForRoom(std::chrono::milliseconds(1)).has_value());
  EXPECT_FALSE(line->DiscardQueued().has_value());
  EXPECT_TRUE(line->OfferByte(0x0A).taken);
}

// A sender killed mid-frame leaves COM3 full; the next open throws that away
// and the line takes a byte at once.
TEST(SerialLineTest, OpenThrowsAwayWhatAnEarlierWriterLeft) {
  {
    const auto killed = OpenConfigured(kStuckPort);
    ASSERT_GT(FillUp(*killed), 1000u);
  }
  const auto line = OpenConfigured(kStuckPort);
  EXPECT_TRUE(line->OfferByte(0x0A).taken);
}

// Windows' common codes in our words, its own after them; the kinds the
// console acts on stay what they were.
TEST(WindowsErrorTest, SaysTheCauseInOurWordsThenTheSystems) {
  struct Case {
    DWORD code;
    ErrorKind kind;
    const char* cause;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorKind::kNotFound, msg::kCauseNoSuchFile},
      {ERROR_PATH_NOT_FOUND, ErrorKind::kNotFound, msg::kCauseNoSuchPath},
      {ERROR_ACCESS_DENIED, ErrorKind::kAccessDenied, msg::kCausePermission},
      {ERROR_SHARING_VIOLATION, ErrorKind::kBusy, msg::kCauseBusy},
      {ERROR_LOCK_VIOLATION, ErrorKind::kBusy, msg::kCauseBusy},
      {ERROR_DISK_FULL, ErrorKind::kOther, msg::kCauseNoSpace},
      {ERROR_IO_DEVICE, ErrorKind::kOther, msg::kCauseIoError},
      {ERROR_SEM_TIMEOUT, ErrorKind::kOther, msg::kCauseTimedOut},
      {ERROR_CONNECTION_REFUSED, ErrorKind::kOther, msg::kCauseRefused},
      {ERROR_WRITE_PROTECT, ErrorKind::kOther, msg::kCauseReadOnlyDisk},
      {ERROR_INVALID_HANDLE, ErrorKind::kOther, msg::kCauseNotOpen},
      // Winsock's, for a network line: the causes POSIX's errno values give.
      {WSAECONNREFUSED, ErrorKind::kOther, msg::kCauseRefused},
      {WSAETIMEDOUT, ErrorKind::kOther, msg::kCauseTimedOut},
      {WSAECONNRESET, ErrorKind::kOther, msg::kCauseConnectionReset},
      {WSAECONNABORTED, ErrorKind::kOther, msg::kCauseConnectionReset},
      {WSAENETUNREACH, ErrorKind::kOther, msg::kCauseUnreachable},
      {WSAEHOSTUNREACH, ErrorKind::kOther, msg::kCauseUnreachable},
      {WSAEADDRINUSE, ErrorKind::kOther, msg::kCauseAddressInUse},
      {WSAEACCES, ErrorKind::kAccessDenied, msg::kCausePermission},
      {WSAHOST_NOT_FOUND, ErrorKind::kNotFound, msg::kCauseNoSuchHost},
      {WSAEWOULDBLOCK, ErrorKind::kOther, msg::kCauseTryAgain},
      {0x2AAA, ErrorKind::kOther, msg::kCauseUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const SystemError error = win32::WindowsError(c.code, "COM5");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, static_cast<long>(c.code));
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(error.Describe(), std::string("COM5：") + c.cause + "（" + error.text + "）");
  }
}

// A network line whose server takes no connection says so in the words the
// Linux console uses (tests/network_test.cpp), not as a code it has none for.
TEST(SerialLineTest, ARefusedConnectionSaysWhatLinuxSays) {
  WSADATA data;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  // A port that was free a moment ago, on which nothing listens now.
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(probe, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int length = sizeof address;
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::closesocket(probe);
  const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const auto error = MakeSerialLine()->Open(name);
  ::WSACleanup();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::kOther);
  EXPECT_EQ(error->cause, msg::kCauseRefused);
  EXPECT_NE(error->Describe().find(std::string("：") + msg::kCauseRefused + "（"),
            std::string::npos)
      << error->Describe();
}

TEST(SerialLineTest, EveryFailureSaysWhy) {
  test::TempDir dir;
  const std::string plain = dir / "plain-file";
  const std::string held = dir / "held-file";
  const std::string folder = test::TempPath(dir.path());
  test::WriteFile(dir / "plain-file", "not a port");
  test::WriteFile(dir / "held-file", "held by another program");
  HANDLE holder =
      ::CreateFileW((dir / "held-file").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    std::string device;
    ErrorKind kind;
    const char* cause;  // ours
    bool system_words;  // the system refused, and its words follow ours
  };
  const Case cases[] = {
      {kMissingPort, ErrorKind::kNotFound, msg::kCauseDeviceMissing, false},
      {"KORVANE9", ErrorKind::kNotFound, msg::kCauseNoSuchFile, true},
      {plain, ErrorKind::kNotSerialPort, msg::kCauseNotSerialPort, false},
      {held, ErrorKind::kBusy, msg::kCauseBusy, true},
      // A folder does not open for writing.
      {folder, ErrorKind::kAccessDenied, msg::kCausePermission, true},
  };
  const auto line = MakeSerialLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const auto error = line->Open(c.device);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, c.kind) << error->Describe();
    EXPECT_EQ(error->subject, c.device);
    EXPECT_EQ(error->cause, c.cause) << error->Describe();
    if (c.system_words) {
      EXPECT_NE(error->code, 0);
      // The system's words, as the operator reads them in brackets after ours.
      EXPECT_FALSE(error->text.empty());
      EXPECT_EQ(error->text.find_first_of("\r\n"), std::string::npos) << error->text;
      EXPECT_FALSE(error->text.ends_with('.')) << error->text;
      EXPECT_EQ(error->Describe(), c.device + "：" + c.cause + "（" + error->text + "）");
    } else {
      EXPECT_EQ(error->Describe(), c.device + "：" + c.cause);
    }
    EXPECT_FALSE(line->IsOpen());
  }
  ::CloseHandle(holder);
  EXPECT_TRUE(line->OfferByte(0x01).error.has_value());
  EXPECT_TRUE(line->ReadSettings().has_value());
  EXPECT_TRUE(line->WriteSettings().has_value());
}

// The ports the registry has, as wine's prefix (the test run's own) lists
// them in SERIALCOMM: COM1 to COM10, whose devices are never opened here.
// Values the test adds there are listed too, in the order of their numbers.
class SerialCommValues {
 public:
  SerialCommValues() {
    EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~SerialCommValues() {
    for (const std::wstring& name : names_) ::RegDeleteValueW(key_, name.c_str());
    ::RegCloseKey(key_);
  }
  void Add(const std::wstring& name, DWORD type, const std::wstring& data) {
    names_.push_back(name);
    EXPECT_EQ(
        ::RegSetValueExW(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
  }

 private:
  HKEY key_ = nullptr;
  std::vector<std::wstring> names_;
};

TEST(SerialPortsTest, ListsTheRegistrysPortsInTheOrderOfTheirNumbers) {
  std::vector<SerialPort> ports;
  {
    SerialCommValues values;
    values.Add(L"\\Device\\KorvaneTest0", REG_SZ, L"COM103");
    values.Add(L"\\Device\\KorvaneTest1", REG_SZ, L"COM27");
    values.Add(L"\\Device\\KorvaneTest2", REG_EXPAND_SZ, L"COM28");  // no port's name
    values.Add(L"\\Device\\KorvaneTest3", REG_SZ, L"");
    values.Add(L"\\Device\\Serial7", REG_SZ, L"COM31");
    values.Add(L"KorvaneTest4", REG_SZ, L"COM32");
    ports = ListSerialPorts();
  }
  std::vector<std::string> devices;
  for (const SerialPort& port : ports) devices.push_back(port.device);
  const auto at = [&](const std::string& device) {
    return std::find(devices.begin(), devices.end(), device) - devices.begin();
  };
  for (const char* device : {"COM1", "COM2", "COM3", "COM10", "COM27", "COM103"}) {
    EXPECT_LT(at(device), static_cast<long>(devices.size())) << device;
  }
  EXPECT_LT(at("COM2"), at("COM10"));
  EXPECT_LT(at("COM10"), at("COM27"));
  EXPECT_LT(at("COM27"), at("COM103"));
  EXPECT_EQ(at("COM28"), static_cast<long>(devices.size()));
  EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(), PortNameLess));
  // Without the device manager's name: the port, and the driver's name for
  // its device without the system's path, or the plain word for a serial port.
  const std::pair<std::string, std::string> plain[] = {
      {"COM27", "COM27 (KorvaneTest1)"},
      {"COM31", std::string("COM31 (") + msg::kSerialPortWord + ")"},
      {"COM32", "COM32 (KorvaneTest4)"}};
  for (const auto& [device, description] : plain) {
    ASSERT_LT(at(device), static_cast<long>(devices.size())) << device;
    EXPECT_EQ(ports[static_cast<std::size_t>(at(device))].description, description);
  }
  EXPECT_TRUE(std::none_of(ports.begin(), ports.end(),
                           [](const SerialPort& port) { return port.description.empty(); }));
}

// A port that the device manager knows by name, registered in the prefix
// for the test's time: the listing shows that name, in Chinese as given.
TEST(SerialPortsTest, ShowsTheDeviceManagersNameOfAPort) {
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
  ASSERT_NE(set, INVALID_HANDLE_VALUE) << ::GetLastError();
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  ASSERT_TRUE(::SetupDiCreateDeviceInfoW(set, L"Ports", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                         DICD_GENERATE_ID, &device))
      << ::GetLastError();
  const auto property = [&](DWORD which, const std::wstring& value) {
    EXPECT_TRUE(::SetupDiSetDeviceRegistryPropertyW(
        set, &device, which, reinterpret_cast<const BYTE*>(value.c_str()),
        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))))
        << ::GetLastError();
  };
  // A list of IDs: each ends in a zero, and the list in one more, which
  // property() passes as the string's end.
  property(SPDRP_HARDWAREID, std::wstring(L"KORVANE\\TESTPORT\0", 17));
  property(SPDRP_FRIENDLYNAME, L"\u6D4B\u8BD5\u4E32\u53E3 (COM29)");
  ASSERT_TRUE(::SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr))
      << ::GetLastError();
  HKEY key =
      ::SetupDiCreateDevRegKeyW(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
  ASSERT_NE(key, INVALID_HANDLE_VALUE) << ::GetLastError();
  const std::wstring port = L"com29";  // the device manager's case need not be the registry's
  ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);

  std::vector<SerialPort> ports;
  {
    SerialCommValues values;
    values.Add(L"\\Device\\KorvaneTest9", REG_SZ, L"COM29");
    ports = ListSerialPorts();
  }
  ::SetupDiRemoveDevice(set, &device);
  ::SetupDiDestroyDeviceInfoList(set);
  const auto listed = std::find_if(ports.begin(), ports.end(),
                                   [](const SerialPort& port) { return port.device == "COM29"; });
  ASSERT_NE(listed, ports.end());
  EXPECT_EQ(listed->description, "\u6D4B\u8BD5\u4E32\u53E3 (COM29)");
}

TEST(FilesTest, ReadsTheStartOfARegularFileOnly) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string path;
    std::size_t limit;
    FileReadStatus status;
    std::string bytes;
  };
  const Case cases[] = {
      {dir / "file", 100, FileReadStatus::kRead, "0123456789"},
      {dir / "file", 4, FileReadStatus::kRead, "0123"},
      {dir / "file", 0, FileReadStatus::kRead, ""},
      {dir / "missing", 100, FileReadStatus::kNotFound, ""},
      {dir / "folder", 100, FileReadStatus::kNotFound, ""},
      {"NUL", 100, FileReadStatus::kNotFound, ""},  // a device: never read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileStart file = ReadFileStart(c.path, c.limit);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.bytes, c.bytes);
    EXPECT_EQ(file.error.has_value(), c.status != FileReadStatus::kRead);
    if (file.error) {
      EXPECT_EQ(file.error->subject, c.path);
    }
  }
}

// The seam's paths are UTF-8; the folder and the file name in Chinese show
// that they reach the system as the characters they are.
TEST(FilesTest, ReplaceFileWorksInAFolderWithAChineseName) {
  test::TempDir dir;
  const test::TempPath folder(dir.path() / std::filesystem::path(u8"显示屏的消息"));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const test::TempPath file(folder / std::filesystem::path(u8"留言.txt"));
  const std::string path = file;
  const auto names = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      found.push_back(entry.path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
  };

  for (const std::string bytes : {"new file", "replaced"}) {
    SCOPED_TRACE(bytes);
    ASSERT_FALSE(ReplaceFile(path, bytes).has_value());
    EXPECT_EQ(test::ReadFile(file), bytes);
    EXPECT_EQ(ReadFileStart(path, 100).bytes, bytes);
    // Beside it only the lock file its saves take turns on, hidden.
    EXPECT_EQ(names(), (std::vector<std::filesystem::path>{u8".留言.txt.lock", u8"留言.txt"}));
    const DWORD attributes =
        ::GetFileAttributesW((folder / std::filesystem::path(u8".留言.txt.lock")).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  }

  // Held open by another program that lets nobody delete it: the file stays
  // as it was, and the temporary file is removed. (Wine's ReplaceFileW then
  // leaves a file of its own beside it.)
  HANDLE holder = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto refused = ReplaceFile(path, "lost");
  ::CloseHandle(holder);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->subject, path);
  EXPECT_EQ(test::ReadFile(file), "replaced");
  for (const auto& name : names()) {
    const std::u8string utf8 = name.u8string();
    EXPECT_FALSE(IsReplacementName("\xE7\x95\x99\xE8\xA8\x80.txt",  // 留言.txt
                                   std::string(utf8.begin(), utf8.end())));
  }

  const std::string folder_path = folder;
  const auto error = ReplaceFile(folder_path, "x");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::kNotRegularFile);
  EXPECT_EQ(error->Describe(), folder_path + "：" + msg::kCauseNotRegularFile);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Two saves of one file at the same moment, round after round, and a reader
// meanwhile: each save succeeds, and the file is only ever one text whole.
TEST(FilesTest, SavesOfOneFileAtOnceEachLeaveItWhole) {
  test::TempDir dir;
  const std::string path = dir / "leddata.txt";
  const std::string longest(19999, 'L');
  const std::string shorter(3000, 's');
  ASSERT_FALSE(ReplaceFile(path, shorter).has_value());
  std::atomic<bool> reading{true};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (reading) {
      const FileStart file = ReadFileStart(path, 20000);
      // Wine's ReplaceFileW moves the old file aside before it moves the new
      // one in, so a reader may find none for a moment; never a mixture.
      if (file.status == FileReadStatus::kRead && file.bytes != longest && file.bytes != shorter) {
        ++torn;
      }
      reads += file.status == FileReadStatus::kRead ? 1 : 0;
    }
  });
  int failed = 0;
  int mixed = 0;
  for (int round = 0; round < 100; ++round) {
    std::optional<SystemError> first_error;
    std::thread first([&] { first_error = ReplaceFile(path, longest); });
    const auto second_error = ReplaceFile(path, shorter);
    first.join();
    failed += (first_error ? 1 : 0) + (second_error ? 1 : 0);
    const std::string now = test::ReadFile(dir / "leddata.txt");
    mixed += now == longest || now == shorter ? 0 : 1;
  }
  reading = false;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
}

// A child run of this program writes the words it was started with, as the
// programs take theirs, to the file KORVANE_COMMAND_LINE_WORDS names, each
// ended by a zero.
TEST(CommandLineChild, WritesItsWords) {
  const wchar_t* out = ::_wgetenv(L"KORVANE_COMMAND_LINE_WORDS");
  if (out == nullptr) GTEST_SKIP() << "run by CommandLineTest only";
  std::string words;
  for (const std::string& word : CommandLineUtf8(__argc, __argv)) words += word + '\0';
  test::WriteFile(std::filesystem::path(out), words);
}

// The words of a command line split as Windows' programs split them: ports
// and paths with spaces in quotes, quotes inside a word after a backslash,
// backslashes taken as they are unless a quote follows them.
TEST(CommandLineTest, TakesPortsAndPathsWithSpacesAsOneWord) {
  const struct Case {
    const wchar_t* typed;
    std::string word;
  } cases[] = {
      {L"--com2", "--com2"},
      {L"\"COM 5\"", "COM 5"},
      {L"\"C:\\Program Files\\显示屏\\leddata.txt\"", "C:\\Program Files\\显示屏\\leddata.txt"},
      {L"C:\\Program\" \"Files\\x", "C:\\Program Files\\x"},
      {L"\"C:\\a folder\\\\\"", "C:\\a folder\\"},
      {L"\\\\.\\COM12", "\\\\.\\COM12"},
      {L"a\\\"b", "a\"b"},
      {L"\"\"", ""},
      {L"\"tcp:[::1]:2000\"", "tcp:[::1]:2000"},
  };
  std::wstring program(MAX_PATH, L'\0');
  program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
  std::wstring command = L"\"" + program + L"\" --gtest_filter=CommandLineChild.*";
  for (const Case& c : cases) command += std::wstring(L" ") + c.typed;
  test::TempDir folder;
  const std::filesystem::path written = folder.path() / "words";
  ::SetEnvironmentVariableW(L"KORVANE_COMMAND_LINE_WORDS", written.wstring().c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child))
      << ::GetLastError();
  ::SetEnvironmentVariableW(L"KORVANE_COMMAND_LINE_WORDS", nullptr);
  EXPECT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  std::vector<std::string> words;
  std::istringstream in(test::ReadFile(written));
  for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
  ASSERT_EQ(words.size(), std::size(cases) + 2);
  EXPECT_TRUE(std::filesystem::equivalent(FromUtf8(words[0]), program)) << words[0];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(words[i + 2], cases[i].word) << win32::Utf8(cases[i].typed);
  }
}

TEST(ProgramTest, KnowsTheFolderOfTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::equivalent(FromUtf8(folder), KORVANE_BIN_DIR)) << folder;
  // What is installed beside the program is found with forward slashes
  // appended, as the console appends them.
  EXPECT_EQ(ReadFileStart(folder + "/../bin/hg16d.dat", 4).status, FileReadStatus::kRead);
}

// Records in the user's temporary folder, by a name of this test's own.
TEST(FrameRecordTest, AMarkReadsBackAndWhatCannotBeTrustedDoesNot) {
  using std::chrono::milliseconds;
  const test::TempDir dir;
  const std::string port = "test-" + dir.path().filename().string();
  EXPECT_FALSE(ReadFrameRecord(port));
  ASSERT_FALSE(WriteFrameRecord(port, {FrameMark::kCut, milliseconds(4321)}));
  const auto record = ReadFrameRecord(port);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mark, FrameMark::kCut);
  EXPECT_EQ(record->at, milliseconds(4321));
  const auto path = FrameRecordPath(port);
  ASSERT_TRUE(path);
  EXPECT_NE(path->find("\\korvane-frames\\frame-test-"), std::string::npos) << *path;

  const std::string good = test::ReadFile(win32::Wide(*path));
  for (const std::string& text :
       {std::string(), std::string("hello\n"), good.substr(1), good + "more\n"}) {
    test::WriteFile(win32::Wide(*path), text);
    EXPECT_FALSE(ReadFrameRecord(port)) << text;
  }
  std::filesystem::remove(win32::Wide(*path));
  std::filesystem::create_directory(win32::Wide(*path));
  EXPECT_FALSE(ReadFrameRecord(port));
  EXPECT_TRUE(WriteFrameRecord(port, {FrameMark::kEnded, milliseconds(1)}));
  std::filesystem::remove(win32::Wide(*path));

  // A port marks its record only while the line holds it open.
  const auto line = MakeSerialLine();
  ASSERT_FALSE(line->Open(kLinePort));
  const auto before = BootClockNow();
  line->MarkFrame(FrameMark::kEnded);
  const auto marked = line->LastFrame();
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->mark, FrameMark::kEnded);
  EXPECT_GE(marked->at, before);
  line->Close();
  line->MarkFrame(FrameMark::kGoingOut);
  EXPECT_EQ(ReadFrameRecord(kLinePort)->mark, FrameMark::kEnded);
}

}  // namespace
}  // namespace korvane
