"""Callers whose screen is not 80 columns wide: the size comes from telnet's
window size or from the terminal's answer to QUILL_TERMINAL=auto's probe; the
door's 80 x 25 screens must stand whole at the top left of a wider screen,
and a narrower one is told that the door needs 80 columns."""

import unittest

import pyte

import door_harness as h
import terminal
from door_case import DoorCase
from test_modern_line import IAC, NAWS, PROBE, SB, SE, Utf8Caller
from test_screens import DATE_PLACEHOLDER, to_confirmation

DATE = {h.today(): DATE_PLACEHOLDER}

# What each terminal makes of the door's bytes: the encoding it reads them in
# and whether a clear homes the cursor. "converting" is a VT terminal behind
# a BBS that turns every byte into the PC character it stands for, so the
# probe's two-byte character shows as two characters.
TERMINALS = {
    "ansi-bbs": ("cp437", terminal.BbsScreen),
    "converting": ("cp437", pyte.Screen),
    "utf-8 vt": ("utf-8", pyte.Screen),
}

# What the caller's terminal showed before the door: the BBS's menu, so the
# cursor is not at the top left when the probe asks.
BBS_MENU = "Main menu\r\n\r\n[D]oors  [G]oodbye\r\n\r\nSelect: "


def window_size(columns, rows):
    return IAC + SB + NAWS + bytes([columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF]) + \
        IAC + SE


class ScreenSizes(DoorCase):
    def start(self, told, kind, size):
        """The door with the size told as `told` says, and the caller."""
        bbs = self.bbs("ansi")
        encoding, screen_class = TERMINALS[kind]
        if told == "telnet":
            door = self.door(bbs, env={"QUILL_TELNET": "1"}, early=window_size(*size))
        else:
            door = self.door(bbs, env={"QUILL_TERMINAL": "auto"})
            door.expect(PROBE, timeout=10)
            door.send(terminal.answers_to(door.received, encoding, screen_class, size,
                                          before=BBS_MENU))
        caller = (Utf8Caller if encoding == "utf-8" else h.Caller)(door, "ansi")
        return door, caller

    def shown(self, door, kind, size):
        door.settle()
        encoding, screen_class = TERMINALS[kind]
        return terminal.render(door.received, DATE, encoding=encoding,
                               screen_class=screen_class, size=size, before=BBS_MENU)

    def reference_run(self):
        """An 80-column ANSI-BBS caller with no size told: its bytes up to the
        screen file's prompt and up to the welcome question."""
        door = self.door(self.bbs("ansi"))
        caller = h.Caller(door, "ansi")
        door.expect(caller.q["welcome_file_end"])
        door.settle()
        first = door.received
        door.send("\r")
        door.expect(caller.q["welcome"])
        door.settle()
        door.hang_up()
        self.finish(door, 157)
        return first, door.received

    def assert_screen(self, door, kind, size, golden):
        diff = terminal.compare_with_golden(self.shown(door, kind, size), golden)
        self.assertIsNone(diff, "the screen differs from golden/%s.txt:\n%s" % (golden, diff))

    def test_table_of_screen_sizes(self):
        first_bytes, welcome_bytes = self.reference_run()
        first_screen = terminal.render(first_bytes)
        # The test can tell: without placing the rows, a wide screen shows the
        # frames spread out.
        self.assertNotEqual(terminal.render(first_bytes, size=(132, 50)), first_screen)
        cases = [
            # name, how the size is told, terminal, columns x rows, what the caller gets
            ("telnet says 132 x 50", "telnet", "ansi-bbs", (132, 50), "screens"),
            ("telnet says 80 x 25", "telnet", "ansi-bbs", (80, 25), "today's bytes"),
            ("telnet says 40 x 25", "telnet", "ansi-bbs", (40, 25), "the message"),
            ("the probe finds a 132 x 50 UTF-8 terminal", "probe", "utf-8 vt", (132, 50),
             "screens"),
            ("the probe behind a converting BBS, 80 x 25", "probe", "converting", (80, 25),
             "screens"),
            ("the probe behind a converting BBS, 132 x 43", "probe", "converting", (132, 43),
             "screens"),
            ("the probe finds 40 columns", "probe", "converting", (40, 25), "the message"),
        ]
        for name, told, kind, size, expect in cases:
            with self.subTest(name):
                door, caller = self.start(told, kind, size)
                if expect == "the message":
                    self.assert_told_the_screen_is_too_narrow(door, kind, size)
                    continue
                door.expect(caller.q["welcome_file_end"])
                # The first screen: the title box and the screen file.
                self.assertEqual(self.shown(door, kind, size), first_screen)
                door.send("\r")
                door.expect(caller.q["welcome"])
                self.assert_screen(door, kind, size, "welcome")
                if expect == "today's bytes":
                    self.assertEqual(door.received, welcome_bytes)
                door.send("Y\r")
                to_confirmation(caller)
                self.assert_screen(door, kind, size, "ansi_check_picture")
                door.hang_up()
                self.finish(door, 157)

    def assert_told_the_screen_is_too_narrow(self, door, kind, size):
        door.expect("yours has %d." % size[0])
        self.finish(door, 0)
        rows = self.shown(door, kind, size).splitlines()
        self.assertIn("|Sorry, this door needs a screen" + " " * 9 + "|", rows)
        self.assertIn("|80 columns wide; yours has 40." + " " * 10 + "|", rows)
        self.assertNotSent(door, h.QUESTIONS["ansi"]["welcome_file_end"])
        self.assertIn("the screen is 40 columns wide, the door needs 80", door.stderr)
        self.assert_nothing_written(door.bbs)


if __name__ == "__main__":
    unittest.main()
