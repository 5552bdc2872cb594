"""make demo's script (scripts/run_demo.sh) on a pty, as a newcomer runs it: the
real door in local mode on the example setup, then one line on how it ended.
A documented exit status (1 included: a completed draft) is success; one the
door does not document (a door killed by a signal) fails."""

import os
import pty
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

import door_harness as h
from door_case import DoorCase
from test_bbs_setups import PtyDoor

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "run_demo.sh")


def door_child(script_pid, timeout=10):
    """The door the script started: its shell's one child."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for task in os.listdir("/proc/%d/task" % script_pid):
            with open("/proc/%d/task/%s/children" % (script_pid, task)) as f:
                children = f.read().split()
            if children:
                return int(children[0])
        time.sleep(0.05)
    raise AssertionError("the script started no door")


class ScreenDoor(PtyDoor):
    """The demo on a pty whose screen pyte draws: the sysop's terminal redraws
    only the cells that change, so a question is looked for on the screen
    rather than in the bytes."""

    def __init__(self, *args, **options):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.fed = 0
        super().__init__(*args, **options)

    def shown(self):
        self.stream.feed(self.received[self.fed:])
        self.fed = len(self.received)
        return "\n".join(self.screen.display)

    def expect(self, text, timeout=15):
        want = h.as_bytes(text).decode("cp437").strip()
        deadline = time.monotonic() + timeout
        while want not in self.shown():
            left = deadline - time.monotonic()
            if left <= 0 or self._read(min(left, 0.2)) is None:
                raise AssertionError("never saw %r on the screen:\n%s" % (want, self.shown()))
        self.settle(quiet=0.2)


class Demo(DoorCase):
    def demo(self, *switches, size=(80, 25)):
        bbs = self.bbs("ansi")  # only for its run directory
        work = tempfile.mkdtemp(prefix="quill-demo-")
        self.addCleanup(shutil.rmtree, work, True)
        env = dict(os.environ, TERM="xterm")
        env.pop("QUILL_LINE", None)
        demo_dir = os.path.join(work, "demo")
        argv = ["/bin/sh", SCRIPT, h.QUILL, demo_dir, *switches]
        door = ScreenDoor(bbs, argv, cwd=work, env=env, size=size)
        self.addCleanup(door.kill)
        return door, demo_dir

    def assertEndLine(self, door, status, reason):
        """One last line with the status and a meaning that names reason."""
        lines = door.received.decode("latin-1").split("\n")
        last = lines[-2] if len(lines) > 1 and lines[-1] == "" else lines[-1]
        head = "quill ended with status %d: " % status
        self.assertIn(head, last)
        self.assertIn(reason, last[last.index(head):])

    def test_the_sysops_f8_ends_the_demo_with_status_0_and_its_meaning(self):
        door, demo_dir = self.demo()
        door.expect("[End]=Keys", timeout=30)  # the sysop's status line is up
        door.settle(quiet=0.5, timeout=10)
        door.send("\x1b[19~")  # F8 as an xterm sends it
        self.assertEqual(door.finish(timeout=30), 0)
        self.assertEndLine(door, 0, "the sysop's F8")
        for name in ("QUILL.CFG", "WELCOME.SCR", "THANKS.SCR", "GOODBYE.SCR"):
            self.assertTrue(os.path.exists(os.path.join(demo_dir, name)), name)

    def complete_a_draft(self, door):
        door.expect("[End]=Keys", timeout=30)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you")
        self.assertEqual(door.finish(timeout=30), 0)

    def test_the_last_line_names_what_the_run_did(self):
        door, demo_dir = self.demo()
        self.complete_a_draft(door)
        self.assertEndLine(door, 1, "the draft was stored: record 1 of %s/MEMBERS.dbf, and "
                                    "SUCCESS.QLD holds 12.50" % demo_dir)
        self.assertEqual(h.table_header(os.path.join(demo_dir, "MEMBERS.dbf"))[1], 1)

        door, demo_dir = self.demo("--dry-run")
        self.complete_a_draft(door)
        self.assertEndLine(door, 1, "a dry run: the draft was completed and nothing written")
        self.assertNotIn("SUCCESS.QLD", door.received.decode("latin-1"))
        self.assertFalse(os.path.exists(os.path.join(demo_dir, "SUCCESS.QLD")))
        self.assertFalse(os.path.exists(os.path.join(demo_dir, "MEMBERS.dbf")))

        door, demo_dir = self.demo("--dry-run")
        door.expect("[End]=Keys", timeout=30)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("N")
        caller.closing("Come back any time!")  # the example GOODBYE.SCR
        self.assertEqual(door.finish(timeout=30), 0)
        self.assertEndLine(door, 0, "no draft: the caller declined or left")

    def test_status_1_is_documented_and_succeeds(self):
        # An unknown long option ends the real door with status 1 before it
        # opens, the status of a completed draft too.
        door, _ = self.demo("--no-such-option")
        self.assertEqual(door.finish(timeout=30), 0)
        text = door.received.decode("latin-1")
        self.assertIn("Unknown option --no-such-option", text)
        self.assertEndLine(door, 1, "a start-up error")

    def test_a_door_killed_by_a_signal_fails_the_demo_and_the_terminal_is_restored(self):
        door, _ = self.demo()
        door.expect("[End]=Keys", timeout=30)
        door.settle(quiet=0.5, timeout=10)
        master = os.dup(door.sock.fileno())  # finish closes the harness's own
        self.addCleanup(os.close, master)
        before_kill = termios.tcgetattr(master)
        os.kill(door_child(door.proc.pid), 9)
        self.assertEqual(door.finish(timeout=30), 1)
        text = door.received.decode("latin-1")
        self.assertIn("quill ended with status 137, which is not one of its documented exit "
                      "statuses", text)
        self.assertNotIn("quill ended with status 137:", text)
        after = termios.tcgetattr(master)
        # The door had the pty raw; the script put back the modes it found.
        self.assertFalse(before_kill[3] & termios.ICANON)
        self.assertTrue(after[3] & termios.ICANON)
        self.assertTrue(after[3] & termios.ECHO)


    def test_without_a_terminal_the_demo_says_it_needs_one_and_ends(self):
        work = tempfile.mkdtemp(prefix="quill-demo-")
        self.addCleanup(shutil.rmtree, work, True)
        demo_dir = os.path.join(work, "demo")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        cases = [
            ("make demo | tee demo.log", slave, subprocess.PIPE),
            ("make demo </dev/null", subprocess.DEVNULL, slave),
            ("neither", subprocess.DEVNULL, subprocess.PIPE),
        ]
        for what, stdin, stdout in cases:
            with self.subTest(what):
                r = subprocess.run(["/bin/sh", SCRIPT, h.QUILL, demo_dir], stdin=stdin,
                                   stdout=stdout, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode().splitlines(), [
                    "make demo needs a terminal: run it with standard input and output on one "
                    "(not piped, as in make demo | tee, nor from /dev/null)"])
                self.assertFalse(os.path.exists(demo_dir), "the door was set up")

    def test_a_terminal_under_25_rows_is_warned_and_one_under_80_columns_refused(self):
        door, demo_dir = self.demo(size=(80, 24))
        door.expect(" 0 (Local)", timeout=30)  # the first status line; the second has no room
        text = door.received.decode("latin-1")
        warning = ("This terminal has 24 rows; the door draws 25: the second status line will "
                   "not show. Going on.")
        self.assertIn(warning, text)
        self.assertLess(text.index(warning), text.index("\x1b["), "warned after the door began")
        door.settle(quiet=0.5, timeout=10)
        door.send("\x1b[19~")  # F8
        self.assertEqual(door.finish(timeout=30), 0)
        self.assertEndLine(door, 0, "no draft")

        door, demo_dir = self.demo(size=(79, 25))
        self.assertEqual(door.finish(timeout=30), 1)
        self.assertIn("make demo needs a terminal 80 columns wide (this one is 79 x 25)",
                      door.received.decode("latin-1"))
        self.assertFalse(os.path.exists(demo_dir), "the door was set up")


if __name__ == "__main__":
    unittest.main()
