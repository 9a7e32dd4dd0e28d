// korvane-board: a virtual LED board on a pseudo-terminal. The console is
// started with --com2 pointed at the board's link; the board takes the bytes
// at the pace of a real line, decodes each frame and shows what a board would.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "link/frame_receiver.h"
#include "render/board_image.h"
#include "render/strip.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-board [--link PATH] [--baud N] [--frames N] [--png FILE] [--dump FILE] "
    "[--quiet]\n"
    "A virtual LED board on a pseudo-terminal. Start the console with --com2 PATH.\n"
    "  --link PATH   the symbolic link to the board's line (default ./board-tty)\n"
    "  --baud N      take bytes no faster than a line at N baud, 10 bits a byte\n"
    "                (default 9600; 0 takes them as fast as they come)\n"
    "  --frames N    end after N frames\n"
    "  --png FILE    write the last good frame's strip as a PNG picture\n"
    "  --dump FILE   write every byte received to FILE\n"
    "  --quiet       no drawing, only one status line a frame\n";

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

struct Options {
  std::string link = "./board-tty";
  long baud = 9600;
  long frames = 0;  // 0: until stopped
  std::string png;
  std::string dump;
  bool quiet = false;
};

bool ParseCount(const char* text, long max, long& value) {
  const std::string_view s(text);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size() && value >= 0 && value <= max;
}

// 0: parsed; 2: usage error (already reported); -1: --help was shown.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    const bool takes_value =
        arg == "--link" || arg == "--baud" || arg == "--frames" || arg == "--png" || arg == "--dump";
    if (!takes_value) {
      std::cerr << "korvane-board: unexpected argument '" << arg << "'\n" << kUsage;
      return 2;
    }
    if (i + 1 >= argc) {
      std::cerr << "korvane-board: " << arg << " needs a value\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--link") {
      options.link = value;
    } else if (arg == "--png") {
      options.png = value;
    } else if (arg == "--dump") {
      options.dump = value;
    } else if (arg == "--baud" ? !ParseCount(value, 4000000, options.baud)
                               : !ParseCount(value, 1000000000, options.frames) ||
                                     options.frames == 0) {
      std::cerr << "korvane-board: bad " << arg << " '" << value << "'\n" << kUsage;
      return 2;
    }
  }
  if (options.link.empty() || options.png == options.link || options.dump == options.link) {
    std::cerr << "korvane-board: bad --link '" << options.link << "'\n" << kUsage;
    return 2;
  }
  return 0;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Puts a symbolic link at `path` to `slave`. An existing path is replaced only
// when it is itself a link to a pseudo-terminal (a board's left-over link):
// never a user's file.
bool MakeLink(const std::string& path, const std::string& slave) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && ::symlink(slave.c_str(), path.c_str()) == 0) return true;
    std::cerr << "korvane-board: cannot make the link " << path << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  const std::string old = LinkTarget(path);
  if (!S_ISLNK(st.st_mode) || !old.starts_with("/dev/pts/")) {
    std::cerr << "korvane-board: " << path
              << " exists and is not a link to a pseudo-terminal; not replacing it "
                 "(give another --link PATH)\n";
    return false;
  }
  // A new link under a temporary name renamed over the old one: the path is
  // never missing and never anything but a link.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(slave.c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "korvane-board: cannot replace the link " << path << ": " << std::strerror(errno)
              << "\n";
    ::unlink(temporary.c_str());
    return false;
  }
  std::cout << "korvane-board: replaced the old link " << path << " (to " << old << ")\n";
  return true;
}

void RemoveLink(const std::string& path, const std::string& slave) {
  // Another board may have taken the path over since: leave its link alone.
  if (LinkTarget(path) == slave) ::unlink(path.c_str());
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Two pixel rows a character line: 8 lines for the 16 rows, wrapped to the
// terminal's width, each piece followed by a ruler that numbers the blocks.
void DrawStrip(const korvane::Strip& strip) {
  const int width = std::max(8, TerminalWidth());
  const bool colour = ::isatty(STDOUT_FILENO);
  std::string out;
  for (int first = 0; first < strip.width; first += width) {
    const int last = std::min(strip.width, first + width);
    if (colour) out += "\033[38;5;214m";
    for (int y = 0; y < korvane::STRIP_HEIGHT; y += 2) {
      for (int x = first; x < last; ++x) {
        const bool top = strip.Lit(x, y);
        const bool bottom = strip.Lit(x, y + 1);
        out += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
      }
      out += "\n";
    }
    if (colour) out += "\033[0m";
    std::string ruler(static_cast<std::size_t>(last - first), ' ');
    for (int block = (first + korvane::BLOCK_PIXELS - 1) / korvane::BLOCK_PIXELS;
         block * korvane::BLOCK_PIXELS < last; ++block) {
      const std::string mark = "|" + std::to_string(block);
      const auto at = static_cast<std::size_t>(block * korvane::BLOCK_PIXELS - first);
      for (std::size_t j = 0; j < mark.size() && at + j < ruler.size(); ++j) ruler[at + j] = mark[j];
    }
    out += ruler + "\n";
  }
  std::cout << out;
}

// Written under a temporary name and renamed, so the picture is never half a file.
bool WritePng(const std::string& path, const korvane::ReceivedFrame& frame) {
  const korvane::LedRaster raster =
      korvane::RenderLedRows(frame.image(), frame.image_bytes(), frame.shown_columns(),
                             korvane::PICTURE_BLOCKS_PER_ROW, korvane::LedStyle{});
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    std::cerr << "korvane-board: cannot write " << temporary << ": " << std::strerror(errno) << "\n";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.width);
  image.height = static_cast<png_uint_32>(raster.height);
  image.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_stdio(&image, file, 0, raster.rgba.data(), 0, nullptr) != 0;
  const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "korvane-board: cannot write " << path << ": "
              << (written ? std::strerror(errno) : image.message) << "\n";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

struct Board {
  Options options;
  int dump_fd = -1;
  long frames_seen = 0;
  Clock::time_point first_byte{};
  Clock::time_point last_byte{};

  void Report(const korvane::ReceivedFrame& frame) {
    ++frames_seen;
    const double seconds = std::chrono::duration<double>(last_byte - first_byte).count();
    char timing[96];
    std::snprintf(timing, sizeof timing, "%.3f s, %.0f B/s", seconds,
                  seconds > 0 ? static_cast<double>(frame.byte_count) / seconds : 0.0);
    std::string line = "frame " + std::to_string(frames_seen) + ": " +
                       korvane::FrameStatusName(frame.status) + ", " +
                       std::to_string(frame.byte_count) + " bytes, " +
                       std::to_string(frame.blocks) + (frame.blocks == 1 ? " block, " : " blocks, ");
    if (frame.text_bytes >= 0) line += "text of " + std::to_string(frame.text_bytes) + " bytes, ";
    line += timing;
    if (!frame.problem.empty()) line += ": " + frame.problem;
    std::cout << line << "\n";
    // A damaged frame or noise is not drawn: the board must not look as if it
    // had shown a good message.
    const bool showable = frame.status == korvane::FrameStatus::kGood ||
                          frame.status == korvane::FrameStatus::kPartial;
    if (!options.quiet && showable) {
      DrawStrip(korvane::StripPixels(frame.image(), frame.image_bytes(), frame.shown_columns()));
    }
    if (!options.png.empty() && frame.status == korvane::FrameStatus::kGood) WritePng(options.png, frame);
    std::cout.flush();
  }

  void Dump(const std::uint8_t* data, std::size_t size) {
    if (dump_fd < 0) return;
    while (size > 0) {
      const ssize_t n = ::write(dump_fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::cerr << "korvane-board: writing " << options.dump << " failed: " << std::strerror(errno)
                  << "; no more bytes are dumped\n";
        ::close(dump_fd);
        dump_fd = -1;
        return;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
};

timespec ToTimespec(Clock::duration d) {
  const auto ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Receives until --frames frames came or a stop signal; returns false when the line failed.
bool Receive(Board& board, int master, int slave, const sigset_t& wait_mask) {
  using std::chrono::milliseconds;
  const auto gap = milliseconds(korvane::FRAME_IDLE_GAP_MS);
  const long baud = board.options.baud;
  const auto byte_time = baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::nanoseconds(10000000000LL / baud))
                                  : Clock::duration::zero();
  // Small reads paced by the clock: once the pty's buffer is full the
  // sender's writes block at the line's pace, as on a real board. A late
  // wake-up may catch up by at most kBurst bytes.
  constexpr long kBurst = 64;
  korvane::FrameReceiver receiver;
  Clock::time_point next_read = Clock::now();
  std::uint8_t buffer[4096];
  while (g_stop == 0) {
    const auto now = Clock::now();
    const bool paced_wait = baud > 0 && now < next_read;
    const auto deadline = receiver.Receiving() ? board.last_byte + gap : now + gap;
    const timespec timeout = ToTimespec((paced_wait ? std::min(next_read, deadline) : deadline) - now);
    pollfd p{master, POLLIN, 0};
    const int ready = ::ppoll(&p, paced_wait ? 0 : 1, &timeout, &wait_mask);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p.revents & POLLIN) != 0) {
      std::size_t want = sizeof buffer;
      if (baud > 0 && !receiver.Receiving()) {
        want = 1;  // a frame's first byte: no credit is banked while the line was idle
      } else if (baud > 0) {
        const auto late = Clock::now() - next_read;
        want = static_cast<std::size_t>(std::clamp<long long>(1 + late / byte_time, 1, kBurst));
      }
      const ssize_t n = ::read(master, buffer, want);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) {
        const auto at = Clock::now();
        if (!receiver.Receiving()) board.first_byte = at;
        board.last_byte = at;
        receiver.Feed(buffer, static_cast<std::size_t>(n));
        board.Dump(buffer, static_cast<std::size_t>(n));
        if (baud > 0) next_read = std::max(next_read, at - kBurst * byte_time) + n * byte_time;
        if (baud > 0 && n == 1 && receiver.Received() == 1) next_read = at + byte_time;
      }
    } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
      return false;  // cannot happen while the board holds the slave open
    }
    const auto after = Clock::now();
    if (receiver.Receiving() && after >= board.last_byte + gap) {
      board.Report(*receiver.EndOfLine());
      if (board.options.frames > 0 && board.frames_seen >= board.options.frames) return true;
    } else if (!receiver.Receiving() && !paced_wait) {
      // A sender's TIOCEXCL outlives its close while the board holds the
      // slave, and would refuse the next sender that is not root. Senders
      // still lock the port against each other with flock.
      ::ioctl(slave, TIOCNXCL);
    }
  }
  if (auto frame = receiver.EndOfLine()) board.Report(*frame);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Board board;
  if (const int parsed = ParseOptions(argc, argv, board.options); parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }
  const Options& options = board.options;

  int master = -1;
  int slave = -1;
  char slave_name[256] = {};
  if (::openpty(&master, &slave, slave_name, nullptr, nullptr) != 0) {
    std::cerr << "korvane-board: cannot make a pseudo-terminal: " << std::strerror(errno) << "\n";
    return 1;
  }
  // The board's own descriptor keeps the line up between senders (each one
  // opens and closes the port). It takes no lock: the console locks the port.
  termios raw{};
  if (::tcgetattr(slave, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);

  if (!options.dump.empty()) {
    board.dump_fd = ::open(options.dump.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (board.dump_fd < 0) {
      std::cerr << "korvane-board: cannot write " << options.dump << ": " << std::strerror(errno)
                << "\n";
      return 1;
    }
  }

  // The stop signals are held back except while waiting, so that none is lost
  // between checking for it and starting to wait.
  sigset_t stop_signals;
  sigset_t wait_mask;
  sigemptyset(&stop_signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, s);
  ::sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (!MakeLink(options.link, slave_name)) return 1;
  std::cout << "korvane-board: the board is on " << options.link << " (" << slave_name << "), ";
  if (options.baud > 0) {
    std::cout << options.baud << " baud";
  } else {
    std::cout << "full speed";
  }
  std::cout << "; start the console with --com2 " << options.link << "\n" << std::flush;

  const bool ok = Receive(board, master, slave, wait_mask);
  RemoveLink(options.link, slave_name);
  if (!ok) std::cerr << "korvane-board: the line failed: " << std::strerror(errno) << "\n";
  if (board.dump_fd >= 0) ::close(board.dump_fd);
  ::close(master);
  ::close(slave);
  return ok ? 0 : 1;
}
