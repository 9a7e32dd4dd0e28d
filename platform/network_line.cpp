// The line to a serial device server, written once over the socket steps.
//
// Principles of operation. Open connects; over RFC 2217 ReadSettings
// negotiates the COM-PORT-OPTION and binary mode both ways and asks the
// server for its line's settings, and WriteSettings sets 9600 8N1 without
// flow control, each step confirmed by the server within SERVER_WAIT. Over
// raw TCP there is nothing to set. The frame's bytes then go out one per
// offer, 0xFF doubled over Telnet, and whatever the server sends back is
// read and answered as the bytes are offered, never waited for.
//
// The server's line is slower than the connection: a socket takes a frame
// in a moment, and a server's buffer then holds what its line has not sent.
// So the line keeps its own count of the server's line at 9600 baud (10 bits
// a byte) and takes a byte only while the server can be at most SERVER_LINE_BEHIND
// behind, so that Stop leaves little there: over RFC 2217 it purges the
// server's buffer; over raw TCP what the server holds still goes out. What
// the line "still holds" (QueuedBytes) is every frame byte the peer has not
// acknowledged or that the server's line cannot yet have sent; once that is
// nothing, a frame is out only after a further ON_LINE_MARGIN and, over RFC
// 2217, the server's answer to a request sent after its last byte. Counting
// only reads: the request goes out from Poll, which the writer calls while
// it waits for the frame to drain, and Poll takes the answer in.
//
// Over RFC 2217 the count also waits for the server to show it read the
// bytes: every ASK_EVERY frame bytes, while no request is unanswered, the
// line asks the server for its baud rate, which it answers only once it read
// everything before the request. A byte counts as on the server's line only
// once an answer confirmed it and the server's line has had the time to send
// it since, so a server that stopped reading stops the count for as long,
// and the writer sees the pause (link/line_pause.h). Over raw TCP only the
// peer's acknowledgements tell, which its kernel gives while its buffer has
// room, whether or not the server reads.
#include <algorithm>
#include <array>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "line_kinds.h"
#include "platform/network_name.h"
#include "platform/telnet.h"
#include "socket_steps.h"
#include "text/messages.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using telnet::ComPort;

// The rate WriteSettings sets: 9600 baud, 10 bits a byte.
constexpr double kLineBytesPerSecond = 960.0;
// How far the server's line may lag what the connection took: a second of it.
constexpr std::chrono::milliseconds SERVER_LINE_BEHIND{1000};
constexpr std::chrono::milliseconds ON_LINE_MARGIN{500};
constexpr std::chrono::milliseconds SERVER_WAIT{2000};
// A small send buffer: what the connection holds cannot be recalled.
constexpr std::size_t kSendBuffer = 4096;
// What one look at the socket reads at most, so that a server that sends
// without end never holds up the writer.
constexpr std::size_t kReadChunk = 512;
// How many frame bytes go out between two requests that show the server read
// them: some 67 ms of its line.
constexpr std::size_t ASK_EVERY = 64;
constexpr int kReadsPerLook = 8;

struct Setting {
  ComPort command;
  const char* name;
  std::vector<std::uint8_t> value;  // what WriteSettings sets
};

const std::array<Setting, 5>& Settings() {
  static const std::array<Setting, 5> settings = {{
      {ComPort::kSetBaudRate, "SET-BAUDRATE", {0x00, 0x00, 0x25, 0x80}},  // 9600
      {ComPort::kSetDataSize, "SET-DATASIZE", {8}},
      {ComPort::kSetParity, "SET-PARITY", {1}},      // none
      {ComPort::kSetStopSize, "SET-STOPSIZE", {1}},  // one
      {ComPort::kSetControl, "SET-CONTROL", {1}},    // no flow control
  }};
  return settings;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// What ser2net says to a client while another holds the line, before it
// closes the connection.
constexpr std::string_view kPortInUseGreeting = "Port already in use";
// How much of what the server sent first is kept to find that greeting in.
constexpr std::size_t kGreetingKept = 64;

// What a resolve on its own thread leaves for the line, which may have
// stopped waiting for it: shared, so the last of the two frees it.
struct Resolving {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::vector<socket_steps::Address> addresses;
  std::optional<SystemError> error;
};

// The system's resolver has no bound of its own: it runs on a thread that
// owns copies of everything it touches, and past `timeout` the line goes on
// without it (the thread ends when the resolver gives up, harmlessly).
std::vector<socket_steps::Address> ResolveWithin(const std::string& host, std::uint16_t port,
                                                 std::chrono::milliseconds timeout,
                                                 const std::string& subject,
                                                 std::optional<SystemError>& error) {
  auto state = std::make_shared<Resolving>();
  std::thread([state, host, port, subject] {
    std::optional<SystemError> failure;
    std::vector<socket_steps::Address> addresses =
        socket_steps::Resolve(host, port, subject, failure);
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->addresses = std::move(addresses);
    state->error = std::move(failure);
    state->finished = true;
    state->done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mutex);
  if (!state->done.wait_for(lock, timeout, [&] { return state->finished; })) {
    error = Refusal(Cause::kNameServerSilent, subject);
    return {};
  }
  error = std::move(state->error);
  return std::move(state->addresses);
}

// A connected socket, closed when dropped; a moved-from one holds none.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(socket_steps::NativeSocket socket) : socket_(socket) {}
  OwnedSocket(OwnedSocket&& other) noexcept
      : socket_(std::exchange(other.socket_, socket_steps::kNoSocket)) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = std::exchange(other.socket_, socket_steps::kNoSocket);
    }
    return *this;
  }
  ~OwnedSocket() { Reset(); }
  void Reset() {
    socket_steps::Close(socket_);
    socket_ = socket_steps::kNoSocket;
  }
  socket_steps::NativeSocket get() const { return socket_; }
  bool open() const { return socket_ != socket_steps::kNoSocket; }

 private:
  socket_steps::NativeSocket socket_ = socket_steps::kNoSocket;
};

class NetworkLine final : public SerialLine {
 public:
  NetworkLine() = default;

  std::optional<SystemError> Open(const std::string& device) override {
    Close();
    const auto name = ParseNetworkName(device);
    if (!name) {
      return Refusal(ErrorKind::kNotFound, msg::kNetworkNameForm, device);
    }
    // The bound covers the whole open, the name's resolving included.
    const auto deadline = Clock::now() + NETWORK_CONNECT_WAIT;
    std::optional<SystemError> error;
    const std::vector<socket_steps::Address> addresses =
        ResolveWithin(name->host, name->port, NETWORK_CONNECT_WAIT, device, error);
    if (error) return error;
    const auto left =
        std::max(std::chrono::milliseconds(1),
                 std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    const auto socket = socket_steps::Connect(addresses, left, kSendBuffer, device, error);
    if (socket == socket_steps::kNoSocket) return error;
    *this = NetworkLine(OwnedSocket(socket), device, *name);
    return std::nullopt;
  }

  void Close() override { socket_.Reset(); }

  bool IsOpen() const override { return socket_.open(); }

  std::optional<SystemError> ReadSettings() override {
    if (!IsOpen()) return NotOpen();
    if (auto error = Look()) return error;
    if (!telnet_) return std::nullopt;
    Negotiate(telnet::WILL, telnet::OPTION_COM_PORT);
    Negotiate(telnet::WILL, telnet::OPTION_BINARY);
    Negotiate(telnet::DO, telnet::OPTION_BINARY);
    const auto agreed = [&] {
      return his_do_[telnet::OPTION_COM_PORT] && his_do_[telnet::OPTION_BINARY] &&
             his_will_[telnet::OPTION_BINARY];
    };
    if (auto error = AwaitServer(agreed, "COM-PORT-OPTION, BINARY")) {
      return error;
    }
    for (const Setting& setting : Settings()) {
      const std::vector<std::uint8_t> ask(setting.value.size(), 0);
      if (auto error = Ask(setting, ask)) return error;
      reported_[static_cast<std::size_t>(setting.command)] = replies_[Index(setting.command)];
    }
    return std::nullopt;
  }

  std::optional<SystemError> WriteSettings() override {
    if (!IsOpen()) return NotOpen();
    if (auto error = Look()) return error;
    if (!telnet_) return std::nullopt;
    for (const Setting& setting : Settings()) {
      if (auto error = Ask(setting, setting.value)) return error;
      const auto& reply = replies_[Index(setting.command)];
      if (reply != setting.value) {
        // The bytes in brackets, as the system's words would stand there.
        return CodedError(Cause::kServerOtherwise, 0,
                          std::string(setting.name) + " " + Hex(reply) + " ≠ " + Hex(setting.value),
                          subject_);
      }
    }
    return std::nullopt;
  }

  Offer OfferByte(std::uint8_t byte) override {
    if (!IsOpen()) return {false, NotOpen()};
    if (auto error = Look()) return {false, std::move(error)};
    if (auto error = Flush()) return {false, std::move(error)};
    const auto now = Clock::now();
    if (pending_ < out_.size() || suspended_ || line_free_at_ - now > SERVER_LINE_BEHIND) {
      return {false, std::nullopt};
    }
    if (telnet_) {
      telnet::AppendData(out_, byte);
    } else {
      out_.push_back(byte);
    }
    ForgetAcknowledged();
    frame_ends_.push_back(sent_ + (out_.size() - pending_));
    ++written_;
    line_free_at_ = std::max(line_free_at_, now) +
                    std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / kLineBytesPerSecond));
    if (written_ - asked_ >= ASK_EVERY) AskWhatWasRead();
    if (auto error = Flush()) return {true, std::move(error)};
    return {true, std::nullopt};
  }

  std::optional<SystemError> WaitForRoom(std::chrono::milliseconds timeout) override {
    if (!IsOpen()) return NotOpen();
    if (failure_) return failure_;
    const bool unsent = pending_ < out_.size();
    auto wait = timeout;
    if (!unsent && !suspended_) {
      const auto ahead = line_free_at_ - Clock::now() - SERVER_LINE_BEHIND;
      wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(ahead),
                        std::chrono::milliseconds(0), timeout);
    }
    return socket_steps::Wait(socket_.get(), unsent, wait, subject_);
  }

  std::size_t QueuedBytes() override {
    if (!IsOpen()) return 0;
    const auto now = Clock::now();
    const std::size_t counted = Counted(now);
    if (counted > 0 || out_at_ == written_) return counted;
    // Every byte is on the server's line by the count: the frame is out once
    // the margin has passed and the server answered after its last byte.
    return now < line_free_at_ + ON_LINE_MARGIN || (telnet_ && confirmed_ < written_) ? 1 : 0;
  }

  void Poll() override {
    if (!IsOpen() || Look()) return;
    ForgetAcknowledged();
    // The frame's last bytes are confirmed once the server answers after them.
    AskWhatWasRead();
    const auto now = Clock::now();
    if (out_at_ == written_ || Counted(now) > 0 || now < line_free_at_ + ON_LINE_MARGIN) return;
    if (telnet_ && confirmed_ < written_) return;
    out_at_ = written_;
  }

  std::optional<SystemError> DiscardQueued() override {
    if (!IsOpen()) return NotOpen();
    if (telnet_) {
      const std::uint8_t purge[] = {telnet::PURGE_TRANSMIT};
      telnet::AppendComPort(out_, ComPort::kPurgeData, purge);
      line_free_at_ = served_until_ = Clock::now();
    }
    // The frame's bytes count as gone; over raw TCP the server's line still
    // sends what it holds, which the pace of the next frame allows for.
    frame_ends_.clear();
    acked_ = written_;
    out_at_ = confirmed_ = asked_ = written_;
    return Flush();
  }

  bool DiscardReachesAll() const override { return telnet_; }
  // The line paces itself to the server's line and counts what it holds.
  bool TellsQueue() const override { return true; }

  std::optional<SystemError> Failure() override {
    if (!IsOpen()) return NotOpen();
    Look();
    return failure_;
  }

  std::optional<SystemError> ReopenIfDropped() override {
    if (!IsOpen()) return std::nullopt;
    Look();
    if (!failure_) return std::nullopt;
    const std::string device = subject_;
    if (auto error = Open(device)) return error;
    std::optional<SystemError> error = ReadSettings();
    if (!error) error = WriteSettings();
    if (error) Close();
    return error;
  }

 private:
  NetworkLine(OwnedSocket socket, std::string subject, const NetworkName& name)
      : socket_(std::move(socket)),
        subject_(std::move(subject)),
        telnet_(name.scheme == NetworkScheme::kRfc2217) {}
  NetworkLine(NetworkLine&&) = default;
  NetworkLine& operator=(NetworkLine&&) = default;

  static std::size_t Index(ComPort command) { return static_cast<std::size_t>(command); }
  static SystemError NotOpen() { return Refusal(Cause::kNotOpen, {}); }

  // Over RFC 2217, while no request is unanswered and a frame byte went out
  // since the last: asks the server to answer once it read them.
  void AskWhatWasRead() {
    if (!telnet_ || asked_ > confirmed_ || asked_ == written_) return;
    asked_ = written_;
    answer_before_ = answers_;
    const std::vector<std::uint8_t> ask(4, 0);
    telnet::AppendComPort(out_, ComPort::kSetBaudRate, ask);
    Flush();
  }

  // An answer after the last request: the server read every byte before it,
  // and its line sends them from now.
  void NoteAnswer() {
    if (asked_ <= confirmed_ || answers_ <= answer_before_) return;
    const auto now = Clock::now();
    served_until_ = std::max(served_until_, now) +
                    std::chrono::duration_cast<Clock::duration>(
                        Seconds(static_cast<double>(asked_ - confirmed_) / kLineBytesPerSecond));
    confirmed_ = asked_;
  }

  // Reads what the server sent, answers it, and notes a connection that
  // failed; the failure, once there, stays until the line is opened again.
  std::optional<SystemError> Look() {
    if (failure_) return failure_;
    std::array<std::uint8_t, kReadChunk> buffer;
    for (int i = 0; i < kReadsPerLook; ++i) {
      std::size_t count = 0;
      std::optional<SystemError> error;
      switch (socket_steps::Receive(socket_.get(), buffer.data(), buffer.size(), count, subject_,
                                    error)) {
        case socket_steps::Received::kBytes:
          for (std::size_t j = 0; j < count; ++j) {
            const std::size_t data_before = reader_.data_bytes();
            if (telnet_) {
              if (const auto event = reader_.Take(buffer[j])) Handle(*event);
            }
            if ((!telnet_ || reader_.data_bytes() > data_before) &&
                greeting_.size() < kGreetingKept) {
              greeting_ += static_cast<char>(buffer[j]);
            }
          }
          continue;
        case socket_steps::Received::kNothing:
          return Flush();
        case socket_steps::Received::kClosed:
          return Failed(std::nullopt);
        case socket_steps::Received::kFailed:
          return Failed(error);
      }
    }
    return Flush();
  }

  // Notes how the connection failed, in what it means for the line: a
  // connection reset or broken once it was made is the server's closing it
  // (ser2net closes on a second client with a greeting that says why).
  // `error` is nothing when the server closed the connection in order.
  std::optional<SystemError> Failed(std::optional<SystemError> error) {
    const bool closed = !error || error->cause == msg::kCauseConnectionReset ||
                        error->cause == msg::kCauseLineBroken;
    if (!closed) {
      failure_ = std::move(error);
    } else {
      const Cause cause = greeting_.find(kPortInUseGreeting) != std::string::npos
                              ? Cause::kServerPortBusy
                              : Cause::kServerClosed;
      failure_ = error ? Because(cause, *error) : Refusal(cause, subject_);
    }
    return failure_;
  }

  std::optional<SystemError> Flush() {
    while (pending_ < out_.size()) {
      std::optional<SystemError> error;
      const std::size_t sent = socket_steps::Send(socket_.get(), out_.data() + pending_,
                                                  out_.size() - pending_, subject_, error);
      if (error) return Failed(error);
      if (sent == 0) break;
      pending_ += sent;
      sent_ += sent;
    }
    if (pending_ == out_.size()) {
      out_.clear();
      pending_ = 0;
    }
    return std::nullopt;
  }

  // Frame bytes the peer acknowledged, in all.
  std::size_t Acknowledged() const {
    const std::uint64_t unacknowledged = socket_steps::Unacknowledged(socket_.get());
    const std::uint64_t acknowledged = sent_ - std::min<std::uint64_t>(sent_, unacknowledged);
    const auto ends = std::upper_bound(frame_ends_.begin(), frame_ends_.end(), acknowledged);
    return acked_ + static_cast<std::size_t>(ends - frame_ends_.begin());
  }

  // Drops the ends of the frame bytes acknowledged, which count in acked_ now.
  void ForgetAcknowledged() {
    const std::size_t acked = Acknowledged();
    frame_ends_.erase(frame_ends_.begin(),
                      frame_ends_.begin() + static_cast<std::ptrdiff_t>(acked - acked_));
    acked_ = acked;
  }

  // Frame bytes taken that the peer has not acknowledged or that the
  // server's line cannot have sent by `now`, at its rate.
  std::size_t Counted(Clock::time_point now) const {
    const auto left_seconds = Seconds(line_free_at_ - now).count();
    const std::size_t line_left =
        left_seconds <= 0
            ? 0
            : std::min<std::size_t>(
                  written_, static_cast<std::size_t>(left_seconds * kLineBytesPerSecond) + 1);
    std::size_t on_line = std::min(Acknowledged(), written_ - line_left);
    if (telnet_) {
      // What the server confirmed it read, less what its line cannot have
      // sent since.
      const auto served_left = Seconds(served_until_ - now).count();
      const std::size_t unserved =
          served_left <= 0
              ? 0
              : std::min<std::size_t>(
                    confirmed_, static_cast<std::size_t>(served_left * kLineBytesPerSecond) + 1);
      on_line = std::min(on_line, confirmed_ - unserved);
    }
    return written_ - std::max(on_line, out_at_);
  }

  // Says `verb` of `option` unless it was said already.
  void Negotiate(std::uint8_t verb, std::uint8_t option) {
    auto& said = verb == telnet::WILL   ? said_will_
                 : verb == telnet::WONT ? said_wont_
                 : verb == telnet::DO   ? said_do_
                                        : said_dont_;
    if (said[option]) return;
    said[option] = true;
    telnet::AppendNegotiation(out_, verb, option);
  }

  void Handle(const telnet::Event& event) {
    const std::uint8_t option = event.option;
    const bool wanted = option == telnet::OPTION_BINARY || option == telnet::OPTION_COM_PORT;
    const bool go_ahead = option == 3;  // SUPPRESS-GO-AHEAD: harmless either way
    if (event.kind == telnet::Event::Kind::kNegotiation) {
      switch (event.verb) {
        case telnet::DO:
          his_do_[option] = true;
          Negotiate(wanted || go_ahead ? telnet::WILL : telnet::WONT, option);
          break;
        case telnet::DONT:
          his_do_[option] = false;
          if (wanted) refused_ = true;
          if (said_will_[option]) Negotiate(telnet::WONT, option);
          break;
        case telnet::WILL:
          his_will_[option] = true;
          Negotiate(option == telnet::OPTION_BINARY || go_ahead ? telnet::DO : telnet::DONT,
                    option);
          break;
        case telnet::WONT:
          his_will_[option] = false;
          if (option == telnet::OPTION_BINARY) refused_ = true;
          if (said_do_[option]) Negotiate(telnet::DONT, option);
          break;
        default:
          break;
      }
      return;
    }
    if (option != telnet::OPTION_COM_PORT || event.length == 0) return;
    const std::uint8_t command = event.data[0];
    // FLOWCONTROL-SUSPEND and -RESUME: the server's buffer is full, or has room.
    if (command == telnet::SERVER_REPLY + 8) suspended_ = true;
    if (command == telnet::SERVER_REPLY + 9) suspended_ = false;
    if (command > telnet::SERVER_REPLY && command <= telnet::SERVER_REPLY + 5 && !event.truncated) {
      replies_[command - telnet::SERVER_REPLY].assign(event.data.begin() + 1,
                                                      event.data.begin() + event.length);
      ++answers_;
      ++answered_[command - telnet::SERVER_REPLY];
      NoteAnswer();
    }
  }

  // Waits up to SERVER_WAIT for `done`, reading what the server sends.
  template <typename Done>
  std::optional<SystemError> AwaitServer(Done done, const std::string& what) {
    const auto deadline = Clock::now() + SERVER_WAIT;
    for (;;) {
      if (auto error = Look()) return error;
      if (refused_) {
        return CodedError(Cause::kServerRefused, 0, what, subject_);
      }
      if (done()) return std::nullopt;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return CodedError(Cause::kServerSilent, 0, what, subject_);
      }
      if (auto error = socket_steps::Wait(socket_.get(), pending_ < out_.size(), left, subject_)) {
        return error;
      }
    }
  }

  // Sends `setting`'s command with `value` and waits for the server's answer.
  std::optional<SystemError> Ask(const Setting& setting, const std::vector<std::uint8_t>& value) {
    const std::size_t index = Index(setting.command);
    const std::size_t before = answered_[index];
    telnet::AppendComPort(out_, setting.command, value);
    const auto deadline = Clock::now() + SERVER_WAIT;
    for (;;) {
      if (auto error = Look()) return error;
      if (answered_[index] > before) return std::nullopt;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return CodedError(Cause::kServerSilent, 0, setting.name, subject_);
      }
      if (auto error = socket_steps::Wait(socket_.get(), pending_ < out_.size(), left, subject_)) {
        return error;
      }
    }
  }

  OwnedSocket socket_;
  std::string subject_;  // the name as the operator gave it
  bool telnet_ = false;  // RFC 2217, not raw TCP
  std::optional<SystemError> failure_;
  std::string greeting_;  // the first data bytes the server sent, up to kGreetingKept

  // Bytes for the socket: out_[pending_...] are not yet sent.
  std::vector<std::uint8_t> out_;
  std::size_t pending_ = 0;
  std::uint64_t sent_ = 0;  // bytes the socket took, in all
  // Where in the socket's stream each frame byte not yet acknowledged ends.
  std::deque<std::uint64_t> frame_ends_;
  std::size_t written_ = 0;           // frame bytes taken, in all
  std::size_t acked_ = 0;             // of those, acknowledged by the peer
  std::size_t out_at_ = 0;            // of those, counted as out: every one before a finished frame
  Clock::time_point line_free_at_{};  // when the server's line can have sent every byte taken
  Clock::time_point served_until_{};  // when it can have sent every byte the server confirmed

  telnet::Reader reader_;
  std::bitset<256> said_will_, said_wont_, said_do_, said_dont_, his_do_, his_will_;
  bool refused_ = false;
  bool suspended_ = false;
  std::array<std::vector<std::uint8_t>, 6> replies_;   // the server's last answer to each
  std::array<std::vector<std::uint8_t>, 6> reported_;  // its settings as ReadSettings found them
  std::array<std::size_t, 6> answered_{};
  std::size_t answers_ = 0;
  std::size_t answer_before_ = 0;
  std::size_t asked_ = 0;      // written_ when the last request after a frame went out
  std::size_t confirmed_ = 0;  // written_ that the server's answer confirmed
};

}  // namespace

std::unique_ptr<SerialLine> MakeNetworkLine() { return std::make_unique<NetworkLine>(); }

}  // namespace korvane
