#!/usr/bin/env python3
"""The Qt console window read back as its user's assistive tools read it.

Runs the real `korvane` with COM2 on a pseudo-terminal that nobody reads at
first, so that a long frame waits on the line, and works the window through
the accessibility tree (AT-SPI), as a screen reader would: it presses Send,
then Exit during the Send and answers No, then lets the line be read, and
checks what each control says and whether it takes input before, during and
after the Send, and that the line got the whole frame.

Run inside `dbus-run-session` on an X display, with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1:  window_atspi_test.py BIN_DIR
"""
import os
import re
import pty
import threading
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

# A box's buttons by what they say, in English or in Qt's Chinese, their
# keyboard marks aside.
NO_BUTTONS = {"No", "否"}
OK_BUTTONS = {"OK", "确定"}


def plain(name):
    return re.sub(r"\(\w\)$", "", (name or "").replace("&", "")).strip()


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            found = condition()
        except Exception:  # the tree moves under us while a box opens or closes
            found = None
        if found:
            return found
        time.sleep(0.05)
    raise Failure("gave up waiting for " + what)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def by_role(node, role, name=None):
    for child in descendants(node):
        if child.getRole() == role and (name is None or child.name == name):
            return child
    return None


def has(node, state):
    return node.getState().contains(state)


def give_focus(title):
    subprocess.run(["xdotool", "search", "--name", "^%s$" % title, "windowfocus", "--sync"],
                   check=False, timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Click"):
            action.doAction(i)
            return
    action.doAction(0)


def toggle(button):
    """An assistive tool's Toggle, which checks a radio button without a click."""
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == "toggle":
            action.doAction(i)
            return
    raise Failure("no Toggle action on " + button.name)


def edit_text(edit):
    return edit.queryText().getText(0, -1)


def press_keys(title, node, keys):
    """`keys` (xdotool's names) pressed into `node` of the window `title`."""
    give_focus(title)
    node.queryComponent().grabFocus()
    wait_for("the focus on " + (node.name or "the edit box"), lambda: has(node, pyatspi.STATE_FOCUSED))
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=False, timeout=10)


def count_role(node, role):
    """How many of `node`'s descendants have `role`, not counting within them."""
    count = 0
    for child in node:
        if child is None:
            continue
        count += 1 if child.getRole() == role else count_role(child, role)
    return count


def group_max_rows():
    """The cap on a port name's rows, as the core has it for both windows."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                          "core", "include", "core", "port_settings_box.h")
    with open(header, encoding="utf-8") as f:
        return int(re.search(r"PORT_GROUP_MAX_ROWS = (\d+);", f.read()).group(1))


def status_line(window):
    """The status line: the label after the progress bar."""
    found_bar = False
    for child in descendants(window):
        if child.getRole() == pyatspi.ROLE_PROGRESS_BAR:
            found_bar = True
        elif found_bar and child.getRole() == pyatspi.ROLE_LABEL:
            return child.name
    raise Failure("no status line after the progress bar")


def click(node):
    """A mouse click in the middle of `node`: a radio button's accessible
    action only toggles it, which is no operator's click."""
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(ext.x + ext.width // 2),
                    str(ext.y + ext.height // 2), "click", "1"],
                   check=False, timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def port_state(window):
    """The port's state under the radio buttons: 已打开, or 未打开 and why."""
    for child in descendants(window):
        if child.getRole() == pyatspi.ROLE_LABEL and (child.name or "").startswith(("已打开", "未打开")):
            return child.name
    return None


def box_with(app, text):
    """A message box of `app` that says `text`, with its buttons."""
    for child in app:
        if child is None or child.name == "Led Display Board":
            continue
        if any(text in (d.name or "") for d in descendants(child) if d.getRole() == pyatspi.ROLE_LABEL):
            return child
    return None


def button_named(box, names):
    for child in descendants(box):
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and plain(child.name) in names:
            return child
    raise Failure("no button among %s in the box" % sorted(names))


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="korvane-atspi-")
    window = None
    checks = []

    def check(ok, what):
        checks.append((bool(ok), what))
        print(("ok   " if ok else "FAIL ") + what, flush=True)

    try:
        shutil.copy(os.path.join(bin_dir, "hg16d.dat"), work)
        # 60 blocks, 15364 bytes: far more than the pseudo-terminal holds, and
        # 16 s at the line's pace, well beyond what the checks during the Send take.
        text = b"LED " * 236
        blocks = len(text) // 16 + 1
        frame_size = 4 + 256 * blocks
        with open(os.path.join(work, "leddata.txt"), "wb") as f:
            f.write(text)
        master, slave = pty.openpty()
        os.symlink(os.ttyname(slave), os.path.join(work, "board-tty"))
        received = bytearray()

        def read_line():
            while len(received) < frame_size:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                received.extend(chunk)

        reader = threading.Thread(target=read_line, daemon=True)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("QT_QPA_PLATFORM", None)
        window = subprocess.Popen(
            [os.path.join(bin_dir, "korvane"), "--com1", "no-com1", "--com2", "board-tty"],
            cwd=work, env=env)
        app = wait_for("korvane in the accessibility tree", lambda: application("korvane"))
        dialog = wait_for("the window", lambda: by_role(app, pyatspi.ROLE_DIALOG, "Led Display Board"))
        buttons = {name: wait_for(name, lambda name=name: by_role(dialog, pyatspi.ROLE_PUSH_BUTTON, name))
                   for name in ("Exit", "Send", "Stop", "Clear", "Save", "Display")}
        radios = {name: by_role(dialog, pyatspi.ROLE_RADIO_BUTTON, name) for name in ("Com1", "Com2")}
        edit = by_role(dialog, pyatspi.ROLE_TEXT)
        idle_only = [buttons[n] for n in ("Send", "Clear", "Save", "Display")] + list(radios.values())

        check(has(radios["Com2"], pyatspi.STATE_CHECKED), "Com2, the port opened, is checked")
        check(port_state(dialog) == "已打开", "the port's state says it is open: %s" % port_state(dialog))
        check(has(buttons["Exit"], pyatspi.STATE_FOCUSED), "the focus starts on Exit")
        check(status_line(dialog) == "", "the status line is empty before a Send")

        # What the English captions mean, as a screen reader reads it.
        descriptions = {name: node.description for name, node in list(buttons.items()) + list(radios.items())}
        check(all(d.startswith(name + "：") for name, d in descriptions.items()),
              "each button's description tells in Chinese what it does: %s" % descriptions)
        check(descriptions["Display"] == "Display：重新读入已保存的信息（放弃当前修改）",
              "Display's description says it reloads: " + descriptions["Display"])
        check(descriptions["Com2"].endswith("（Alt+2）") and descriptions["Com1"].endswith("（Alt+1）"),
              "the radio buttons' descriptions name their keys")
        check(by_role(dialog, pyatspi.ROLE_PUSH_BUTTON, "串口设置…").description.endswith("（Alt+P）"),
              "the port settings link's description names its key")

        # A Toggle does what a click does: Com1, which leads nowhere, says so;
        # Com2 then opens the board's line again, which the Send below uses.
        toggle(radios["Com1"])
        refused = wait_for("Com1's message", lambda: box_with(app, "串行口1打不开!!!"))
        press(button_named(refused, OK_BUTTONS))
        wait_for("Com1's message to close", lambda: box_with(app, "串行口1打不开!!!") is None)
        check(has(radios["Com1"], pyatspi.STATE_CHECKED), "Toggle on Com1 checks it and tries COM1")
        toggle(radios["Com2"])
        wait_for("Com2 checked", lambda: has(radios["Com2"], pyatspi.STATE_CHECKED))
        check(True, "Toggle on Com2 checks it")

        press(buttons["Send"])
        wait_for("the Send to begin", lambda: not has(buttons["Send"], pyatspi.STATE_SENSITIVE))
        wait_for("the progress", lambda: status_line(dialog).startswith("正在发送："))
        check(all(not has(c, pyatspi.STATE_SENSITIVE) for c in idle_only),
              "during the Send, Send, Clear, Save, Display, Com1 and Com2 take no input")
        check(has(buttons["Stop"], pyatspi.STATE_SENSITIVE) and has(buttons["Exit"], pyatspi.STATE_SENSITIVE)
              and has(edit, pyatspi.STATE_SENSITIVE), "Stop, Exit and the edit box stay usable")

        press(buttons["Exit"])
        question = wait_for("the exit question", lambda: box_with(app, "是否确定退出系统？"))
        press(button_named(question, NO_BUTTONS))
        wait_for("the question to close", lambda: box_with(app, "是否确定退出系统？") is None)
        check(not has(buttons["Send"], pyatspi.STATE_SENSITIVE), "Exit answered No: the Send goes on")
        reader.start()  # the board reads the line from now on

        ok = wait_for("the outcome", lambda: box_with(app, "ok!"), timeout=60)
        check(not status_line(dialog).startswith("正在发送"), "while the outcome is shown the line is no longer the progress")
        press(button_named(ok, OK_BUTTONS))
        wait_for("the outcome box to close", lambda: box_with(app, "ok!") is None)
        # A bare X server has no window manager to give the window the input
        # focus back once the box is gone, as a desktop does.
        give_focus("Led Display Board")
        wait_for("the focus back", lambda: has(edit, pyatspi.STATE_FOCUSED))
        status = status_line(dialog)
        check(status.startswith("已发送："), "after the Send the line tells how it ended: " + status)
        check(all(has(c, pyatspi.STATE_SENSITIVE) for c in idle_only), "after the Send every control takes input")
        check(has(edit, pyatspi.STATE_FOCUSED), "the focus is in the edit box, where the next message is typed")
        check(has(buttons["Exit"], pyatspi.STATE_IS_DEFAULT) and not has(buttons["Send"], pyatspi.STATE_IS_DEFAULT),
              "Exit is the default button again, not Send")

        edit.queryEditableText().insertText(0, "A", 1)
        wait_for("the status to clear", lambda: status_line(dialog) == "")
        check(True, "an edit clears the status line")

        # The line got the frame whole: Exit answered No did not touch it.
        reader.join(10)
        check(len(received) == frame_size and received[:4] == bytes([1, (blocks - 1) % 256, len(text) % 16, 13]),
              "the line got the whole frame, %d of %d bytes" % (len(received), frame_size))

        # The port settings box: rows added under Com1 up to the cap the core
        # sets for both windows, the add button then insensitive.
        cap = group_max_rows()
        press(by_role(dialog, pyatspi.ROLE_PUSH_BUTTON, "串口设置…"))
        box = wait_for("the port settings box", lambda: by_role(app, pyatspi.ROLE_DIALOG, "串口设置"))
        add = by_role(box, pyatspi.ROLE_PUSH_BUTTON, "添加线路")  # Com1's, the first

        def rows():  # Com1's and Com2's
            return count_role(box, pyatspi.ROLE_COMBO_BOX)

        for _ in range(2 * cap):
            if not has(add, pyatspi.STATE_SENSITIVE):
                break
            before = rows()
            press(add)
            wait_for("a row added", lambda before=before: rows() > before)
        check(rows() - 1 == cap and not has(add, pyatspi.STATE_SENSITIVE),
              "the port settings box takes %d rows under a name, no more: %d" % (cap, rows() - 1))
        press(button_named(box, {"Cancel", "取消"}))
        wait_for("the port settings box to close",
                 lambda: by_role(app, pyatspi.ROLE_DIALOG, "串口设置") is None)

        # Ctrl+Z in the edit box brings back what Display and Clear replaced.
        typed = edit_text(edit)
        check(typed == "A" + text.decode(), "the edit box holds the typing before Display")
        for name, replaced in (("Display", text.decode()), ("Clear", "")):
            press(buttons[name])
            wait_for(name + " to replace the text", lambda replaced=replaced: edit_text(edit) == replaced)
            press_keys("Led Display Board", edit, "ctrl+z")
            wait_for("Ctrl+Z after " + name, lambda: edit_text(edit) == typed)
            check(True, "Ctrl+Z after %s brings the text back" % name)

        # Com1 does not open: once its message is closed, the state says why.
        give_focus("Led Display Board")
        click(radios["Com1"])
        refused = wait_for("Com1's message", lambda: box_with(app, "串行口1打不开!!!"))
        press(button_named(refused, OK_BUTTONS))
        wait_for("Com1's message to close", lambda: box_with(app, "串行口1打不开!!!") is None)
        state = wait_for("the state", lambda: port_state(dialog))
        check(state.startswith("未打开：") and len(state) > len("未打开："),
              "a port that did not open is shown not open, with why: " + state)
        give_focus("Led Display Board")
        click(radios["Com2"])
        wait_for("Com2 open again", lambda: port_state(dialog) == "已打开")
        check(True, "Com2 opened again is shown open")

        window.terminate()
    except Failure as failure:
        checks.append((False, str(failure)))
        print("FAIL " + str(failure), flush=True)
    finally:
        for process in (window,):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if checks and all(ok for ok, _ in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
