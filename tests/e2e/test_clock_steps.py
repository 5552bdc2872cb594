"""The wall clock stepped under a waiting door (a sysop's `date`, an NTP
step), by libfaketime from outside: the caller's minutes, as `quill --watch`
lists them, and the run go on as if nothing happened."""

import os
import tempfile
import time
import unittest

import door_harness as h
from door_case import DoorCase
from test_watch import listing, served, wait_until

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
THREE_HOURS = 3 * 60 * 60


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class WallClockSteps(DoorCase):
    def stepping_env(self):
        """The door's environment: its wall clock reads the offset in a file
        on every call; its monotonic clock is left alone."""
        fd, path = tempfile.mkstemp(prefix="quill-faketime-")
        os.close(fd)
        self.addCleanup(os.unlink, path)
        self.offset_file = path
        self.step_wall_clock(0)
        asan = h.SANITIZER_ENV["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        return {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": path,
                "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                "ASAN_OPTIONS": asan}

    def step_wall_clock(self, seconds):
        with open(self.offset_file, "w") as f:
            f.write("%+d\n" % seconds)

    def test_a_step_either_way_moves_neither_the_minutes_nor_the_end(self):
        bbs = self.bbs("ansi", door_sys={"minutes": 30})
        door = self.door(bbs, env=self.stepping_env())
        door.expect(h.QUESTIONS["ansi"]["welcome_file_end"])
        wait_until(lambda: os.path.exists(served(bbs)), what="the node's socket")
        self.assertEqual(listing(bbs)[1][1], 30)

        # Three hours on: the next key used to end the run.
        self.step_wall_clock(THREE_HOURS)
        time.sleep(0.3)
        door.send("\r")
        door.expect(h.QUESTIONS["ansi"]["welcome"])
        self.assertIn(listing(bbs)[1][1], (29, 30))
        # Three hours back, past the start: the listing used to show 209.
        self.step_wall_clock(-THREE_HOURS)
        time.sleep(0.3)
        self.assertIn(listing(bbs)[1][1], (29, 30))
        self.assertIsNone(door.proc.poll())
        self.assertNotSent(door, "Your Time Has Expired!")
        self.assertNotSent(door, "Less Than 5 Minutes")
        door.hang_up()
        self.finish(door, 157)


if __name__ == "__main__":
    unittest.main()
