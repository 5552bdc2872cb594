"""Nothing a caller types reaches the sysop's powers, under every way a BBS
starts the door: the caller on a socket on standard input and output, on a
pty the BBS relays (with the caller's socket left open and named in
DOOR32.SYS, as some BBSes do), on that socket named with QUILL_LINE beside the
relayed pty, on a handed-over socket, or on a local TCP port. And the sysop's
own terminal, when the sysop names it with QUILL_CONSOLE=stdio, still has
every key."""

import fcntl
import os
import pty
import select
import socket
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

import door_harness as h
from door_case import DoorCase
from test_bbs_setups import PtyLine, _take_the_pty_as_controlling_terminal
from test_watch import listing, wait_until

# What a caller's terminal sends for the PC keys that are the sysop's on the
# local keyboard (xterm's and the VT220's forms).
SYSOP_KEY_BYTES = [
    b"\x1b[15~",  # F5: the shell
    b"\x1b[21~",  # F10: chat
    b"\x1b[19~",  # F8: twit
    b"\x1b[A", b"\x1b[A", b"\x1b[A", b"\x1bOA",  # Up: five more minutes each
    b"\x1b[19;3~", b"\x1b[18;3~",  # Alt-F8, Alt-F7
    b"\x1b[F", b"\x1b[4~", b"\x1b[6~", b"\x1b[H", b"\x1b[1~",  # End, PgDn, Home
    b"\x1b[1;3P", b"\x1b[1;3Q", b"\x1b[1;3R",  # Alt-F1 to F3
    b"\x1bOP", b"\x1b[11~",  # F1
]

# Only the local console's status line shows these.
STATUS_LINE_MARKS = (b"[End]=Keys", b"v.D1")


def pty_pair():
    """An 80 x 25 pty without the line discipline's echo, so that whatever
    comes back on it was written by the door."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    tty.setraw(slave)
    return master, slave


class Channel:
    """One way bytes reach the door from the caller's side, and what the door
    wrote there."""

    def __init__(self, name, conn):
        self.name = name
        self.conn = conn
        self.received = b""

    def send(self, data):
        self.conn.sendall(data)

    def drain(self):
        while True:
            try:
                ready, _, _ = select.select([self.conn], [], [], 0)
                if not ready:
                    return
                data = self.conn.recv(65536)
            except OSError:
                return
            if not data:
                return
            self.received += data


class LaunchedDoor(h.Door):
    """The door started as one launch style starts it. self.sock is the
    caller's line; self.others the further channels on the caller's side
    (a pty the BBS relays to the caller, a socket it left open)."""

    def __init__(self, bbs, style, env=None, drop_file=True):
        self.bbs = bbs
        self.others = []
        run_env = dict(os.environ)
        run_env.pop("QUILL_LINE", None)
        run_env.pop("QUILL_CONSOLE", None)
        run_env.update(h.SANITIZER_ENV)
        run_env["QUILL_RUN_DIR"] = bbs.run_dir
        run_env["TERM"] = "xterm"
        run_env.update(env or {})
        self.errfile = tempfile.TemporaryFile()
        stdin = stdout = stderr = None
        pass_fds = ()
        preexec = None
        closers = []
        line = None
        listener = None

        if style == "relayed pty, DOOR32.SYS alone":
            bbs.remove_door_sys()
            style = "relayed pty"
        if style in ("relayed pty", "pty and named socket", "tcp beside a pty"):
            master, slave = pty_pair()
            stdin = stdout = stderr = slave
            preexec = _take_the_pty_as_controlling_terminal
            closers.append(lambda: os.close(slave))
            pty_channel = PtyLine(master)
        if style in ("relayed pty", "pty and named socket"):
            # The caller's socket, left open in the door and named in DOOR32.SYS.
            parent, child = socket.socketpair()
            pass_fds = (child.fileno(),)
            closers.append(child.close)
            if drop_file:
                bbs.write_door32_sys(comm=0, handle=child.fileno())
        if style == "stdio socket":
            parent, child = socket.socketpair()
            stdin = stdout = child
            stderr = self.errfile
            closers.append(child.close)
            line = parent
        elif style == "handed-over socket":
            parent, child = socket.socketpair()
            bbs.remove_door_sys()
            bbs.write_door32_sys(comm=2, handle=child.fileno())
            stdin = stdout = subprocess.DEVNULL
            stderr = self.errfile
            pass_fds = (child.fileno(),)
            closers.append(child.close)
            line = parent
        elif style == "relayed pty":
            line = pty_channel
            self.others.append(Channel("the socket left open", parent))
        elif style == "pty and named socket":
            run_env["QUILL_LINE"] = "fd:%d" % child.fileno()
            line = parent
            self.others.append(Channel("the relayed pty", pty_channel))
        elif style == "tcp beside a pty":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            run_env["QUILL_LINE"] = "tcp:127.0.0.1:%d" % listener.getsockname()[1]
            self.others.append(Channel("the relayed pty", pty_channel))

        self.proc = subprocess.Popen([h.QUILL, bbs.config_path], stdin=stdin, stdout=stdout,
                                     stderr=stderr, cwd=bbs.root, env=run_env,
                                     pass_fds=pass_fds, preexec_fn=preexec)
        for close in closers:
            close()
        if listener is not None:
            listener.settimeout(20)
            line, _ = listener.accept()
            listener.close()
        self.read_from(line)

    def sanitizer_report(self):
        text = (self.received + b"".join(c.received for c in self.others)).decode("latin-1")
        if self.stderr:
            text += self.stderr
        return text if any(mark in text for mark in h.SANITIZER_MARKS) else None

    def hang_up(self):
        for c in self.others:
            c.conn.close()
        if isinstance(self.sock, PtyLine):
            self.sock.close()
        else:
            h.Door.hang_up(self)


def shell_that_leaves_a_mark(bbs):
    """A COMSPEC that only creates a file: it exists once any shell ran."""
    mark = os.path.join(bbs.root, "a-shell-ran")
    script = os.path.join(bbs.root, "shell.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\ntouch '%s'\n" % mark)
    os.chmod(script, 0o755)
    return {"COMSPEC": script, "SHELL": script}, mark


class CallerSideKeys(DoorCase):
    """A table of launch styles, one runner: the caller presses every sysop
    key on every channel it has, at the first question of the form."""

    STYLES = ["stdio socket", "relayed pty", "relayed pty, DOOR32.SYS alone",
              "pty and named socket", "handed-over socket", "tcp beside a pty"]

    def run_style(self, style):
        bbs = self.bbs("ansi")
        env, mark = shell_that_leaves_a_mark(bbs)
        door = LaunchedDoor(bbs, style, env=env)
        self.addCleanup(door.kill)
        caller = h.Caller(door, "ansi")
        caller.at_kind_question()
        for key in SYSOP_KEY_BYTES:
            door.send(key)
            for other in door.others:
                other.send(key)
            time.sleep(0.02)
        door.settle()
        for other in door.others:
            other.drain()

        self.assertFalse(os.path.exists(mark), "a caller's key started the shell")
        for mark_text in STATUS_LINE_MARKS:
            self.assertNotIn(mark_text, door.received)
        self.assertNotIn(b"Hi, This Is", door.received, "a caller's key started a chat")
        self.assertNotIn(b"Returning You To The BBS", door.received)
        for other in door.others:
            # Nothing at all: that channel is nobody's, and may be the caller's.
            self.assertEqual(other.received, b"", "the door wrote to %s" % other.name)
        # With no sysop terminal the console is served to quill --watch, and
        # the caller's 60 minutes are as the drop file gave them (Up four
        # times would make them 80).
        nodes = wait_until(lambda: listing(bbs), what="the node served to quill --watch")
        self.assertEqual(nodes[1][0], "JOHN Q PUBLIC")
        self.assertIn(nodes[1][1], (59, 60), "the caller's keys changed the caller's time")

        door.hang_up()
        self.finish(door, 157)
        self.assertTrue(bbs.nothing_written())

    def test_no_caller_key_is_a_sysop_key_in_any_launch_style(self):
        for style in self.STYLES:
            with self.subTest(style=style):
                self.run_style(style)


class NamedSysopTerminal(DoorCase):
    def test_quill_console_stdio_gives_the_sysop_the_terminal_and_every_key(self):
        bbs = self.bbs("ansi")
        env, mark = shell_that_leaves_a_mark(bbs)
        env["QUILL_CONSOLE"] = "stdio"
        door = LaunchedDoor(bbs, "pty and named socket", env=env)
        self.addCleanup(door.kill)
        terminal = door.others[0]
        caller = h.Caller(door, "ansi")
        caller.at_kind_question()
        wait_until(lambda: terminal.drain() or b"v.D1" in terminal.received,
                   what="the status line on the sysop's terminal")
        self.assertEqual(listing(bbs), {}, "a door with a sysop terminal serves no watcher")
        terminal.send(b"\x1b[15~")  # F5
        wait_until(lambda: os.path.exists(mark), what="the sysop's shell")
        door.expect("I'm Back!")
        door.hang_up()
        self.finish(door, 157)

    def test_quill_console_stdio_without_a_terminal_leaves_the_console_to_a_watcher(self):
        bbs = self.bbs("ansi")
        door = LaunchedDoor(bbs, "handed-over socket", env={"QUILL_CONSOLE": "stdio"})
        self.addCleanup(door.kill)
        h.Caller(door, "ansi").at_kind_question()
        self.assertEqual(list(wait_until(lambda: listing(bbs), what="the node served")), [1])
        door.hang_up()
        self.finish(door, 157)
        self.assertIn("QUILL_CONSOLE=stdio is not taken: standard input and output are not a "
                      "terminal", door.stderr)

    def test_a_bad_quill_console_stops_the_door(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, env={"QUILL_CONSOLE": "yes"})
        self.finish(door, 1)
        self.assertIn("QUILL_CONSOLE=yes: expected none or stdio", door.stderr)
        self.assertTrue(bbs.nothing_written())


class NoDropFileQuestion(DoorCase):
    def test_the_local_mode_question_is_never_put_to_a_relayed_pty(self):
        """Without a drop file and no sysop terminal named, a Y typed on the
        pty opens no local run: the door says why and ends."""
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        env, mark = shell_that_leaves_a_mark(bbs)
        door = LaunchedDoor(bbs, "pty and named socket", env=env, drop_file=False)
        self.addCleanup(door.kill)
        terminal = door.others[0]
        terminal.send(b"Y")
        self.finish(door, 1)
        terminal.drain()
        self.assertNotIn(b"Open door in local mode?", terminal.received)
        self.assertFalse(os.path.exists(mark))


if __name__ == "__main__":
    unittest.main()
