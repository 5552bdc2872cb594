"""The base of the scripted-caller tests: BBS directories that clean up after
themselves, and the checks every run ends with."""

import datetime
import os
import stat
import unittest

import door_harness as h


class DoorCase(unittest.TestCase):
    def setUp(self):
        if not h.QUILL or not os.access(h.QUILL, os.X_OK):
            self.fail("QUILL_BINARY must name the quill binary (got %r)" % h.QUILL)
        self.doors = []

    def bbs(self, mode="ansi", **options):
        bbs = h.Bbs(graphics=h.GRAPHICS[mode], **options)
        self.addCleanup(bbs.cleanup)
        return bbs

    def door(self, bbs, *switches, **options):
        door = h.Door(bbs, *switches, **options)
        self.addCleanup(door.kill)
        self.doors.append(door)
        return door

    def finish(self, door, status, timeout=30):
        """The door ends with status and the sanitizers had nothing to say."""
        got = door.finish(timeout=timeout)
        self.assertIsNone(door.sanitizer_report(), "the sanitizers complained")
        self.assertEqual(got, status, "exit status; standard error: %r" % door.stderr[-2000:])

    def complete(self, bbs, mode, draft, ident=None, setting="E", switches=(), forced=False,
                 **door_options):
        """A caller who goes straight through: welcome, one pass, identity."""
        door = self.door(bbs, *switches, **door_options)
        caller = h.Caller(door, mode)
        caller.through_screen_file()
        caller.welcome("Y")
        self.assertEqual(caller.form(draft, forced=forced), "confirmed")
        self.assertEqual(caller.identity(setting, ident or h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        return door

    # What the caller saw, with short failure reports (a run sends tens of
    # kilobytes).
    def assertSent(self, door, text):
        want = h.as_bytes(text)
        if want not in door.received:
            self.fail("the caller never got %r; the last bytes were %r"
                      % (want, door.received[-300:]))

    def assertNotSent(self, door, text):
        want = h.as_bytes(text)
        at = door.received.find(want)
        if at >= 0:
            self.fail("the caller got %r: %r" % (want, door.received[max(0, at - 150):at + 150]))

    # What the run left behind.
    def assert_nothing_written(self, bbs):
        self.assertIsNone(bbs.table_file(), "a member table was written")
        self.assertIsNone(bbs.log_file(), "a log was written")
        self.assertIsNone(bbs.marker_file(), "a success marker was written")

    def assert_one_draft(self, bbs, amount, **columns):
        """One record holding columns, its log line and its marker."""
        records = bbs.records()
        self.assertEqual(len(records), 1)
        record = records[0]
        for name, value in columns.items():
            self.assertEqual(record[name], value, "column " + name)
        self.assertAlmostEqual(record["TOTAL_DUE"], amount, places=2)
        self.assertEqual(record["ENTRY_DATE"], datetime.date.today())
        self.assertEqual(bbs.marker(), "%.2f" % amount)
        lines = bbs.log_lines()
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], r"^\*\*\* %s %s +%s +%.2f\n$" % (
            h.today(), record["FIRST_NAME"], record["LAST_NAME"], amount))
        # Bank and identity numbers: owner only.
        for path in (bbs.table_file(), bbs.log_file()):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o077, 0, path)
        return record
