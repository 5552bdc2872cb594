"""What an ANSI caller sees, cell by cell and colour by colour: the welcome
screen, the picture of the check and the identity screen, each at the moment
the door waits for the caller's answer, compared with golden screens."""

import unittest

import door_harness as h
import terminal
from door_case import DoorCase

DATE_PLACEHOLDER = "MM/DD/YY"


def to_confirmation(caller):
    """A joint personal account, every field typed, up to the confirmation
    question: the picture of golden/ansi_check_picture.txt."""
    caller.form(h.Draft(joint=("MARY", "PUBLIC")), confirm=None)


class Screens(DoorCase):
    def screen_at(self, door):
        """The caller's screen once the door has stopped sending."""
        door.settle()
        return terminal.render(door.received, {h.today(): DATE_PLACEHOLDER})

    def assert_golden(self, door, name):
        diff = terminal.compare_with_golden(self.screen_at(door), name)
        self.assertIsNone(diff, "the screen differs from golden/%s.txt:\n%s" % (name, diff))

    def start(self, **options):
        bbs = self.bbs("ansi", **options)
        door = self.door(bbs)
        return door, h.Caller(door, "ansi")

    def test_welcome_screen(self):
        door, caller = self.start()
        caller.through_screen_file()
        door.expect(caller.q["welcome"])
        self.assert_golden(door, "welcome")
        door.hang_up()
        self.finish(door, 157)

    def test_check_picture_at_the_confirmation(self):
        door, caller = self.start()
        caller.through_screen_file()
        caller.welcome()
        to_confirmation(caller)
        self.assert_golden(door, "ansi_check_picture")
        door.hang_up()
        self.finish(door, 157)

    def test_check_picture_with_a_forced_amount_at_the_first_question(self):
        bbs = self.bbs("ansi", payee="Q" * 45)
        door = self.door(bbs, "/$1234.5")
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        door.expect(caller.q["kind"])
        self.assert_golden(door, "ansi_check_forced_amount")
        door.hang_up()
        self.finish(door, 157)

    def test_identity_screen(self):
        door, caller = self.start(id_req="E")
        caller.through_screen_file()
        caller.welcome()
        caller.form(h.Draft())
        door.expect(caller.q["doc_either"])
        self.assert_golden(door, "ansi_identity")
        door.hang_up()
        self.finish(door, 157)


if __name__ == "__main__":
    unittest.main()
