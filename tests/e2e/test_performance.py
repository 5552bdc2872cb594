"""The door's cost on a BBS, kept from getting worse: every screen reaches
the caller's line in one write, a door waiting at a prompt uses next to no
processor time and does not wake up, and a finished run gives the node back
at once. (bench/quill_bench.py and bench/wait_bench.py measure the release
build's figures for the README.)"""

import os
import time
import unittest

import door_harness as h
from door_case import DoorCase


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


POLL = 7  # x86-64's poll(2)


def poll_timeout_ms(pid, tries=100):
    """The timeout of the poll() pid sleeps in (-1: none), as the kernel shows
    the call it is blocked in; None if it is never seen in one."""
    for _ in range(tries):
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        if fields and fields[0] == str(POLL):
            timeout = int(fields[3], 16) & 0xFFFFFFFF
            return timeout - (1 << 32) if timeout >= 1 << 31 else timeout
        time.sleep(0.05)
    return None


class LineWrites(DoorCase):
    def writes_until(self, door, text, then):
        """The writes that carried a screen: from now until text arrived."""
        before = len(door.packets)
        door.expect(text)
        door.settle(quiet=0.3)
        count = len(door.packets) - before
        door.send(then)
        return count

    def test_each_screen_is_one_write(self):
        for mode in ("ansi", "ascii", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.door(bbs, packets=True)
                q = h.QUESTIONS[mode]
                screens = {
                    "screen-file page": self.writes_until(door, q["welcome_file_end"], "\r"),
                    "welcome screen": self.writes_until(door, q["welcome"], "Y\r"),
                    "check form": self.writes_until(door, q["kind"], ""),
                }
                self.assertEqual(screens, {name: 1 for name in screens})
                door.hang_up()
                self.finish(door, 157)


class IdleCpu(DoorCase):
    def test_a_door_waiting_at_a_prompt_uses_next_to_no_processor_time(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs)
        h.Caller(door, "ansi").at_kind_question()
        before = cpu_seconds(door.proc.pid)
        started = time.monotonic()
        time.sleep(4)
        used = cpu_seconds(door.proc.pid) - before
        wall = time.monotonic() - started
        # A door that spins would use the whole core; this one sleeps in
        # poll() between its checks (the sanitizers make each check dearer).
        self.assertLess(used / wall, 0.02, "%.3f s of CPU in %.1f s" % (used, wall))
        door.hang_up()
        self.finish(door, 157)


class IdleWakeUps(DoorCase):
    def test_a_door_at_a_prompt_sleeps_until_something_happens(self):
        # With or without the sysop's terminal: its clock changes once a
        # minute, so four seconds hold at most one wake-up for it (a door
        # that polled on a timer would wake dozens of times); without one,
        # nothing wakes the door within the minute at all.
        for console in (False, True):
            with self.subTest(console=console):
                bbs = self.bbs("ansi")
                # The sysop's terminal drawn on the pty, or nobody at a console.
                door = self.door(bbs, console=console,
                                 env={"QUILL_CONSOLE": "stdio"} if console else None)
                h.Caller(door, "ansi").at_kind_question()
                if console:
                    self.assertGreater(door.console_bytes, 0, "the console drew nothing")
                # The next wake-up it has set itself: with nobody to see the
                # status line's clock, none within its minute.
                if os.uname().machine == "x86_64":
                    timeout = poll_timeout_ms(door.proc.pid)
                    self.assertIsNotNone(timeout, "never seen asleep in poll()")
                    if console:
                        self.assertTrue(0 <= timeout <= 60000, "poll() for %d ms" % timeout)
                    else:
                        self.assertTrue(timeout < 0 or timeout > 60000,
                                        "poll() for %d ms with nobody at a console" % timeout)
                before = h.wakeups(door.proc.pid)
                time.sleep(4)
                woke = h.wakeups(door.proc.pid) - before
                self.assertLessEqual(woke, 2, "%d wake-ups in 4 s" % woke)
                # A key still wakes it at once.
                door.send("P\r")
                door.expect(h.QUESTIONS["ansi"]["joint"], timeout=5)
                door.hang_up()
                self.finish(door, 157)


class ClosingKey(DoorCase):
    def test_a_finished_run_gives_the_node_back_at_once(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs)
        h.Caller(door, "ansi").at_closing_prompt()
        started = time.monotonic()
        door.send("\r")
        self.finish(door, 0)
        took = time.monotonic() - started
        # Every byte first (the last is the colour put back), then the exit:
        # no fixed two-second pause on a socket (sanitizers and a loaded
        # machine leave the bound wide).
        self.assertTrue(door.received.endswith(b"\x1b[0;1;33m"), door.received[-40:])
        self.assertLess(took, 1.0, "%.2f s from the closing key to the exit" % took)


if __name__ == "__main__":
    unittest.main()
