"""Callers who hang up: at a line input, in the middle of a field and at the
identity step. The door ends with the lost-carrier status (errorlevel 157),
sends nothing more and writes no record."""

import unittest

import door_harness as h
from door_case import DoorCase


class HangUps(DoorCase):
    def hang_up_and_check(self, bbs, door):
        door.hang_up()
        self.finish(door, 157, timeout=20)
        self.assert_nothing_written(bbs)

    def start(self, mode):
        bbs = self.bbs(mode)
        # The previous caller's marker goes at the start of every run.
        bbs.write(bbs.path("SUCCESS.QLD"), "8.00")
        door = self.door(bbs)
        return bbs, door, h.Caller(door, mode)

    def test_at_the_welcome_line_input(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs, door, caller = self.start(mode)
                caller.through_screen_file()
                door.expect(caller.q["welcome"])
                door.send("Y")  # typed, but never Enter
                self.hang_up_and_check(bbs, door)

    def test_inside_a_field(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs, door, caller = self.start(mode)
                caller.through_screen_file()
                caller.welcome()
                caller.kind("P")
                caller.field("joint", "" if mode != "rip" else "N")
                caller.field("first", "JOHN", 20)
                caller.field("last", "PUBLIC", 20)
                caller.field("check_no", "1001")
                door.expect(caller.q["address"])
                door.send("12 ELM")
                door.expect("12 ELM")
                self.hang_up_and_check(bbs, door)

    def test_at_the_identity_step(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs, door, caller = self.start(mode)
                caller.through_screen_file()
                caller.welcome()
                self.assertEqual(caller.form(h.Draft()), "confirmed")
                caller.line("doc_either", "D")
                caller.field("dl_state", "IL", 2)
                door.expect(caller.q["dl_number"])
                door.send("N135")
                door.expect("N135")
                self.hang_up_and_check(bbs, door)

    def test_at_the_final_question_after_everything_was_given(self):
        bbs, door, caller = self.start("ansi")
        caller.through_screen_file()
        caller.welcome()
        caller.form(h.Draft())
        caller.line("doc_either", "S")
        caller.field("ssn", "123456789")
        door.expect(caller.q["final"])
        self.hang_up_and_check(bbs, door)


if __name__ == "__main__":
    unittest.main()
