#!/usr/bin/env python3
"""Runs the Windows build's programs under wine with COM2 and COM3 on
pseudo-terminals of this script's own.

The emulator (cmake/wine-emulator.sh) maps COM2 and COM3 of its wine prefix
to links in the prefix's korvane-ports folder, which lead nowhere unless this
script, holding that folder's lock, leads them to pseudo-terminals. COM2's is
read, as a board reads its line; COM3's is never read. COM1 leads nowhere.

  wine_ports.py EMULATOR gtest TEST_PROGRAM [ARGUMENT...]
      runs a GoogleTest program (tests/win32_platform_test.cpp) with its
      arguments (--gtest_filter=..., say). What reaches
      COM2's pseudo-terminal is also written, as it arrives, to the file that
      the program finds named in $KORVANE_COM2_RECEIVED, so that it can check
      what its window sent. With $DISPLAY set the program gets that display
      (tests/win32_window_test.cpp).
  wine_ports.py EMULATOR send WINDOWS_BIN LINUX_BIN
      checks that korvane-send.exe puts on the line, byte for byte, what the
      Linux korvane-send does, and that both builds made the same font.
  wine_ports.py EMULATOR line WINDOWS_BIN LINUX_BIN
      leads COM2 to the Linux korvane-board instead, and checks that
      korvane-send.exe's frame after one stopped or killed in mid-frame is
      good, that a second korvane-send.exe on COM2 in use is refused, and
      that its "ok!" and a stop's bound keep to what a board at the line's
      pace has.
  wine_ports.py EMULATOR network WINDOWS_BIN LINUX_BIN
      serves a pseudo-terminal of this script's own through ser2net on
      127.0.0.1, over raw TCP and over RFC 2217, and checks that
      korvane-send.exe --com2 tcp:... or rfc2217:... puts on it, byte for
      byte, what the Linux korvane-send puts on a pseudo-terminal of its own.

Each of send, line and network takes a CASE after LINUX_BIN, which makes
its check (or group of checks) alone; without one it makes them all.

  wine_ports.py --cases MODE
      lists the cases of MODE, one a line, for a CTest test of each.
"""

import concurrent.futures
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

MISSING_DEVICE = "/nonexistent/korvane/com1"
# Bounds on a program's run, below CTest's: a program that hangs in wine is
# ended here, where CTest could only end this script and then wait on the
# output that wine still holds.
TEST_PROGRAM_SECONDS = 240
SEND_SECONDS = 60


class Line:
    """A pseudo-terminal. Its slave stays open, so that it lives between the
    opens of the programs that write to it."""

    def __init__(self, read, record=None):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self._record = open(record, "wb") if record else None
        self._received = bytearray()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True) if read else None
        if self._reader:
            self._reader.start()

    def _read(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return
                with self._lock:
                    self._received += chunk
                if self._record:
                    self._record.write(chunk)
                    self._record.flush()

    def take(self):
        """What arrived since the last take, once the line has been idle a while."""
        size, idle_since = -1, time.monotonic()
        while True:
            with self._lock:
                now = len(self._received)
            if now != size:
                size, idle_since = now, time.monotonic()
            elif time.monotonic() - idle_since > 0.3:
                break
            time.sleep(0.02)
        with self._lock:
            got = bytes(self._received)
            self._received.clear()
        return got

    def close(self):
        self._stop.set()
        if self._reader:
            self._reader.join()
        os.close(self.master)
        os.close(self.slave)
        if self._record:
            self._record.close()


class Ports:
    """COM2 and COM3 of the emulator's prefix, on pseudo-terminals while this lasts."""

    def __init__(self, emulator):
        prefix = subprocess.run([emulator, "--prefix"], check=True, capture_output=True,
                                text=True).stdout.strip()
        self.folder = os.path.join(prefix, "korvane-ports")
        os.makedirs(self.folder, exist_ok=True)
        self._lock = open(os.path.join(self.folder, "lock"), "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        # Not "com2.*": Windows opens every name of that form as the port itself.
        self.com2_received = os.path.join(self.folder, "received-on-com2")
        self.lines = {"com2": Line(read=True, record=self.com2_received),
                      "com3": Line(read=False)}
        for name, line in self.lines.items():
            self.lead(name, line.path)

    def lead(self, name, device):
        link = os.path.join(self.folder, name)
        self.cut(name)
        os.symlink(device, link)

    def cut(self, name):
        link = os.path.join(self.folder, name)
        if os.path.lexists(link):
            os.unlink(link)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for name, line in self.lines.items():
            self.cut(name)
            line.close()
        self._lock.close()


def run(argv, cwd):
    try:
        return subprocess.run(argv, cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=SEND_SECONDS)
    except subprocess.TimeoutExpired as expired:
        return subprocess.CompletedProcess(argv, -1, expired.stdout or b"",
                                           (expired.stderr or b"") + b" (ended: it hung)")


class Checks:
    """Says how each check came out as it is made, and how they all did.
    Only the case `only` is made, or every case when it is None."""

    def __init__(self, only=None):
        self.passed = 0
        self.failed = 0
        self._only = only

    def wanted(self, case):
        return self._only is None or self._only == case

    def __call__(self, name, good, detail):
        print(("ok      " if good else "FAILED  ") + name + ("" if good else ": " + detail))
        if good:
            self.passed += 1
        else:
            self.failed += 1

    def status(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        # A case that made no check was not one of this mode's.
        return 1 if self.failed or not self.passed else 0


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def check_same_send(check, name, runs, where):
    """Both programs' runs ("windows", "linux": the result and the bytes on
    the line) said ok! and put the same frame on `where`."""
    (windows, windows_frame), (linux, linux_frame) = runs["windows"], runs["linux"]
    check(name + ": both said ok!",
          windows.returncode == 0 and linux.returncode == 0 and
          windows.stdout.replace(b"\r\n", b"\n") == linux.stdout == b"ok!\n",
          "windows %d %r %r, linux %d %r %r"
          % (windows.returncode, windows.stdout, windows.stderr, linux.returncode,
             linux.stdout, linux.stderr))
    check(name + ": the same frame on " + where,
          windows_frame == linux_frame and len(linux_frame) > 0,
          "%d and %d bytes, first difference at %d"
          % (len(windows_frame), len(linux_frame), first_difference(windows_frame, linux_frame)))


def run_gtest(emulator, program, arguments):
    with Ports(emulator) as ports:
        env = dict(os.environ, KORVANE_COM2_RECEIVED="Z:" + ports.com2_received)
        listing = "--gtest_list_tests" in arguments
        # A list needs no display, and wine's own programs left on it would
        # say so when it ends.
        display = ["--display"] if os.environ.get("DISPLAY") and not listing else []
        argv = [emulator] + display + [program] + arguments
        try:
            if listing:
                # The program's lines end in CR LF, which CMake's reading of
                # the list (a CTest test of each case) takes as part of a name.
                listed = subprocess.run(argv, env=env, stdout=subprocess.PIPE,
                                        timeout=TEST_PROGRAM_SECONDS)
                sys.stdout.buffer.write(listed.stdout.replace(b"\r\n", b"\n"))
                return listed.returncode
            return subprocess.run(argv, env=env, timeout=TEST_PROGRAM_SECONDS).returncode
        except subprocess.TimeoutExpired:
            print("%s hung and was ended after %d s" % (program, TEST_PROGRAM_SECONDS))
            return 1


def compare_send(emulator, windows_bin, linux_bin, only):
    check = Checks(only)

    fonts = [open(os.path.join(folder, "hg16d.dat"), "rb").read()
             for folder in (windows_bin, linux_bin)]
    if check.wanted("font"):
        check("both builds made the same font", fonts[0] == fonts[1],
              "%d and %d bytes, first difference at %d"
              % (len(fonts[0]), len(fonts[1]), first_difference(*fonts)))

    # GB2312 bytes, A1A4 the middle dot as code page 936 has it.
    file_bytes = "欢迎光临\r\nKorvane ".encode("gb2312") + b"\xa1\xa4"
    with Ports(emulator) as ports, tempfile.TemporaryDirectory() as work:
        linux_line = Line(read=True)
        try:
            for number, (case, name, args) in enumerate(SEND_CASES):
                if not check.wanted(case):
                    continue

                def send(side, program, ports_args, line, font):
                    folder = os.path.join(work, "%s-%d" % (side, number))
                    os.makedirs(os.path.join(folder, "消息"))
                    with open(os.path.join(folder, "hg16d.dat"), "wb") as f:
                        f.write(font)
                    with open(os.path.join(folder, "消息", "留言.txt"), "wb") as f:
                        f.write(file_bytes)
                    # The Windows program on its default ports: COM2, else COM1.
                    result = run(program + ports_args + args, folder)
                    return side, (result, line.take())

                # Both at once, each on a line of its own: the longest frame
                # takes half a minute at the line's pace.
                with concurrent.futures.ThreadPoolExecutor(2) as sides:
                    sent = [sides.submit(send, *side) for side in (
                        ("windows", [emulator, os.path.join(windows_bin, "korvane-send.exe")],
                         [], ports.lines["com2"], fonts[0]),
                        ("linux", [os.path.join(linux_bin, "korvane-send")],
                         ["--com1", MISSING_DEVICE, "--com2", linux_line.path], linux_line,
                         fonts[1]))]
                    runs = dict(side.result() for side in sent)
                check_same_send(check, name, runs, "the line")

            if check.wanted("ports"):
                # Without COM2 the Windows program tries COM1, and says why neither opened.
                ports.cut("com2")
                folder = os.path.join(work, "no-com2")
                os.makedirs(folder)
                shutil.copy(os.path.join(windows_bin, "hg16d.dat"), folder)
                result = run([emulator, os.path.join(windows_bin, "korvane-send.exe"), "--text", "A"],
                             folder)
                message = result.stderr.decode("utf-8", "replace")
                check("without a board the default ports COM2 and COM1 are both named",
                      result.returncode == 1 and "COM1：" in message and "COM2：" in message,
                      "status %d, %r" % (result.returncode, message))

                # korvane.ini in the current folder names the ports (COM5 and COM6
                # lead nowhere): those are tried, not COM2's board.
                ports.lead("com2", ports.lines["com2"].path)
                with open(os.path.join(folder, "korvane.ini"), "wb") as f:
                    f.write(b"[Ports]\r\nCom1=COM6\r\nCom2=COM5\r\n")
                result = run([emulator, os.path.join(windows_bin, "korvane-send.exe"), "--text", "A"],
                             folder)
                message = result.stderr.decode("utf-8", "replace")
                check("korvane.ini names the ports",
                      result.returncode == 1 and "COM6：" in message and "COM5：" in message and
                      not ports.lines["com2"].take(),
                      "status %d, %r" % (result.returncode, message))
        finally:
            linux_line.close()
    return check.status()


# What korvane-send.exe and the Linux korvane-send are both given; the case
# names pick one alone.
SEND_CASES = [
    ("letter", "one letter", ["--text", "A"]),
    ("chinese", "Chinese and a line break typed as \\n", ["--text", "欢迎\\nKorvane ·"]),
    ("long", "more than the line holds at once", ["--text", "显示屏" * 300]),
    ("file", "a file in a folder with a Chinese name", ["消息/留言.txt"]),
]


class Board:
    """The Linux korvane-board on a pseudo-terminal of its own, at the board's
    own gap, by default faster than the line, or at `baud`; every byte it
    gets is in its dump."""

    def __init__(self, linux_bin, folder, frames, baud=38400):
        self.link = os.path.join(folder, "board-tty")
        self.dump = os.path.join(folder, "board.dump")
        self._out = os.path.join(folder, "board.out")
        for path in (self.link, self.dump):
            if os.path.lexists(path):
                os.unlink(path)
        with open(self._out, "wb") as out:
            self._process = subprocess.Popen(
                [os.path.join(linux_bin, "korvane-board"), "--link", self.link, "--baud", str(baud),
                 "--frames", str(frames), "--quiet", "--dump", self.dump],
                stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.islink(self.link) and time.monotonic() < deadline:
            time.sleep(0.01)

    def slave(self):
        return os.path.realpath(self.link)

    def wait_for_bytes(self):
        deadline = time.monotonic() + SEND_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(self.dump) and os.path.getsize(self.dump) > 0:
                return
            time.sleep(0.005)

    def received(self):
        return os.path.getsize(self.dump) if os.path.exists(self.dump) else 0

    def end(self):
        """What the board said, once it has seen its frames (or been ended)."""
        try:
            self._process.wait(timeout=SEND_SECONDS)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        with open(self._out, "rb") as out:
            return out.read().decode("utf-8", "replace")


def check_line(emulator, windows_bin, linux_bin, only):
    check = Checks(only)

    send = [emulator, os.path.join(windows_bin, "korvane-send.exe"), "--quiet", "--text"]
    # 26 blocks, 6.9 s on the line, which the sender keeps to under wine: still
    # being written seconds after the board has its first bytes.
    long_text = "A" * 400
    long_frame = 4 + 256 * 26
    with Ports(emulator) as ports, tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(windows_bin, "hg16d.dat"), work)

        def start_first(board):
            ports.lead("com2", board.slave())
            first = subprocess.Popen(send + [long_text], cwd=work, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            board.wait_for_bytes()
            return first

        def finish(process):
            try:
                out, err = process.communicate(timeout=SEND_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                out, err = process.communicate()
            return process.returncode, out, err

        # Stopped or killed in mid-frame, the next sender started as soon as
        # it has ended: its frame reaches the board whole and apart.
        for name in ("SIGTERM", "SIGINT", "SIGKILL"):
            if not check.wanted(name.lower()):
                continue
            board = Board(linux_bin, work, frames=2)
            first = start_first(board)
            first.send_signal(getattr(signal, name))
            first_status, first_out, _ = finish(first)
            second = run(send + ["Hi"], work)
            said = board.end()
            check("after one stopped with %s, the next frame is good" % name,
                  first_out == b"" and second.returncode == 0 and
                  second.stdout.replace(b"\r\n", b"\n") == b"ok!\n" and
                  "第1帧：不完整" in said and "第2帧：完好，260字节" in said,
                  "first %d %r, second %d %r %r, board %r"
                  % (first_status, first_out, second.returncode, second.stdout, second.stderr,
                     said))

        # Two at once: the second is refused before it touches the line.
        if check.wanted("busy"):
            board = Board(linux_bin, work, frames=1)
            first = start_first(board)
            second = run(send + ["Hi"], work)
            first_status, first_out, first_err = finish(first)
            said = board.end()
            message = second.stderr.decode("utf-8", "replace")
            check("a second program on COM2 in use is told it is busy",
                  second.returncode == 1 and second.stdout == b"" and
                  "COM2：正被另一个程序使用" in message and
                  first_status == 0 and first_out.replace(b"\r\n", b"\n") == b"ok!\n" and
                  "第1帧：完好，%d字节" % long_frame in said and
                  os.path.getsize(board.dump) == long_frame,
                  "second %d %r, first %d %r %r, board %r"
                  % (second.returncode, message, first_status, first_out, first_err, said))

        # A board at the line's own pace, behind a pseudo-terminal that takes
        # some 20 KB and tells wine it holds nothing: "ok!" comes once the
        # board has nearly the whole frame, and a stop says how many bytes at
        # most reached it within about 1 KB of what it got.
        def start_at_pace(text):
            board = Board(linux_bin, work, frames=1, baud=9600)
            ports.lead("com2", board.slave())
            return board, subprocess.Popen(send + [text], cwd=work, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        if check.wanted("pace"):
            frame = 4 + 256 * 8  # 2.1 s on the line
            board, sender = start_at_pace("A" * 112)
            first_line = b""
            if select.select([sender.stdout], [], [], SEND_SECONDS)[0]:
                first_line = sender.stdout.readline()
            had = board.received()
            status, out, err = finish(sender)
            said = board.end()
            check("ok! comes once the board has nearly the whole frame",
                  first_line.strip() == b"ok!" and status == 0 and frame - 1024 <= had and
                  "第1帧：完好，%d字节" % frame in said,
                  "%r at %d of %d bytes, status %d %r, board %r"
                  % (first_line, had, frame, status, err, said))

        if check.wanted("stop"):
            frame = 4 + 256 * 20  # 5.3 s on the line
            board, sender = start_at_pace("A" * 304)
            board.wait_for_bytes()
            time.sleep(1.5)
            sender.send_signal(signal.SIGINT)
            status, out, err = finish(sender)
            said = board.end()
            got = board.received()
            message = err.decode("utf-8", "replace")
            bound = re.search(r"最多收到(\d+)/(\d+)字节", message)
            check("a stop's bound is within 1 KB of what the board got",
                  bound is not None and int(bound.group(2)) == frame and
                  got <= int(bound.group(1)) <= got + 1024 and got < frame - 1024 and
                  "第1帧：不完整" in said,
                  "status %d %r, the board got %d bytes, %r" % (status, message, got, said))
    return check.status()


NETWORK_SCHEMES = ("tcp", "rfc2217")
# A board image is full of 0xFF (every LED of a block lit): each must
# arrive once, though the Telnet stream carries it twice.
NETWORK_CASES = [
    ("chinese", "Chinese and Latin", ["--text", "欢迎光临 Korvane"]),
    ("lit", "mostly lit LEDs", ["--text", "■" * 200]),
]

CASES = {
    "send": ["font"] + [case for case, _, _ in SEND_CASES] + ["ports"],
    "line": ["sigterm", "sigint", "sigkill", "busy", "pace", "stop"],
    "network": [scheme + "-" + case for scheme in NETWORK_SCHEMES
                for case, _, _ in NETWORK_CASES],
}


class Ser2net:
    """ser2net serving `device` on a free port of 127.0.0.1 over `scheme`
    (tcp or rfc2217), as setup.sh's korvane_ser2net_start starts it."""

    def __init__(self, device, scheme):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        accepter = "tcp" if scheme == "tcp" else "telnet(rfc2217),tcp"
        config = ("connection: &board#  accepter: %s,127.0.0.1,%d#"
                  "  connector: serialdev,%s,9600n81,local" % (accepter, port, device))
        self.name = "%s:127.0.0.1:%d" % (scheme, port)
        self._process = subprocess.Popen(["ser2net", "-n", "-d", "-u", "-Y", config],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wanted = ":%04X" % port
        for _ in range(200):
            with open("/proc/net/tcp") as table:
                if any(fields[1].endswith(wanted) and fields[3] == "0A"
                       for fields in (line.split() for line in table) if len(fields) > 3):
                    return
            time.sleep(0.025)

    def close(self):
        self._process.terminate()
        self._process.wait()


def check_network(emulator, windows_bin, linux_bin, only):
    check = Checks(only)
    with tempfile.TemporaryDirectory() as work:
        for scheme in NETWORK_SCHEMES:
            for number, (case, name, args) in enumerate(NETWORK_CASES):
                if not check.wanted(scheme + "-" + case):
                    continue
                name = scheme + ", " + name
                served, local = Line(read=True), Line(read=True)
                server = Ser2net(served.path, scheme)
                try:
                    runs = {}
                    for side, program, com2, line in (
                            ("windows", [emulator, os.path.join(windows_bin, "korvane-send.exe")],
                             server.name, served),
                            ("linux", [os.path.join(linux_bin, "korvane-send")], local.path,
                             local)):
                        folder = os.path.join(work, "%s-%s-%d" % (side, scheme, number))
                        os.makedirs(folder)
                        shutil.copy(os.path.join(windows_bin if side == "windows" else linux_bin,
                                                 "hg16d.dat"), folder)
                        result = run(program + ["--com1", "COM9" if side == "windows"
                                                else MISSING_DEVICE, "--com2", com2] + args,
                                     folder)
                        runs[side] = (result, line.take())
                finally:
                    server.close()
                    served.close()
                    local.close()
                check_same_send(check, name, runs, "the server's line")
    return check.status()


def main(argv):
    if len(argv) == 3 and argv[1] == "--cases" and argv[2] in CASES:
        print("\n".join(CASES[argv[2]]))
        return 0
    if len(argv) >= 4 and argv[2] == "gtest":
        return run_gtest(argv[1], argv[3], argv[4:])
    checks = {"send": compare_send, "line": check_line, "network": check_network}
    if len(argv) in (5, 6) and argv[2] in checks and (len(argv) == 5 or argv[5] in CASES[argv[2]]):
        return checks[argv[2]](argv[1], argv[3], argv[4], argv[5] if len(argv) == 6 else None)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
