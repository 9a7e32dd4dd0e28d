#!/usr/bin/env python3
"""The first starts from the desktop menu, as a new operator meets them.

Runs the real `korvane --menu`, laid out with its font as a package installs
it, with a HOME of its own and no XDG_DATA_HOME, no board yet (both ports on
paths that lead nowhere), and reads the window through the accessibility
tree (AT-SPI). A first start makes the work folder
~/.local/share/korvane with an empty leddata.txt and shows no not-found box;
a folder that holds a message is left byte for byte as it was, its message in
the edit box; whatever else stands in the file's place stays, and the load
says it found none. Exit, answered Yes, ends each run.

Run inside `dbus-run-session` on an X display:  menu_start_atspi_test.py BIN_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

from window_atspi_test import Failure, OK_BUTTONS, box_with, button_named, by_role, press, wait_for

YES_BUTTONS = {"Yes", "是"}
NOT_FOUND = "找不到文件leddata.txt"
NO_PORT = "串行口1,2均打不开!!!"
EXIT_QUESTION = "是否确定退出系统？"
# The sample of the zip, in GB2312, with the edit box's line breaks.
MESSAGE = "欢迎光临！\r\n今日营业时间 9:00-18:00。".encode("gb2312")

# name, what stands at leddata.txt before the start ("": nothing; "link": a
# link to nothing; bytes: a file of them), whether the folder is there.
CASES = [
    ("a fresh HOME", "", False),
    ("a folder made by an earlier start", "", True),
    ("a saved message", MESSAGE, True),
    ("an empty saved message", b"", True),
    ("a link to nothing", "link", True),
]


def installed(bin_dir, work):
    """The window and its font laid out as a package installs them, so that
    a work folder with no font of its own finds the installed one."""
    prefix = os.path.join(work, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(os.path.join(prefix, "share", "korvane"))
    shutil.copy(os.path.join(bin_dir, "korvane"), os.path.join(prefix, "bin"))
    shutil.copy(os.path.join(bin_dir, "hg16d.dat"), os.path.join(prefix, "share", "korvane"))
    return os.path.join(prefix, "bin", "korvane")


def one_start(program, work, name, before, folder_there, check):
    home = os.path.join(work, name.replace(" ", "-"))
    folder = os.path.join(home, ".local", "share", "korvane")
    message = os.path.join(folder, "leddata.txt")
    os.makedirs(folder if folder_there else home)
    if before == "link":
        os.symlink("gone", message)
    elif isinstance(before, bytes):
        with open(message, "wb") as f:
            f.write(before)
    stat_before = os.lstat(message) if os.path.lexists(message) else None

    env = dict(os.environ, HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    for key in ("QT_QPA_PLATFORM", "XDG_DATA_HOME"):
        env.pop(key, None)
    # Started from the home folder, as a desktop starts its menu's programs.
    window = subprocess.Popen(
        [program, "--menu", "--com1", os.path.join(work, "no-com1"),
         "--com2", os.path.join(work, "no-com2")], cwd=home, env=env)
    try:
        app = wait_for("korvane in the accessibility tree", lambda: application_of(window.pid))
        press(button_named(wait_for("the port message", lambda: box_with(app, NO_PORT)), OK_BUTTONS))
        dialog = wait_for("the window", lambda: by_role(app, pyatspi.ROLE_DIALOG, "Led Display Board"))
        if before == "link":
            box = wait_for("the not-found box", lambda: box_with(app, NOT_FOUND))
            check(True, name + ": the load says it found no message")
            press(button_named(box, OK_BUTTONS))
            wait_for("the not-found box to close", lambda: box_with(app, NOT_FOUND) is None)
        # The load runs as the window opens, before it takes any input: by
        # the time Exit's question is up, a not-found box would be too.
        press(wait_for("Exit", lambda: by_role(dialog, pyatspi.ROLE_PUSH_BUTTON, "Exit")))
        question = wait_for("the exit question", lambda: box_with(app, EXIT_QUESTION))
        if before != "link":
            unwanted = box_with(app, NOT_FOUND)
            check(unwanted is None, name + ": no not-found box")
            if unwanted is not None:  # its own run would outlast the window's
                press(button_named(unwanted, OK_BUTTONS))
        edit = by_role(dialog, pyatspi.ROLE_TEXT).queryText()
        shown = edit.getText(0, edit.characterCount)
        expected = before.decode("gb2312").replace("\r\n", "\n") if isinstance(before, bytes) else ""
        check(shown == expected, name + ": the edit box shows the saved message: %r" % shown)
        press(button_named(question, YES_BUTTONS))
        try:
            status = window.wait(20)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, name + ": Exit answered Yes ends the program")
    finally:
        if window.poll() is None:
            window.terminate()
            try:
                window.wait(5)
            except subprocess.TimeoutExpired:
                window.kill()

    if stat_before is None:
        check(os.path.isfile(message) and not os.path.islink(message)
              and os.path.getsize(message) == 0,
              name + ": the work folder got an empty leddata.txt")
    else:
        after = os.lstat(message)
        check((after.st_mode, after.st_size, after.st_mtime_ns, after.st_ino)
              == (stat_before.st_mode, stat_before.st_size, stat_before.st_mtime_ns,
                  stat_before.st_ino), name + ": leddata.txt is left as it was")
        if isinstance(before, bytes):
            with open(message, "rb") as f:
                check(f.read() == before, name + ": its bytes are the same")
    check(not os.path.lexists(os.path.join(folder, "gone")), name + ": nothing made beside it")


def application_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="korvane-menu-")
    checks = []

    def check(ok, what):
        checks.append((bool(ok), what))
        print(("ok   " if ok else "FAIL ") + what, flush=True)

    try:
        program = installed(bin_dir, work)
        for name, before, folder_there in CASES:
            try:
                one_start(program, work, name, before, folder_there, check)
            except Failure as failure:
                check(False, name + ": " + str(failure))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if checks and all(ok for ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
