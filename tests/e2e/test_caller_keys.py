"""The keys of a caller's terminal typed into one field of the check form:
cursor keys, Delete and both backspaces, as a terminal sends them, and what
the member table then holds (read with dbfread)."""

import time
import unittest

import door_harness as h
from door_case import DoorCase

RIGHT, LEFT, HOME, END = "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F"
SS3_END, DELETE, DEL, BS = "\x1bOF", "\x1b[3~", "\x7f", "\b"

# Typed into the first-name field, which offers JOHN from the drop file:
# (what, the keys as separate writes, the first name stored).
CASES = [
    ("Right twice, then a letter over the third", [RIGHT + RIGHT + "A"], "JOAN"),
    ("End, then letters after the name", [END + "NY"], "JOHNNY"),
    ("End as SS3", [SS3_END + "NY"], "JOHNNY"),
    ("Home after typing", ["X" + HOME + "M"], "MOHN"),
    ("Left from the end", [END + LEFT + "E"], "JOHE"),
    ("Delete shifts the rest left", [RIGHT + DELETE], "JHN"),
    ("DEL is backspace", [END + DEL + "Y"], "JOHY"),
    ("BS is backspace", [END + BS + "Y"], "JOHY"),
    ("a sequence split across reads", ["\x1b", "[", "C", "\x1b[", "C", "A"], "JOAN"),
    ("other keys type nothing", ["\x1b[A\x1b[B\x1b[5~\x1bOP" + END + "S"], "JOHNS"),
    ("the Linux console's F1 to F5 type nothing",
     ["\x1b[[A\x1b[[B\x1b[[C", "\x1b[[D\x1b[[E" + END + "S"], "JOHNS"),
]


class KeysCaller(h.Caller):
    """Goes through the form as Caller does, but types keys into the first
    name, each write a moment after the last."""

    def __init__(self, door, mode, writes):
        super().__init__(door, mode)
        self.writes = writes

    def field(self, key, value, width=None):
        if key != "first":
            return super().field(key, value, width)
        self.door.expect(self.q["first"])
        # 20 ms apart: each write a read of its own, and far inside the time
        # the door gives the rest of a sequence even on a loaded machine.
        for data in self.writes:
            self.door.send(data)
            time.sleep(0.02)
        self.door.send("\r")


class CallerKeys(DoorCase):
    def test_terminal_keys_edit_the_field_and_store_the_result(self):
        for what, writes, stored in CASES:
            with self.subTest(what):
                bbs = self.bbs("ansi")
                door = self.door(bbs)
                caller = KeysCaller(door, "ansi", writes)
                caller.through_screen_file()
                caller.welcome("Y")
                self.assertEqual(caller.form(h.Draft(first=None)), "confirmed")
                self.assertEqual(caller.identity("E", h.Identity()), "done")
                caller.closing("Thank you for your draft")
                self.finish(door, 1)
                self.assert_one_draft(bbs, 12.50, FIRST_NAME=stored, LAST_NAME="PUBLIC")
                # No byte of a sequence was echoed as typed.
                self.assertNotIn(b"[C", door.received.split(b"Please enter your first name")[1]
                                 .split(b"Please enter your last name")[0]
                                 .replace(b"\x1b[C", b""))


if __name__ == "__main__":
    unittest.main()
