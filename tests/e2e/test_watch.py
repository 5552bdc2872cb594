"""The sysop's console of a door on standard input and output, watched with
`quill --watch` in a real terminal (a private tmux server, 80 x 25): what it
shows, the sysop keys through it, who may watch, the run directory, and that
a watcher never costs the caller anything."""

import ctypes
import glob
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

import pyte

import door_harness as h
from door_case import DoorCase
from test_bbs_setups import decline_on_a_pty
from terminal import BbsScreen

NOBODY = 65534
HAVE_TMUX = shutil.which("tmux") is not None

# A watcher's messages (src/host/watch/watch_messages.h): type, length, payload.
ATTACH = b"A\x00\x01\x01"
LIST = b"L\x00\x01\x01"


def watch_env(bbs, **more):
    env = dict(os.environ)
    env.update(h.SANITIZER_ENV)
    env["QUILL_RUN_DIR"] = bbs.run_dir
    env.update(more)
    return env


def listing(bbs, env=None):
    """quill --watch: {node: (name, minutes)}."""
    return {node: (name, minutes) for node, name, minutes, _ in listed(bbs, env)}


def listed(bbs, env=None, args=()):
    """quill --watch [args]: [(node, name, minutes, BBS directory)]."""
    r = subprocess.run([h.QUILL, "--watch", *args], env=env or watch_env(bbs),
                       capture_output=True, text=True, timeout=20)
    assert r.returncode == 0, (r.returncode, r.stderr)
    return [listing_line(line) for line in r.stdout.splitlines()]


def listing_line(line):
    m = re.fullmatch(r"\s*(\d+)  (.*?)\s+(-?\d+) min  (.*)", line)
    assert m, "a listing line reads node, name, minutes, BBS directory: %r" % line
    return int(m.group(1)), m.group(2), int(m.group(3)), m.group(4)


def wait_until(predicate, timeout=10, what="the condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def caller_screen(door):
    """The caller's ANSI screen, rows as text."""
    screen = BbsScreen(80, 25)
    pyte.Stream(screen).feed(door.received.decode("cp437"))
    return [line.rstrip() for line in screen.display]


class Watcher:
    """`quill --watch NODE` in a pane of a private tmux server. The pane's
    program says how the watcher ended and then stays for the capture."""

    def __init__(self, case, bbs, node=1, extra_env=None, args=""):
        self.sock = tempfile.mktemp(prefix="quill-watch-tmux-")
        env = {"QUILL_RUN_DIR": bbs.run_dir, "SHELL": "/bin/sh", "PS1": "WATCH$ ", "ENV": "",
               "TERM": "screen", **h.SANITIZER_ENV, **(extra_env or {})}
        assigns = " ".join("%s='%s'" % item for item in env.items())
        self.tmux("new-session", "-d", "-x", "80", "-y", "25",
                  "env %s %s --watch %d %s; echo \"[watcher ended $?]\"; sleep 600"
                  % (assigns, h.QUILL, node, args))
        case.addCleanup(self.close)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-S", self.sock, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=20).stdout

    def rows(self, escapes=False):
        """The pane's rows; with escapes, as tmux's SGR sequences colour them."""
        out = self.tmux("capture-pane", "-p", *(["-e"] if escapes else []))
        return [line.rstrip() for line in out.split("\n")[:25]]

    def text(self):
        return "\n".join(self.rows())

    def wait_for(self, text, row=None, timeout=10):
        def seen():
            rows = self.rows()
            where = rows if row is None else rows[row - 1:row]
            return any(text in r for r in where)
        try:
            wait_until(seen, timeout, repr(text))
        except AssertionError:
            raise AssertionError("the watcher never showed %r; it shows:\n%s" % (text, self.text()))

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def send_bytes(self, data):
        """Bytes into the pane as a terminal would send them."""
        self.tmux("send-keys", "-H", *("%02x" % b for b in data))

    def pid(self):
        """The watcher process (the pane's shell's child)."""
        shell = int(self.tmux("display", "-p", "#{pane_pid}").strip())
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            for pid in f.read().split():
                with open("/proc/%s/cmdline" % pid, "rb") as c:
                    if b"--watch" in c.read().split(b"\0"):
                        return int(pid)
        raise AssertionError("no watcher process under the pane")

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)
        try:
            os.unlink(self.sock)
        except OSError:
            pass


def bbs_key(directory):
    """Eight hex digits of the 32-bit FNV-1a hash of the resolved directory."""
    value = 2166136261
    for byte in os.fsencode(os.path.realpath(directory)):
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return "%08x" % value


def socket_in(run_dir, bbs, node=1):
    """Where node's door of bbs serves: node<N>-<key>.sock, keyed by the BBS
    directory."""
    return os.path.join(run_dir, "node%d-%s.sock" % (node, bbs_key(bbs.dir)))


def served(bbs, node=1):
    return socket_in(bbs.run_dir, bbs, node)


class WatchedDoor:
    """A door on standard input and output serving its console, for a
    DoorCase."""

    def serving_door(self, mode="ansi", **door_sys):
        bbs = self.bbs(mode, door_sys=door_sys or None)
        door = self.door(bbs)
        door.expect(h.QUESTIONS[mode]["welcome_file_end"])
        wait_until(lambda: os.path.exists(served(bbs)), what="the node's socket")
        return bbs, door

    def attached(self):
        """A serving door and a watcher showing its status line."""
        bbs, door = self.serving_door()
        w = Watcher(self, bbs)
        w.wait_for("QUILL v.D1", row=24)
        return bbs, door, w


@unittest.skipUnless(HAVE_TMUX, "tmux is not installed")
class WatchConsole(WatchedDoor, DoorCase):
    def test_the_watcher_shows_the_console_and_takes_the_status_and_time_keys(self):
        bbs, door = self.serving_door()
        self.assertEqual(listing(bbs), {1: ("JOHN Q PUBLIC", 60)})

        w = Watcher(self, bbs)
        w.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        w.wait_for("[End]=Keys", row=25)
        # The status line in the PC's black on light grey.
        self.assertTrue(w.rows(escapes=True)[23].startswith("\x1b[30m\x1b[47m 1 (14400)"),
                        repr(w.rows(escapes=True)[23]))
        # Rows 1 to 23 are what the caller's terminal shows.
        wait_until(lambda: w.rows()[:23] == caller_screen(door)[:23], 5,
                   "the watcher's screen to match the caller's")

        # The status pages, by the keys and by their Alt forms.
        pages = [("NPage", "SPRINGFIELD, IL"), ("End", "[F5] = Dos Shell"),
                 ("Home", "QUILL v.D1:JOHN Q PUBLIC"), ("M-F3", "SPRINGFIELD, IL"),
                 ("M-F2", "[F5] = Dos Shell"), ("M-F1", "QUILL v.D1:JOHN Q PUBLIC")]
        for key, shown in pages:
            w.keys(key)
            w.wait_for(shown, row=24)
        self.assertNotIn("SPRINGFIELD", w.rows()[23])
        w.keys("NPage")
        w.wait_for("Pwrd : ******", row=25)
        w.keys("Home")

        # The minutes the listing shows follow the time keys.
        before = listing(bbs)[1][1]
        for key, change in (("Up", 5), ("Down", -5), ("Down", -5), ("M-F8", 5), ("M-F7", -5)):
            w.keys(key)
            before += change
            wait_until(lambda: listing(bbs)[1][1] == before, 5, "%+d minutes" % change)

        # One watcher at a time.
        second = Watcher(self, bbs)
        second.wait_for("quill --watch: node 1 is already being watched")
        second.wait_for("[watcher ended 1]")

        # Ctrl-] leaves; the door carries on and serves again.
        w.keys("C-]")
        w.wait_for("left node 1; its door goes on")
        w.wait_for("[watcher ended 0]")
        self.assertIsNone(door.proc.poll())
        self.assertEqual(list(listing(bbs)), [1])
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        door.hang_up()
        self.finish(door, 157)
        self.assertFalse(os.path.exists(served(bbs)))

    def test_home_and_end_in_every_terminals_form(self):
        # TERM=xterm names ESC O H and ESC O F; tmux's own keys are ESC [ 1 ~
        # and ESC [ 4 ~, and other terminals send the rest.
        bbs, door = self.serving_door()
        w = Watcher(self, bbs, extra_env={"TERM": "xterm"})
        w.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        w.keys("End")
        w.wait_for("[F5] = Dos Shell", row=24)
        w.keys("Home")
        w.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        for end, home in ((b"\x1b[4~", b"\x1b[1~"), (b"\x1b[8~", b"\x1b[7~"),
                          (b"\x1b[F", b"\x1b[H"), (b"\x1bOF", b"\x1bOH")):
            with self.subTest(end=end, home=home):
                w.send_bytes(end)
                w.wait_for("[F5] = Dos Shell", row=24)
                w.send_bytes(home)
                w.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        door.hang_up()
        self.finish(door, 157)

    def test_two_bbses_of_one_user_each_serve_their_node_1(self):
        first, first_door = self.serving_door()
        second = self.bbs("ansi", door_sys={"name": "MARY SMITH", "minutes": 30})
        shared = {"QUILL_RUN_DIR": first.run_dir}
        second_door = self.door(second, env=shared)
        second_door.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        wait_until(lambda: os.path.exists(socket_in(first.run_dir, second)),
                   what="the second BBS's socket")
        self.assertNotEqual(served(first), socket_in(first.run_dir, second))
        self.assertNotIn("already served", second_door.stderr)

        # The listing names both, each with its BBS directory.
        self.assertEqual(sorted(listed(first)),
                         [(1, "JOHN Q PUBLIC", 60, os.path.realpath(first.dir)),
                          (1, "MARY SMITH", 30, os.path.realpath(second.dir))])
        self.assertEqual(listed(first, args=["--bbs", second.dir]),
                         [(1, "MARY SMITH", 30, os.path.realpath(second.dir))])

        # A bare node number cannot choose: the watcher says so and lists both.
        r = subprocess.run([h.QUILL, "--watch", "1"], env=watch_env(first), capture_output=True,
                           text=True, timeout=20)
        self.assertEqual(r.returncode, 1)
        self.assertIn("node 1 is served for several BBS directories; choose one with --bbs DIR",
                      r.stderr)
        self.assertEqual(sorted(listing_line(line)[1] for line in r.stdout.splitlines()),
                         ["JOHN Q PUBLIC", "MARY SMITH"])

        # --bbs reaches each door, named as the BBS names it (any case).
        for bbs, caller, door in ((first, "JOHN Q PUBLIC", first_door),
                                  (second, "MARY SMITH", second_door)):
            with self.subTest(caller):
                named = os.path.join(os.path.dirname(bbs.dir), "BBS")
                w = Watcher(self, first, args="--bbs '%s'" % named)
                w.wait_for("QUILL v.D1:" + caller, row=24)
                w.keys("C-]")
                w.wait_for("[watcher ended 0]")
                self.assertIsNone(door.proc.poll())
        for door in (first_door, second_door):
            door.hang_up()
            self.finish(door, 157)

    def test_chat_reaches_the_caller_and_twit_ends_the_run(self):
        bbs, door, w = self.attached()
        w.keys("F10")
        door.expect("Hi, This Is Ray")
        w.type("hello from the sysop")
        # The chat re-sends the sysop's colour before each burst of keys.
        wait_until(lambda: door._read(0.1) is not None and b"hello from the sysop" in
                   re.sub(rb"\x1b\[[0-9;]*m", b"", door.received), 10, "the sysop's chat text")
        door.send("hi sysop")
        w.wait_for("hi sysop")
        w.keys("Escape")
        w.keys("F8")
        door.expect("Returning You To The BBS")
        self.finish(door, 0)
        self.assertRegex(door.stderr, r"node 1 user 5: the sysop ended the run \(F8\) \(status 0\)")
        w.wait_for("the door on node 1 has ended")
        w.wait_for("[watcher ended 0]")
        self.assertFalse(os.path.exists(served(bbs)))

    def test_a_dying_watcher_puts_its_terminal_back_and_the_door_goes_on(self):
        bbs, door, w = self.attached()
        os.kill(w.pid(), signal.SIGQUIT)
        w.wait_for("[watcher ended %d]" % (128 + signal.SIGQUIT))
        # The terminal is back: off the alternate screen, the cursor shown.
        self.assertEqual(w.tmux("display", "-p", "#{alternate_on} #{cursor_flag}").split(),
                         ["0", "1"])
        self.assertEqual(list(listing(bbs)), [1])
        again = Watcher(self, bbs)
        again.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        again.wait_for("Press [Y] to continue")
        door.hang_up()
        self.finish(door, 157)

    def test_f5_runs_the_shell_in_the_watchers_terminal(self):
        bbs, door, w = self.attached()
        w.keys("F5")
        door.expect("Ray Has Exited To Dos, Please Wait ...")
        w.wait_for("WATCH$")
        w.type("echo $((6 * 7)) && quill_run=$(ls \"$QUILL_RUN_DIR\") && echo \"$quill_run\"")
        w.keys("Enter")
        w.wait_for("42")
        # The door still serves (listing works from the shell), and the
        # status rows stay below the shell's window.
        w.wait_for(os.path.basename(served(bbs)))
        self.assertEqual(list(listing(bbs)), [1])
        self.assertIn("QUILL v.D1:JOHN Q PUBLIC", w.rows()[23])
        w.type("exit")
        w.keys("Enter")
        door.expect("I'm Back!")
        # The shell answered nothing: the screen file's page and its prompt
        # come again, on the watcher too, with the status line.
        door.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        w.wait_for("Press [ENTER] key to continue...")
        self.assertNotIn("I'm Back!", w.text())
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        w.wait_for("Press [Y] to continue")
        w.wait_for("QUILL v.D1:JOHN Q PUBLIC", row=24)
        self.assertNotIn("WATCH$", w.text())
        w.keys("C-]")
        door.hang_up()
        self.finish(door, 157)

    def test_a_watched_door_and_its_watcher_sleep_until_something_happens(self):
        bbs, door, w = self.attached()
        door.settle()
        watcher = w.pid()
        before = (h.wakeups(door.proc.pid), h.wakeups(watcher))
        time.sleep(4)
        woke = (h.wakeups(door.proc.pid) - before[0], h.wakeups(watcher) - before[1])
        # The status clock changes once a minute: at most one wake-up each
        # for it in four seconds, and a spare.
        self.assertLessEqual(max(woke), 2, "door, watcher: %d, %d wake-ups in 4 s" % woke)
        # The watcher's key still wakes the door at once.
        w.keys("Enter")
        door.expect(h.QUESTIONS["ansi"]["welcome"], timeout=5)
        door.hang_up()
        self.finish(door, 157)


def as_other_user(fn):
    """Runs fn in a child whose effective user is nobody; its file-system
    rights stay root's, so it can reach the socket that the directory's
    mode would keep it from. Returns what fn returned (bytes)."""
    r, wfd = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(r)
            os.setresgid(NOBODY, NOBODY, 0)
            os.setresuid(NOBODY, NOBODY, 0)
            ctypes.CDLL(None, use_errno=True).setfsuid(0)
            os.write(wfd, fn())
        finally:
            os._exit(0)
    os.close(wfd)
    data = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        data += chunk
    os.close(r)
    os.waitpid(pid, 0)
    return data


def exchange(path, sends, first_only=False):
    """Connects, sends each of sends (a moment apart) and reads until the door
    closes, or only its first bytes: (what came, seconds it took)."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(10)
    s.connect(path)
    started = time.monotonic()
    got = b""
    try:
        for data in sends:
            s.sendall(data)
            time.sleep(0.2)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
            if first_only:
                break
    except (ConnectionResetError, BrokenPipeError):
        pass  # closed at once, with what we sent still unread
    s.close()
    return got, time.monotonic() - started


def connect_and_read(path, hello, first_only=False):
    """exchange() as a function of no arguments (for as_other_user), what came
    in brackets."""
    return lambda: b"[" + exchange(path, [hello], first_only)[0] + b"]"


class WatchSecurity(DoorCase):
    def serving_door(self, bbs=None, env=None):
        bbs = bbs or self.bbs("ansi")
        door = self.door(bbs, env=env)
        door.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        return bbs, door

    def test_a_malformed_or_silent_connection_ends_only_itself(self):
        bbs, door = self.serving_door()
        path = served(bbs)
        wait_until(lambda: os.path.exists(path), what="the socket")

        def until_closed(*sends):
            return exchange(path, sends)

        screen_length = 3 + 5 + 4000
        for name, sends in {"unknown type": (ATTACH, b"Z\x00\x00"),
                            "oversized length": (ATTACH, b"K\xff\xff"),
                            "key out of range": (ATTACH, b"K\x00\x02\xff\xfe"),
                            "a second hello": (ATTACH, ATTACH)}.items():
            with self.subTest(name):
                got, _ = until_closed(*sends)
                self.assertEqual(got[:1], b"S")
                self.assertLessEqual(len(got), screen_length + 64)
        with self.subTest("a version the door does not speak"):
            self.assertEqual(until_closed(b"L\x00\x01\x02")[0], b"")
        with self.subTest("silence"):
            got, seconds = until_closed()
            self.assertEqual(got, b"")
            self.assertLess(seconds, 8)
        # The door goes on serving and the caller's run goes on.
        self.assertEqual(list(listing(bbs)), [1])
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        door.hang_up()
        self.finish(door, 157)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to act as another user")
    def test_another_user_gets_not_a_byte(self):
        bbs, door = self.serving_door()
        path = served(bbs)
        wait_until(lambda: os.path.exists(path), what="the socket")
        # The door's user gets the screen...
        own = connect_and_read(path, ATTACH, first_only=True)
        self.assertTrue(own().startswith(b"[S"), "the owner is shown the screen")
        # ...another user, even one who can reach the socket, nothing.
        for hello in (ATTACH, LIST):
            self.assertEqual(as_other_user(connect_and_read(path, hello)), b"[]")
        # quill --watch as an unprivileged user: the run directory is not theirs.
        r = subprocess.run(["runuser", "-u", "nobody", "--", h.binary_for_other_users(),
                            "--watch", "1"], env=watch_env(bbs), capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 1)
        self.assertIn("belongs to another user", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertIsNone(door.proc.poll())
        door.hang_up()
        self.finish(door, 157)

    def test_the_callers_name_is_listed_in_pc_glyphs_never_as_controls(self):
        # DOOR.SYS is the BBS's: an ESC and a CSI byte in the name stay glyphs.
        bbs = self.bbs("ansi", door_sys={"name": "JOS\x90 \x1b[2J\x9b1m"})
        bbs, door = self.serving_door(bbs)
        wait_until(lambda: os.path.exists(served(bbs)), what="the socket")
        r = subprocess.run([h.QUILL, "--watch"], env=watch_env(bbs), capture_output=True,
                           timeout=20)
        self.assertEqual(r.returncode, 0)
        line = r.stdout.decode("utf-8")
        self.assertIn("JOS\u00c9 \u2190[2J\u00a21m", line)
        self.assertNotIn(b"\x1b", r.stdout)
        door.hang_up()
        self.finish(door, 157)

    def test_modes_of_the_directory_and_the_socket(self):
        bbs = self.bbs("ansi")
        run_dir = os.path.join(bbs.run_dir, "made-by-the-door")
        old_mask = os.umask(0)
        try:
            bbs, door = self.serving_door(bbs, env={"QUILL_RUN_DIR": run_dir})
        finally:
            os.umask(old_mask)
        wait_until(lambda: os.path.exists(socket_in(run_dir, bbs)), what="the socket")
        path = socket_in(run_dir, bbs)
        self.assertEqual(stat.S_IMODE(os.lstat(run_dir).st_mode), 0o700)
        self.assertTrue(stat.S_ISSOCK(os.lstat(path).st_mode))
        self.assertEqual(stat.S_IMODE(os.lstat(path).st_mode), 0o600)
        door.hang_up()
        self.finish(door, 157)
        self.assertFalse(os.path.exists(path))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give a directory away")
    def test_an_unsafe_run_directory_is_not_used(self):
        cases = {
            "world-writable": (lambda d: os.chmod(d, 0o1777), "is open to group or others"),
            "group-readable": (lambda d: os.chmod(d, 0o750), "is open to group or others"),
            "another owner": (lambda d: os.chown(d, NOBODY, NOBODY), "belongs to another user"),
        }
        for name, (spoil, reason) in cases.items():
            with self.subTest(name):
                bbs = self.bbs("ansi")
                run_dir = os.path.join(bbs.run_dir, "spoilt")
                os.mkdir(run_dir, 0o700)
                spoil(run_dir)
                self.refused(bbs, run_dir, reason)
        with self.subTest("symlink"):
            bbs = self.bbs("ansi")
            link = os.path.join(bbs.run_dir, "link")
            os.symlink(bbs.run_dir, link)
            self.refused(bbs, link, "is a symbolic link")
            self.assertEqual(glob.glob(os.path.join(bbs.run_dir, "node1*")), [])

    def refused(self, bbs, run_dir, reason):
        bbs, door = self.serving_door(bbs, env={"QUILL_RUN_DIR": run_dir})
        # The caller's run goes on regardless.
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        self.assertEqual(glob.glob(os.path.join(glob.escape(run_dir), "node1*")), [])
        door.hang_up()
        self.finish(door, 157)
        self.assertIn("QUILL: the sysop's console is not served: %s %s" % (run_dir, reason),
                      door.stderr)

    def test_no_remark_reaches_a_caller_whose_terminal_is_standard_error(self):
        # A pty door runner: standard error is the caller's terminal too.
        def a_file_for_a_directory(bbs):
            path = os.path.join(bbs.run_dir, "a-file")
            bbs.write(path, "")
            return path

        def a_node_already_served(bbs):
            first = self.door(bbs)
            first.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
            wait_until(lambda: os.path.exists(served(bbs)), what="the first door's socket")
            self.addCleanup(first.kill)
            return bbs.run_dir

        for name, run_dir in {"an unusable run directory": a_file_for_a_directory,
                              "the node already served": a_node_already_served}.items():
            with self.subTest(name):
                bbs = self.bbs("ansi")
                env = dict(os.environ, QUILL_RUN_DIR=run_dir(bbs))
                env.pop("QUILL_LINE", None)
                door = decline_on_a_pty(self, bbs, env)
                self.assertNotSent(door, "not served")

    def test_a_live_doors_socket_is_kept_and_a_dead_doors_replaced(self):
        bbs = self.bbs("ansi")
        # What a door killed outright leaves behind: its socket file.
        dead = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        dead.bind(served(bbs))
        dead.close()
        bbs, first = self.serving_door(bbs)
        self.assertEqual(connect_and_read(served(bbs), LIST)()[:2], b"[I")
        # A second door on the same node serves nothing and says why.
        second = self.door(bbs)
        second.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        second.hang_up()
        self.finish(second, 157)
        self.assertIn("node 1 is already served by another door", second.stderr)
        self.assertEqual(list(listing(bbs)), [1])
        first.hang_up()
        self.finish(first, 157)
        self.assertFalse(os.path.exists(served(bbs)))
        # Nothing for the sysop but the run's end line.
        self.assertRegex(first.stderr, r"\Anode 1 user \d+: [^\n]* \(status 157\)\n\Z")

    def test_the_socket_goes_on_every_way_out(self):
        def completed(case, door):
            caller = h.Caller(door, "ansi")
            door.send("\r")
            caller.welcome("Y")
            case.assertEqual(caller.form(h.Draft()), "confirmed")
            case.assertEqual(caller.identity("E", h.Identity()), "done")
            caller.closing("Thank you for your draft")
            return 1

        def hung_up(case, door):
            door.hang_up()
            return 157

        def terminated(case, door):
            door.proc.send_signal(signal.SIGTERM)
            return 157

        def declined(case, door):
            caller = h.Caller(door, "ansi")
            door.send("\r")
            caller.welcome("N")
            door.expect("No draft taken, goodbye")
            door.send("\r")
            return 0

        for way_out in (completed, hung_up, terminated, declined):
            with self.subTest(way_out.__name__):
                bbs, door = self.serving_door()
                wait_until(lambda: os.path.exists(served(bbs)), what="the socket")
                status = way_out(self, door)
                self.finish(door, status)
                self.assertFalse(os.path.exists(served(bbs)))
        with self.subTest("a fatal signal"):
            bbs, door = self.serving_door()
            wait_until(lambda: os.path.exists(served(bbs)), what="the socket")
            door.proc.send_signal(signal.SIGQUIT)
            self.assertEqual(door.finish(), -signal.SIGQUIT)
            self.assertFalse(os.path.exists(served(bbs)))
        with self.subTest("time-out"):
            bbs = self.bbs("ansi", door_sys={"minutes": 0})
            door = self.door(bbs)
            door.expect("Your Time Has Expired!")
            self.finish(door, 0)
            self.assertFalse(os.path.exists(served(bbs)))


@unittest.skipUnless(HAVE_TMUX, "tmux is not installed")
class StoppedWatcher(DoorCase):
    def timed_draft(self, bbs, before_caller=None):
        door = self.door(bbs)
        door.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        if before_caller:
            before_caller(door)
        started = time.monotonic()
        caller = h.Caller(door, "ansi")
        door.send("\r")
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        return time.monotonic() - started

    def test_a_stopped_watcher_costs_the_caller_nothing(self):
        bbs = self.bbs("ansi")
        alone = min(self.timed_draft(bbs) for _ in range(2))

        stopped = {}

        def attach_and_stop(door):
            w = Watcher(self, bbs)
            w.wait_for("QUILL v.D1", row=24)
            pid = w.pid()
            os.kill(pid, signal.SIGSTOP)
            self.addCleanup(lambda: os.kill(pid, signal.SIGCONT))
            stopped["pid"] = pid

        watched = self.timed_draft(bbs, attach_and_stop)
        self.assertIn("pid", stopped)
        # What waits unread for the watcher: at most the door's small send room.
        queued = [line.split()[2] for line in subprocess.run(
            ["ss", "-xpn"], capture_output=True, text=True, check=True).stdout.splitlines()
            if "pid=%d," % stopped["pid"] in line]
        print("bytes queued for the stopped watcher: %s" % queued)
        # The same draft, the watcher frozen all along: no slower beyond noise.
        self.assertLess(watched, alone * 1.5 + 0.25,
                        "alone %.2f s, with a stopped watcher %.2f s" % (alone, watched))
        print("draft alone %.2f s, with a stopped watcher %.2f s" % (alone, watched))


if __name__ == "__main__":
    unittest.main()
