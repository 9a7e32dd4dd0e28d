#include "platform/serial_line.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "line_kinds.h"
#include "win32/wide_text.h"
#include "windows_error.h"

namespace korvane {

namespace {

// How long the write of one byte may wait for the driver's room. A one-byte
// write completes as soon as the driver has the byte, within about a byte's
// time at 9600 baud (1 ms) on a line that moves, so a bound of several byte
// times refuses a byte only on a line that does not; 0 would mean no bound.
constexpr DWORD kOfferTimeoutMs = 10;

// The name of our own lock on `device`: one for every spelling of a port
// (COM2, com2, \\.\COM2), without the backslashes that no name may hold.
std::wstring PortLockName(const std::string& device) {
  std::wstring name = win32::Wide(device);
  for (const wchar_t* prefix : {L"\\\\.\\", L"//./"}) {
    if (name.starts_with(prefix)) {
      name.erase(0, std::wcslen(prefix));
      break;
    }
  }
  std::replace(name.begin(), name.end(), L'\\', L'/');
  if (!name.empty()) ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return L"Local\\korvane-port-" + name;
}

// Under wine a port's queue is what the Unix driver says of its device
// (TIOCOUTQ), and a pseudo-terminal, where wine's COM ports lead to a virtual
// board, always says 0 however much it holds. Which device a port leads to
// is wine's own business (its dosdevices links, its internal calls, which
// change between versions), and pacing a line whose queue is told costs
// nothing, so every port under wine counts as one that does not tell.
// Windows' own drivers tell their queue.
bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Refused as Windows refuses a port that another program holds.
SystemError PortBusy(const std::string& device) {
  return Because(Cause::kBusy, win32::WindowsError(ERROR_ACCESS_DENIED, device));
}

// A COM port opened for reading and writing (some drivers refuse the state
// calls on a handle that may only write), exclusive against every other
// program: by the driver, and by a named mutex of our own that exists while
// a line holds the port open, since wine opens a port for a second program
// all the same. The mutex serves as a lock by its existence, not by being
// owned, which would tie it to the thread that opened the line; the system
// closes it with a killed program's handles. Writes are synchronous and bounded by the port's write
// timeout rather than overlapped: a byte is then either taken or not when the call returns, so a
// failure is known at its own byte and Stop needs no cancelling of a write in flight.
class WindowsSerialLine final : public SerialLine {
 public:
  WindowsSerialLine() { m_dcb.DCBlength = sizeof m_dcb; }
  ~WindowsSerialLine() override { Close(); }

  std::optional<SystemError> Open(const std::string& device) override {
    Close();
    // First of all, so that a refused open never cuts another program's frame.
    HANDLE lock = ::CreateMutexW(nullptr, FALSE, PortLockName(device).c_str());
    if (lock == nullptr) {
      const DWORD error = ::GetLastError();
      // Made by a program that gave it other rights: it holds the port.
      return error == ERROR_ACCESS_DENIED ? PortBusy(device) : win32::WindowsError(error, device);
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(lock);
      return PortBusy(device);
    }
    // A name such as COM2 is a device, reached as \\.\COM2 (the only form
    // in which COM10 and above open); a path is taken as it is.
    const bool port_name = device.find_first_of("\\/") == std::string::npos;
    const std::wstring path = port_name ? L"\\\\.\\" + win32::Wide(device) : win32::Wide(device);
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(lock);
      // Windows refuses a port that another program holds as access denied.
      if (port_name && error == ERROR_ACCESS_DENIED) return PortBusy(device);
      return win32::WindowsError(error, device);
    }
    const auto refuse = [&](SystemError error) {
      ::CloseHandle(handle);
      ::CloseHandle(lock);
      return error;
    };
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      // Opened, but not even able to tell what it is: the port's name stands
      // for a device that is not there (wine, for one, opens a port whose
      // device path does not exist so).
      return refuse(win32::Refusal(Cause::kDeviceMissing, device));
    }
    if (type != FILE_TYPE_CHAR) {
      return refuse(win32::Refusal(Cause::kNotSerialPort, device));
    }
    // Without a write timeout a write waits as long as the line is held up.
    // Reads, which the console never makes, return at once.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kOfferTimeoutMs;
    if (!::SetCommTimeouts(handle, &timeouts)) {
      // A character device without a serial line's timeouts, such as NUL.
      return refuse(Because(Cause::kNotSerialPort, win32::WindowsError(::GetLastError(), device)));
    }
    // What a sender killed mid-frame left in the driver's queue.
    ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_TXABORT);
    handle_ = handle;
    lock_ = lock;
    device_ = device;
    found_settings_.DCBlength = sizeof found_settings_;
    found_ = ::GetCommState(handle, &found_settings_) != FALSE;
    changed_ = false;
    return std::nullopt;
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // The port is left as it was found, as the next program on it expects;
    // the queue is empty or thrown away by now.
    if (found_ && changed_) ::SetCommState(handle_, &found_settings_);
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // After the port: the next program to find the lock free finds the port free too.
    ::CloseHandle(lock_);
    lock_ = nullptr;
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  std::optional<SystemError> ReadSettings() override {
    if (!IsOpen()) return NotOpen();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) return win32::WindowsError(::GetLastError(), device_);
    m_dcb = dcb;
    return std::nullopt;
  }

  std::optional<SystemError> WriteSettings() override {
    if (!IsOpen()) return NotOpen();
    DCB settings = m_dcb;
    settings.BaudRate = CBR_9600;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    // The board never talks back, so a byte on the receiving side is noise,
    // which must not act on the frame: an XOFF received would stop the output
    // for good, fInX puts XOFF into it once the unread input fills, CTS or
    // DSR flow control holds it while the board leaves them low, and
    // fAbortOnError fails every write after a framing error on the input.
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fAbortOnError = FALSE;
    changed_ = true;
    // fRtsControl and fDtrControl stay as the driver reported them: their
    // handshake is flow control of the input, which never holds the output,
    // and an adapter or a board may take its power or an enable from them.
    if (!::SetCommState(handle_, &settings)) return win32::WindowsError(::GetLastError(), device_);
    m_dcb = settings;
    return std::nullopt;
  }

  Offer OfferByte(std::uint8_t byte) override {
    if (!IsOpen()) return {false, NotOpen()};
    DWORD written = 0;
    if (!::WriteFile(handle_, &byte, 1, &written, nullptr)) {
      const DWORD error = ::GetLastError();
      // The write timeout ran out: the driver had no room for the byte.
      if (error == ERROR_TIMEOUT || error == ERROR_COUNTER_TIMEOUT) return {false, std::nullopt};
      return {false, win32::WindowsError(error, device_)};
    }
    // A timed-out write succeeds too, with nothing written.
    return {written == 1, std::nullopt};
  }

  std::optional<SystemError> WaitForRoom(std::chrono::milliseconds /*timeout*/) override {
    if (!IsOpen()) return NotOpen();
    // The refused offer has just waited its write timeout for room, and the
    // next one waits again: waiting here too would only leave the line idle.
    return std::nullopt;
  }

  std::size_t QueuedBytes() override {
    COMSTAT status{};
    DWORD errors = 0;
    if (!IsOpen() || !::ClearCommError(handle_, &errors, &status)) return 0;
    return status.cbOutQue;
  }

  bool TellsQueue() const override { return tells_queue_; }

  std::optional<SystemError> DiscardQueued() override {
    if (!IsOpen()) return NotOpen();
    if (!::PurgeComm(handle_, PURGE_TXCLEAR)) return win32::WindowsError(::GetLastError(), device_);
    return std::nullopt;
  }

 private:
  static SystemError NotOpen() { return win32::WindowsError(ERROR_INVALID_HANDLE, {}); }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE lock_ = nullptr;  // our own lock on the port, while handle_ is open
  std::string device_;
  bool tells_queue_ = !RunsUnderWine();
  DCB m_dcb{};            // the line's settings as the driver reported them
  DCB found_settings_{};  // as the port came, put back at its close
  bool found_ = false;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> MakeDeviceLine() { return std::make_unique<WindowsSerialLine>(); }

std::string SystemPortName(int number) { return "COM" + std::to_string(number); }

}  // namespace korvane
