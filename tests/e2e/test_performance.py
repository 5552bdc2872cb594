"""The door's cost on a BBS, kept from getting worse: every screen reaches
the caller's line in one write, and a door waiting at a prompt uses next to
no processor time. (bench/quill_bench.py measures the release build's
figures for the README.)"""

import os
import time
import unittest

import door_harness as h
from door_case import DoorCase


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        door.expect(caller.q["kind"])
        door.settle()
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


if __name__ == "__main__":
    unittest.main()
