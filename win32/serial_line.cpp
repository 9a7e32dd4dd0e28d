#include "platform/serial_line.h"

#include <windows.h>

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

// A COM port opened for reading and writing (some drivers refuse the state
// calls on a handle that may only write), exclusive against every other
// program. Writes are synchronous and bounded by the port's write timeout
// rather than overlapped: a byte is then either taken or not when the call
// returns, so a failure is known at its own byte and Stop needs no
// cancelling of a write in flight.
class WindowsSerialLine final : public SerialLine {
 public:
  WindowsSerialLine() { m_dcb.DCBlength = sizeof m_dcb; }
  ~WindowsSerialLine() override { Close(); }

  std::optional<SystemError> Open(const std::string& device) override {
    Close();
    discarded_at_open_ = 0;
    // A name such as COM2 is a device, reached as \\.\COM2 (the only form
    // in which COM10 and above open); a path is taken as it is.
    const bool port_name = device.find_first_of("\\/") == std::string::npos;
    const std::wstring path = port_name ? L"\\\\.\\" + win32::Wide(device) : win32::Wide(device);
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      SystemError cause = win32::WindowsError(error, device);
      // Windows refuses a port that another program holds as access denied.
      if (port_name && error == ERROR_ACCESS_DENIED) cause.kind = ErrorKind::kBusy;
      return cause;
    }
    const auto refuse = [&](SystemError error) {
      ::CloseHandle(handle);
      return error;
    };
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      // Opened, but not even able to tell what it is: the port's name stands
      // for a device that is not there (wine, for one, opens a port whose
      // device path does not exist so).
      return refuse(win32::Refusal(ErrorKind::kNotFound, "the port's device is missing", device));
    }
    if (type != FILE_TYPE_CHAR) {
      return refuse(win32::Refusal(ErrorKind::kNotSerialPort, "not a serial port", device));
    }
    // Without a write timeout a write waits as long as the line is held up.
    // Reads, which the console never makes, return at once.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kOfferTimeoutMs;
    if (!::SetCommTimeouts(handle, &timeouts)) {
      // A character device without a serial line's timeouts, such as NUL.
      SystemError cause = win32::WindowsError(::GetLastError(), device);
      cause.kind = ErrorKind::kNotSerialPort;
      return refuse(cause);
    }
    // What a sender killed mid-frame left in the driver's queue.
    COMSTAT status{};
    DWORD errors = 0;
    const DWORD left = ::ClearCommError(handle, &errors, &status) ? status.cbOutQue : 0;
    discarded_at_open_ = ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_TXABORT) ? left : 0;
    handle_ = handle;
    device_ = device;
    return std::nullopt;
  }

  std::size_t DiscardedAtOpen() const override { return discarded_at_open_; }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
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

  std::optional<SystemError> DiscardQueued() override {
    if (!IsOpen()) return NotOpen();
    if (!::PurgeComm(handle_, PURGE_TXCLEAR)) return win32::WindowsError(::GetLastError(), device_);
    return std::nullopt;
  }

 private:
  static SystemError NotOpen() { return win32::WindowsError(ERROR_INVALID_HANDLE, {}); }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string device_;
  std::size_t discarded_at_open_ = 0;
  DCB m_dcb{};  // the line's settings as the driver reported them
};

}  // namespace

std::unique_ptr<SerialLine> MakeDeviceLine() { return std::make_unique<WindowsSerialLine>(); }

std::string SystemPortName(int number) { return "COM" + std::to_string(number); }

}  // namespace korvane
