// The network line against a real serial device server: Debian's ser2net on
// loopback, started and stopped by each test, with a pseudo-terminal behind
// it that the test reads as the board's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_support.h"
#include "core/korvane_dlg.h"
#include "link/board_frame.h"
#include "link/frame_writer.h"
#include "platform/serial_line.h"
#include "platform/telnet.h"
#include "test_support.h"
#include "text/messages.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A port of `host` that nothing listens on now (the system's choice).
int FreePort(int family) {
  const int fd = ::socket(family, SOCK_STREAM, 0);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    length = sizeof in6;
  } else {
    auto& in = reinterpret_cast<sockaddr_in&>(address);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof in;
  }
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  ::close(fd);
  return port;
}

// Whether something listens on TCP `port`, as /proc/net/tcp and tcp6 say.
bool Listening(int port) {
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && local.ends_with(wanted)) return true;
    }
  }
  return false;
}

enum class Scheme { kTcp, kRfc2217 };

// ser2net serving one connection to `device` on a free loopback port, as
// the README's example configures it.
class Ser2net {
 public:
  struct Options {
    Scheme scheme = Scheme::kRfc2217;
    bool ipv6 = false;
    std::string line = "9600n81";  // the settings ser2net starts the device with
    int idle_timeout = 0;          // seconds before it drops an idle connection; 0 never
  };
  Ser2net(const std::string& device, const Options& options)
      : options_(options), port_(FreePort(options.ipv6 ? AF_INET6 : AF_INET)) {
    Start(device);
  }
  ~Ser2net() { Kill(SIGTERM); }

  void Start(const std::string& device) {
    const std::string host = options_.ipv6 ? "::1" : "127.0.0.1";
    std::string config = "connection: &board#  accepter: ";
    config += options_.scheme == Scheme::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,";
    config += host + "," + std::to_string(port_) + "#";
    if (options_.idle_timeout > 0)
      config += "  timeout: " + std::to_string(options_.idle_timeout) + "#";
    config += "  connector: serialdev," + device + "," + options_.line + ",local";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Its own notes (it finds no mDNS here) are no concern of the test's.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // -u: no UUCP lock, whose folder a pseudo-terminal's name has none of.
      ::execlp("ser2net", "ser2net", "-n", "-d", "-u", "-Y", config.c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !Listening(port_); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(Listening(port_)) << "ser2net did not start: " << config;
  }

  // A signal that need not end it (SIGSTOP, SIGCONT).
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  void Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string Name() const {
    const std::string host = options_.ipv6 ? "[::1]" : "127.0.0.1";
    return (options_.scheme == Scheme::kRfc2217 ? "rfc2217:" : "tcp:") + host + ":" +
           std::to_string(port_);
  }
  int port() const { return port_; }

 private:
  Options options_;
  int port_;
  pid_t pid_ = -1;
};

// A frame of `blocks` blocks whose image is 0xFF but for every 37th byte, as
// a board image of lit LEDs is: every 0xFF must go out as IAC IAC and arrive once.
std::vector<std::uint8_t> MostlyFfFrame(int blocks) {
  auto image = std::make_unique<ImageBuffer>();
  image->fill(0xFF);
  for (std::size_t i = 0; i < image->size(); i += 37) (*image)[i] = static_cast<std::uint8_t>(i);
  return FrameBytes(*image, (blocks - 1) * 16);
}

// The line opened and configured as the console's start-up does it.
std::unique_ptr<SerialLine> OpenConfigured(const std::string& name) {
  auto line = MakeSerialLine();
  EXPECT_EQ(Describe(line->Open(name)), "");
  EXPECT_EQ(Describe(line->ReadSettings()), "");
  EXPECT_EQ(Describe(line->WriteSettings()), "");
  return line;
}

// Writes `frame` and reads the board's line while it goes out.
std::vector<std::uint8_t> SendAndRead(SerialLine& line, test::Pty& board,
                                      const std::vector<std::uint8_t>& frame,
                                      FrameOutcome& outcome) {
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = board.Read(frame.size(), 3000); });
  outcome = WriteFrame(line, frame);
  reader.join();
  return received;
}

TEST(NetworkLineTest, PutsExactlyTheFrameOnTheServersLine) {
  struct Case {
    const char* name;
    Ser2net::Options server;
    int blocks;
  };
  const Case cases[] = {
      {"raw TCP", {Scheme::kTcp}, 24},
      {"RFC 2217", {Scheme::kRfc2217}, 24},
      {"RFC 2217 over IPv6", {Scheme::kRfc2217, true}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Pty board;
    Ser2net server(board.slave_path(), c.server);
    const auto line = OpenConfigured(server.Name());
    const auto frame = MostlyFfFrame(c.blocks);
    FrameOutcome outcome;
    const auto received = SendAndRead(*line, board, frame, outcome);
    EXPECT_EQ(outcome.result, FrameResult::kComplete) << Describe(outcome.error);
    EXPECT_EQ(outcome.progress.on_line, frame.size());
    EXPECT_TRUE(received == frame) << received.size() << " of " << frame.size() << " bytes";
  }
}

// What the console's start-up leaves on the server's line: 9600 8N1, no flow
// control, raw, whatever ser2net was started with.
TEST(NetworkLineTest, TheStartUpSetsTheServersLineTo9600EightNoneOne) {
  test::Pty board;
  Ser2net server(board.slave_path(), {Scheme::kRfc2217, false, "19200e72"});
  // ser2net opens its device when a client connects.
  const auto line = OpenConfigured(server.Name());
  termios settings{};
  ASSERT_EQ(::tcgetattr(board.slave(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B9600);
  EXPECT_EQ(::cfgetispeed(&settings), B9600);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

// Open and the settings fail with the system's words, naming the line as
// the operator gave it.
TEST(NetworkLineTest, FailuresNameTheServerAndTheCause) {
  test::Pty board;
  // A raw TCP server that never answers Telnet's negotiation.
  Ser2net raw(board.slave_path(), {Scheme::kTcp});
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(FreePort(AF_INET));
  // Two dots: the resolver refuses the name itself and asks no server.
  const std::string no_host = "rfc2217:no-such-board..invalid:2217";
  const std::string not_telnet = "rfc2217:127.0.0.1:" + std::to_string(raw.port());
  struct Case {
    std::string name;
    const char* step;  // where it fails
    ErrorKind kind;
    std::string cause;  // ours, then the system's words or the detail in brackets
    std::string text;
  };
  const Case cases[] = {
      {refused, "open", ErrorKind::kOther, msg::kCauseRefused, std::strerror(ECONNREFUSED)},
      {no_host, "open", ErrorKind::kNotFound, msg::kCauseNoSuchHost, "Name or service not known"},
      {not_telnet, "read settings", ErrorKind::kOther, msg::kCauseServerSilent,
       "COM-PORT-OPTION, BINARY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = MakeSerialLine();
    auto error = line->Open(c.name);
    if (std::string(c.step) == "read settings") {
      ASSERT_EQ(Describe(error), "");
      error = line->ReadSettings();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->Describe(), c.name + "：" + c.cause + "（" + c.text + "）");
  }
}

// A server that dies mid-frame ends the Send at once, with the cause.
TEST(NetworkLineTest, AServerKilledMidFrameIsAWriteFailure) {
  for (const Scheme scheme : {Scheme::kTcp, Scheme::kRfc2217}) {
    SCOPED_TRACE(static_cast<int>(scheme));
    test::Pty board;
    Ser2net server(board.slave_path(), {scheme});
    const auto line = OpenConfigured(server.Name());
    FrameWriter writer(*line, MostlyFfFrame(40));
    EXPECT_GT(board.Read(1000).size(), 0u);
    server.Kill(SIGKILL);
    while (!writer.Finished()) std::this_thread::sleep_for(10ms);
    const FrameOutcome outcome = writer.Outcome();
    EXPECT_EQ(outcome.result, FrameResult::kWriteFailed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->subject, server.Name());
    EXPECT_LT(outcome.progress.on_line, outcome.progress.total);
  }
}

// A server that takes the connection and then reads nothing: once the
// connection's buffers are full the line takes no byte, and the frame ends
// after the writer's stall limit, or at its deadline from the first byte
// when that comes first, whatever the line took.
TEST(NetworkLineTest, AServerThatStopsReadingStallsTheFrame) {
  struct Case {
    const char* name;
    FrameTiming timing;
    FrameResult result;
  };
  const Case cases[] = {
      {"the stall limit", {}, FrameResult::kStalled},
      {"the deadline", {.drain_deadline = 1500ms, .stall = 60s}, FrameResult::kHeldUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const auto line = OpenConfigured(name);
    const int peer = ::accept(listener, nullptr, nullptr);
    const FrameOutcome outcome = WriteFrame(*line, MostlyFfFrame(200), c.timing);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_LT(outcome.progress.on_line, outcome.progress.total);
    EXPECT_LT(outcome.progress.taken, outcome.progress.total);
    ::close(peer);
    ::close(listener);
  }
}

// ser2net held still (SIGSTOP) for 1.5 s in mid-frame and let go again, in
// front of the virtual board: the board took the pause for the end of a frame,
// and the frame that went out whole over RFC 2217 is no success but a paused
// one, as the server answered nothing meanwhile. (Over raw TCP the server's
// kernel acknowledges what it takes while ser2net is still: nothing tells.)
TEST(NetworkLineTest, AServerHeldStillInMidFrameIsAPauseThatSplitTheFrame) {
  struct Case {
    const char* name;
    Scheme scheme;
    bool held;
  };
  const Case cases[] = {
      {"RFC 2217, held", Scheme::kRfc2217, true},
      {"RFC 2217, not held", Scheme::kRfc2217, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string tty = (dir / "tty").string();
    FrameOutcome outcome;
    test::ProgramOptions options;
    options.while_running = [&](int board) {
      for (int i = 0; i < 1000 && !std::filesystem::is_symlink(tty); ++i) {
        std::this_thread::sleep_for(10ms);
      }
      Ser2net server(tty, {c.scheme});
      const auto line = OpenConfigured(server.Name());
      FrameWriter writer(*line, MostlyFfFrame(8));
      while (c.held && !writer.Finished() && writer.Progress().on_line < 500) {
        std::this_thread::sleep_for(10ms);
      }
      if (c.held) {
        server.Signal(SIGSTOP);
        std::this_thread::sleep_for(1500ms);
        server.Signal(SIGCONT);
      }
      while (!writer.Finished()) std::this_thread::sleep_for(10ms);
      outcome = writer.Outcome();
      // The board ends the last frame after its gap.
      std::this_thread::sleep_for(1500ms);
      ::kill(board, SIGTERM);
    };
    const auto run = test::RunProgram(
        {std::string(KORVANE_BIN_DIR) + "/korvane-board", "--link", tty, "--baud", "0", "--quiet"},
        dir.path(), options);
    const bool good = run.out.find("第1帧：完好") != std::string::npos;
    const bool split = run.out.find("第2帧") != std::string::npos;
    EXPECT_EQ(outcome.result, c.held ? FrameResult::kPaused : FrameResult::kComplete)
        << Describe(outcome.error) << "\n"
        << run.out;
    EXPECT_EQ(good, !c.held) << run.out;
    EXPECT_EQ(split, c.held) << run.out;
  }
}

// A listening socket on 127.0.0.1, on a port the system chose.
int ListenOnLoopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on loopback: " << std::strerror(errno);
  }
  port = ntohs(address.sin_port);
  return listener;
}

// An RFC 2217 server of the test's own, with no line behind it: it agrees to
// the COM-PORT-OPTION and binary mode, answers each setting with the value
// asked while `answering`, and keeps every byte the line sent it.
class RecordingRfc2217Server {
 public:
  RecordingRfc2217Server() : listener_(ListenOnLoopback(port_)), thread_([this] { Run(); }) {}
  ~RecordingRfc2217Server() {
    ::shutdown(listener_, SHUT_RDWR);
    ::shutdown(client_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Name() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }
  std::size_t Received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t DataBytes() {
    const std::lock_guard lock(mutex_);
    return reader_.data_bytes();
  }
  // The COM-PORT-OPTION commands, each its command byte and value.
  std::vector<std::vector<std::uint8_t>> Commands() {
    const std::lock_guard lock(mutex_);
    return commands_;
  }

  std::atomic<bool> answering{true};

 private:
  void Run() {
    const int client = client_ = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t got = ::read(client, chunk, sizeof chunk);
      if (got <= 0) break;
      std::vector<std::uint8_t> reply;
      {
        const std::lock_guard lock(mutex_);
        received_ += static_cast<std::size_t>(got);
        for (ssize_t i = 0; i < got; ++i) {
          if (const auto event = reader_.Take(chunk[i])) Answer(*event, reply);
        }
      }
      if (!reply.empty() && ::write(client, reply.data(), reply.size()) < 0) break;
    }
    ::close(client);
  }

  void Answer(const telnet::Event& event, std::vector<std::uint8_t>& reply) {
    const bool wanted =
        event.option == telnet::OPTION_BINARY || event.option == telnet::OPTION_COM_PORT;
    if (event.kind == telnet::Event::Kind::kNegotiation) {
      if (event.verb == telnet::WILL) {
        telnet::AppendNegotiation(reply, wanted ? telnet::DO : telnet::DONT, event.option);
      } else if (event.verb == telnet::DO) {
        telnet::AppendNegotiation(reply, wanted ? telnet::WILL : telnet::WONT, event.option);
      }
      return;
    }
    if (event.option != telnet::OPTION_COM_PORT || event.length == 0) return;
    commands_.emplace_back(event.data.begin(), event.data.begin() + event.length);
    const std::uint8_t command = event.data[0];
    if (answering && command >= 1 && command <= 5) {
      const std::span<const std::uint8_t> value(event.data.data() + 1, event.length - 1);
      telnet::AppendComPort(reply, static_cast<telnet::ComPort>(command + telnet::SERVER_REPLY),
                            value);
    }
  }

  int port_ = 0;
  int listener_;
  std::atomic<int> client_{-1};
  std::mutex mutex_;
  std::size_t received_ = 0;
  telnet::Reader reader_;
  std::vector<std::vector<std::uint8_t>> commands_;
  std::thread thread_;
};

// Waits up to `limit` for `done`.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = 3000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Asking the network line what it still holds sends nothing, however often
// and however long after the last byte: the request that confirms the server
// read it goes out from Poll, once, and the count reaches nothing only after
// the server's answer.
TEST(NetworkLineTest, QueuedBytesAloneSendsNothingAndPollAsksOnce) {
  RecordingRfc2217Server server;
  const auto line = OpenConfigured(server.Name());
  const std::size_t settings = server.Commands().size();
  EXPECT_EQ(settings, 10u);  // each of five settings asked, then set
  for (const std::uint8_t byte : {0x01, 0x00, 0x00, 0x0D}) {
    while (!line->OfferByte(byte).taken) EXPECT_EQ(Describe(line->WaitForRoom(10ms)), "");
  }
  ASSERT_TRUE(Eventually([&] { return server.DataBytes() == 4; }));
  const std::size_t received = server.Received();
  // Well past the bytes' time on the line and the margin after it.
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_GT(line->QueuedBytes(), 0u);
    std::this_thread::sleep_for(10ms);
  }
  // All on the line by the time, but none shown read by the server.
  EXPECT_EQ(line->QueuedBytes(), 4u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.Received(), received);
  EXPECT_EQ(server.Commands().size(), settings);

  EXPECT_TRUE(Eventually([&] {
    line->Poll();
    return line->QueuedBytes() == 0;
  }));
  const auto commands = server.Commands();
  ASSERT_EQ(commands.size(), settings + 1);
  EXPECT_EQ(commands.back(), (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));  // SET-BAUDRATE, asking
  for (int i = 0; i < 20; ++i) {
    line->Poll();
    EXPECT_EQ(line->QueuedBytes(), 0u);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.Commands().size(), settings + 1);
}

// A frame over RFC 2217 is out, and the console says "ok!", only once the
// server answered after its last byte: a server that stops answering holds
// the frame up, though it read every byte.
TEST(NetworkLineTest, AFrameIsOutOnlyOnceTheServerAnsweredAfterIt) {
  for (const bool answering : {true, false}) {
    SCOPED_TRACE(answering);
    RecordingRfc2217Server server;
    const auto line = OpenConfigured(server.Name());
    server.answering = answering;
    const auto frame = MostlyFfFrame(1);
    FrameTiming timing;
    timing.drain_deadline = 2000ms;
    const FrameOutcome outcome = WriteFrame(*line, frame, timing);
    EXPECT_EQ(outcome.result, answering ? FrameResult::kComplete : FrameResult::kHeldUp)
        << Describe(outcome.error);
    EXPECT_EQ(server.DataBytes(), frame.size());
  }
}

// The console over the network: Stop, and a connection dropped while idle.
class NetworkConsoleTest : public ::testing::Test {
 protected:
  NetworkConsoleTest() {
    files_.font = KORVANE_FONT_FILE;
    files_.installed_font.clear();
    files_.message = dir_ / "leddata.txt";
    files_.settings = dir_ / "korvane.ini";
  }

  void Start(const std::string& name) {
    console_ = std::make_unique<CKorvaneDlg>(surface_, PortNames{dir_ / "no-com1", name}, files_);
    console_->StartUp();
    ASSERT_TRUE(console_->PortConfigured());
    surface_.shown.clear();
  }

  SendOutcome Send(const std::string& text) {
    const SendOutcome started = console_->SendMessageBytes(text);
    return started == SendOutcome::kStarted ? console_->FinishSend() : started;
  }

  test::TempDir dir_;
  test::RecordingSurface surface_;
  ConsoleFiles files_;
  std::unique_ptr<CKorvaneDlg> console_;
};

// Between the console and ser2net: passes each side's bytes on and keeps
// what the console sent.
class RecordingProxy {
 public:
  explicit RecordingProxy(int server_port) : server_port_(server_port) {
    listener_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingProxy() {
    ::shutdown(listener_, SHUT_RDWR);
    ::shutdown(client_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // What the console sent so far.
  std::vector<std::uint8_t> Sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  void Run() {
    const int client = client_ = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server_port_));
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    std::thread back([&] { Copy(server, client, false); });
    Copy(client, server, true);
    ::shutdown(server, SHUT_RDWR);
    back.join();
    ::close(server);
    ::close(client);
  }
  void Copy(int from, int to, bool record) {
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t got = ::read(from, chunk, sizeof chunk);
      if (got <= 0 || ::write(to, chunk, static_cast<std::size_t>(got)) != got) break;
      if (record) {
        const std::lock_guard lock(mutex_);
        sent_.insert(sent_.end(), chunk, chunk + got);
      }
    }
    ::shutdown(to, SHUT_WR);
  }

  int server_port_;
  int listener_ = -1;
  std::atomic<int> client_{-1};
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::uint8_t> sent_;
};

// Stop over RFC 2217 sends PURGE-DATA for the server's transmit buffer after
// the frame's last byte; over raw TCP there is none to send, what the server
// holds still goes out, and the message says so.
TEST_F(NetworkConsoleTest, StopPurgesTheServerOverRfc2217Only) {
  for (const Scheme scheme : {Scheme::kRfc2217, Scheme::kTcp}) {
    const bool telnet = scheme == Scheme::kRfc2217;
    SCOPED_TRACE(telnet);
    test::Pty board;
    Ser2net server(board.slave_path(), {scheme});
    RecordingProxy proxy(server.port());
    Start((telnet ? "rfc2217:127.0.0.1:" : "tcp:127.0.0.1:") + std::to_string(proxy.port()));
    surface_.on_progress = [&](std::size_t on_line, std::size_t) {
      if (on_line >= 2000) console_->OnStop();
    };
    EXPECT_EQ(Send(std::string(16 * 40, 'A')), SendOutcome::kStopped);
    surface_.on_progress = nullptr;
    const std::vector<std::uint8_t> arrived = board.Read(SIZE_MAX, 1000);
    ASSERT_FALSE(surface_.shown.empty());
    const std::string& message = surface_.shown.back().text;
    EXPECT_EQ(message.find(msg::kStopLeavesServerData) == std::string::npos, telnet) << message;

    // What the console sent, read as the server reads it: data, then the purge.
    const std::vector<std::uint8_t> sent = proxy.Sent();
    telnet::Reader reader;
    std::size_t data_before_purge = 0;
    bool purged = false;
    for (const std::uint8_t byte : telnet ? sent : std::vector<std::uint8_t>()) {
      const auto event = reader.Take(byte);
      if (event && event->kind == telnet::Event::Kind::kSubnegotiation &&
          event->option == telnet::OPTION_COM_PORT && event->length == 2 &&
          event->data[0] == static_cast<std::uint8_t>(telnet::ComPort::kPurgeData) &&
          event->data[1] == telnet::PURGE_TRANSMIT) {
        purged = true;
        data_before_purge = reader.data_bytes();
      }
    }
    EXPECT_EQ(purged, telnet);
    if (telnet) {
      EXPECT_EQ(reader.data_bytes(), data_before_purge);
      EXPECT_GE(data_before_purge, 2000u);
    } else {
      // Every byte sent reached the board's line, after the Stop too.
      EXPECT_EQ(arrived.size(), sent.size());
    }
  }
}

// ser2net drops a connection idle for a second; the next Send opens it again
// without a word and the frame arrives whole. A server gone meanwhile is the
// port's open failure, and the port is then not open; once the server is back,
// the next Send opens it again as quietly.
TEST_F(NetworkConsoleTest, AConnectionDroppedWhileIdleIsOpenedAgainBeforeASend) {
  for (const Scheme scheme : {Scheme::kRfc2217, Scheme::kTcp}) {
    SCOPED_TRACE(static_cast<int>(scheme));
    test::Pty board;
    Ser2net::Options options{scheme};
    options.idle_timeout = 1;
    Ser2net server(board.slave_path(), options);
    Start(server.Name());
    std::this_thread::sleep_for(2500ms);
    // The board gets the frame whole, and "ok!" alone is said.
    const auto sent_whole = [&](const std::string& text) {
      surface_.shown.clear();
      std::vector<std::uint8_t> received;
      std::thread reader([&] { received = board.Read(FrameSize(2), 3000); });
      EXPECT_EQ(Send(text), SendOutcome::kSent);
      reader.join();
      EXPECT_EQ(received, test::ExpectedFrame(console_->Image(), 2));
      EXPECT_EQ(surface_.shown, std::vector<test::RecordingSurface::Shown>(
                                    {{test::RecordingSurface::Shown::kApp, msg::kOk}}));
    };
    sent_whole("Hi");

    surface_.shown.clear();
    std::this_thread::sleep_for(2500ms);
    server.Kill(SIGTERM);
    EXPECT_EQ(Send("Hi"), SendOutcome::kNoPort);
    ASSERT_EQ(surface_.shown.size(), 1u);
    EXPECT_EQ(surface_.shown[0].text,
              msg::WithCause(msg::kCom2DoesNotOpen,
                             test::Said(server.Name(), msg::kCauseRefused, ECONNREFUSED)));
    EXPECT_FALSE(console_->PortOpen());
    EXPECT_EQ(console_->PortState(), msg::PortState(msg::kPortNotOpen, msg::kCauseRefused));

    server.Start(board.slave_path());
    sent_whole("Ho");
    EXPECT_EQ(console_->PortState(), msg::kPortOpen);
  }
}

// A group of three boards: one on a line of its own and two behind ser2net,
// over RFC 2217 and over raw TCP. Each gets exactly the frame of one Send;
// with one server gone, the others still do, and the outcome names it.
TEST_F(NetworkConsoleTest, AGroupThroughSer2netPutsTheFrameOnEveryBoard) {
  test::Pty local, behind_telnet, behind_tcp;
  Ser2net telnet(behind_telnet.slave_path(), {Scheme::kRfc2217});
  Ser2net raw(behind_tcp.slave_path(), {Scheme::kTcp});
  Start(local.slave_path() + ", " + telnet.Name() + " , " + raw.Name());
  EXPECT_EQ(console_->LineNames(),
            (std::vector<std::string>{local.slave_path(), telnet.Name(), raw.Name()}));
  const auto send_to_all = [&](const std::vector<test::Pty*>& boards, SendOutcome expected) {
    std::vector<std::vector<std::uint8_t>> received(boards.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < boards.size(); ++i) {
      readers.emplace_back([&, i] { received[i] = boards[i]->Read(FrameSize(2), 3000); });
    }
    EXPECT_EQ(Send("Hi"), expected);
    for (auto& reader : readers) reader.join();
    for (const auto& board : received) EXPECT_EQ(board, test::ExpectedFrame(console_->Image(), 2));
  };
  send_to_all({&local, &behind_telnet, &behind_tcp}, SendOutcome::kSent);
  EXPECT_EQ(surface_.shown, std::vector<test::RecordingSurface::Shown>(
                                {{test::RecordingSurface::Shown::kApp, msg::kOk}}));

  surface_.shown.clear();
  raw.Kill(SIGTERM);
  send_to_all({&local, &behind_telnet}, SendOutcome::kNotAllSent);
  ASSERT_FALSE(surface_.shown.empty());
  const std::string& outcome = surface_.shown.back().text;
  EXPECT_TRUE(outcome.starts_with(msg::kNotEveryBoardSent)) << outcome;
  EXPECT_NE(outcome.find(msg::OnBoardLine(telnet.Name(), msg::kBoardSent)), std::string::npos);
  EXPECT_EQ(outcome.find(msg::OnBoardLine(raw.Name(), msg::kBoardSent)), std::string::npos)
      << outcome;
  EXPECT_NE(outcome.find(raw.Name()), std::string::npos) << outcome;
}

// korvane-send through ser2net puts on the board's line exactly the frame of
// a local Send: over RFC 2217 a text of a few hundred blocks, over raw TCP
// one with Chinese.
TEST(NetworkSendToolTest, SendsAFrameOfHundredsOfBlocksAsALocalSendDoes) {
  const auto font_bytes = test::ReadFile(KORVANE_FONT_FILE);
  auto font = std::make_unique<FontBuffer>();
  std::copy(font_bytes.begin(), font_bytes.end(), font->begin());
  test::TempDir dir;
  std::filesystem::copy_file(KORVANE_FONT_FILE, dir / "hg16d.dat");
  struct Case {
    Scheme scheme;
    std::string text;  // as typed, UTF-8
    std::string gb2312;
  };
  const Case cases[] = {
      {Scheme::kRfc2217, std::string(16 * 299 + 5, 'A'), std::string(16 * 299 + 5, 'A')},
      {Scheme::kTcp, "Korvane \xE6\xB5\x8B\xE8\xAF\x95", "Korvane \xB2\xE2\xCA\xD4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scheme));
    auto image = std::make_unique<ImageBuffer>();
    ComposeImage(*font, (c.gb2312 + '\0').data(), static_cast<int>(c.gb2312.size()), *image);
    const auto expected = test::ExpectedFrame(*image, static_cast<int>(c.gb2312.size()));
    test::Pty board;
    Ser2net server(board.slave_path(), {c.scheme});
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = board.Read(expected.size(), 3000); });
    const auto run = test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                                       dir / "no-com1", "--com2", server.Name(), "--text", c.text},
                                      dir.path());
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok!\n");
    EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
  }
}

// A server of the test's own on loopback that takes each connection and
// closes it at once, as a device server does that has no use for it.
class ClosingServer {
 public:
  ClosingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 stays when any step fails, and the test's connections then fail.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    server_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client >= 0) ::close(client);
      }
    });
  }
  ~ClosingServer() {
    stop_ = true;
    server_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

// korvane-send's words for a network port that fails: each name the test's
// own, --com1 a file that is missing.
test::ProgramRun SendTo(const test::TempDir& dir, const std::string& name,
                        const test::ProgramOptions& options = {}) {
  std::filesystem::copy_file(KORVANE_FONT_FILE, dir / "hg16d.dat",
                             std::filesystem::copy_options::skip_existing);
  return test::RunProgram({std::string(KORVANE_BIN_DIR) + "/korvane-send", "--com1",
                           dir / "no-com1", "--com2", name, "--text", "Hi"},
                          dir.path(), options);
}

// A server that took the connection and closed it did not refuse it: the
// operator is told that the server closed it, whichever the scheme and
// however the system saw the close (in order, or reset by our next bytes).
TEST(NetworkSendToolTest, AServerThatClosesTheConnectionIsSaidToHaveClosedIt) {
  ClosingServer server;
  ASSERT_NE(server.port(), 0);
  for (const char* scheme : {"tcp:", "rfc2217:"}) {
    SCOPED_TRACE(scheme);
    test::TempDir dir;
    const std::string name = scheme + std::string("127.0.0.1:") + std::to_string(server.port());
    const auto run = SendTo(dir, name);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(name + "：" + msg::kCauseServerClosed), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(msg::kCauseRefused), std::string::npos) << run.err;
  }
}

// ser2net greets a second client with "Port already in use" and closes: the
// board's port is busy, and the board gets nothing of the second client's.
TEST(NetworkSendToolTest, ASecondClientOfSer2netIsToldTheBoardsPortIsBusy) {
  for (const Scheme scheme : {Scheme::kTcp, Scheme::kRfc2217}) {
    SCOPED_TRACE(static_cast<int>(scheme));
    test::Pty board;
    Ser2net server(board.slave_path(), {scheme});
    const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // ser2net opens the board's line for the first client before it turns others away.
    std::this_thread::sleep_for(300ms);
    test::TempDir dir;
    const auto run = SendTo(dir, server.Name());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(server.Name() + "：" + msg::kCauseServerPortBusy), std::string::npos)
        << run.err;
    EXPECT_TRUE(board.Read(1, 500).empty());
    ::close(first);
  }
}

// In a network and mount namespace of the program's own, /etc/resolv.conf
// names 127.0.0.1, where a UDP socket takes every question and answers
// none; the machine's own resolver configuration is untouched.
bool WithSilentResolver(const std::filesystem::path& resolv_conf) {
  const bool root = ::geteuid() == 0;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET | (root ? 0 : CLONE_NEWUSER)) != 0) return false;
  if (!root) {
    const auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (!write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  // Private first, so that the bind mount below never reaches the machine's.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return false;
  }
  const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  lo.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  if (::ioctl(control, SIOCSIFFLAGS, &lo) != 0) return false;
  ::close(control);
  // Left open (without close-on-exec) in the program, and never read.
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A resolver that never answers took 10 s (two tries of five) before: the
// open's bound covers the name too, and the open fails within it, saying so.
TEST(NetworkSendToolTest, ANameTheResolverNeverAnswersFailsWithinTheOpensBound) {
  test::TempDir dir;
  test::WriteFile(dir / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n");
  test::ProgramOptions options;
  options.in_child = [&] { return WithSilentResolver(dir / "resolv.conf"); };
  const std::string name = "tcp:no-such-host.invalid:4001";
  const auto started = std::chrono::steady_clock::now();
  const auto run = SendTo(dir, name, options);
  const auto took = std::chrono::steady_clock::now() - started;
  if (run.status == 126) GTEST_SKIP() << "no network and mount namespace of our own here";
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(name + "：" + msg::kCauseNameServerSilent), std::string::npos) << run.err;
  EXPECT_GE(took, NETWORK_CONNECT_WAIT);
  EXPECT_LT(took, NETWORK_CONNECT_WAIT + 2s);
}

}  // namespace
}  // namespace korvane
