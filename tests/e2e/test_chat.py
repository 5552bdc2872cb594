"""The sysop's chat on the real door: from a `quill --watch` in tmux for a
caller on standard input and output, and from the sysop's own terminal (a
pty) for a caller on another line. Both sides' typing reaches the chat,
Escape ends it, and the prompt that waited is asked again: the chat is no
answer to it."""

import os
import re
import time
import unittest

import door_harness as h
from door_case import DoorCase
from test_watch import HAVE_TMUX, Watcher, WatchedDoor, caller_screen, wait_until

WELCOME = h.QUESTIONS["ansi"]["welcome"]
F10 = b"\x1b[21~"  # xterm's F10


def expect_chat_text(door, text):
    """Waits until the caller has seen text: the chat sends each burst of
    keys in its side's colour, so a text typed in bursts comes in pieces."""
    want = text.encode("cp437")
    wait_until(lambda: door._read(0.1) is not None and
               want in re.sub(rb"\x1b\[[0-9;]*m", b"", door.received[door.mark:]), 10, repr(text))


def complete_after_the_consent(case, bbs, door):
    """Y at the consent prompt, then the whole draft, stored."""
    caller = h.Caller(door, "ansi")
    door.send("Y\r")
    case.assertEqual(caller.form(h.Draft()), "confirmed")
    case.assertEqual(caller.identity("E", h.Identity()), "done")
    caller.closing("Thank you for your draft")
    case.finish(door, 1)
    case.assert_one_draft(bbs, 12.50, FIRST_NAME="JOHN", LAST_NAME="PUBLIC")


@unittest.skipUnless(HAVE_TMUX, "tmux is not installed")
class ChatFromAWatcher(WatchedDoor, DoorCase):
    def chatting_at_the_consent_prompt(self):
        """A watched door at the consent prompt, in a chat the watcher began,
        both sides' typing seen."""
        bbs, door, w = self.attached()
        door.send("\r")  # through the screen file
        door.expect(WELCOME)
        door.settle()
        w.keys("F10")
        door.expect("Hi, This Is Ray")
        door.send("hello from the caller")
        w.wait_for("hello from the caller")
        w.type("the sysop here")
        expect_chat_text(door, "the sysop here")
        return bbs, door, w

    def test_escape_ends_the_chat_and_the_consent_prompt_comes_again(self):
        bbs, door, w = self.chatting_at_the_consent_prompt()
        # A caller's byte just before the Escape does not keep the chat going.
        door.send("x")
        w.keys("Escape")
        door.expect(WELCOME)
        w.wait_for("Press [Y] to continue")
        complete_after_the_consent(self, bbs, door)

    def test_a_watcher_that_leaves_ends_its_chat_and_the_next_sees_the_prompt(self):
        bbs, door, w = self.chatting_at_the_consent_prompt()
        w.keys("C-]")
        w.wait_for("[watcher ended 0]")
        # The chat has ended with nobody in it: the consent screen is back.
        door.expect(WELCOME)
        door.settle()
        again = Watcher(self, bbs)
        again.wait_for("Press [Y] to continue")
        wait_until(lambda: again.rows()[:23] == caller_screen(door)[:23], 5,
                   "the new watcher's screen to match the caller's")
        self.assertNotIn("the sysop here", again.text())
        # The caller's keys are answers again, not chat.
        door.send("N\r")
        door.expect(h.QUESTIONS["ansi"]["closing_end"])
        door.send("\r")
        self.finish(door, 0)


class ChatFromTheSysopsTerminal(DoorCase):
    def sysop_types(self, door, data):
        os.write(door.console, data)

    def chatting_at_the_consent_prompt(self):
        """A caller on its own line at the consent prompt, in a chat the
        sysop began with F10 on the door's terminal."""
        bbs = self.bbs("ansi")
        door = self.door(bbs, console=True, env={"QUILL_CONSOLE": "stdio"})
        h.Caller(door, "ansi").through_screen_file()
        door.expect(WELCOME)
        door.settle()
        self.sysop_types(door, F10)
        door.expect("Hi, This Is Ray")
        return bbs, door

    def test_both_sides_chat_and_escape_gives_the_consent_prompt_back(self):
        bbs, door = self.chatting_at_the_consent_prompt()
        door.send("hello sysop")
        expect_chat_text(door, "hello sysop")  # the caller's own echo
        self.sysop_types(door, b"hi caller")
        expect_chat_text(door, "hi caller")
        time.sleep(0.1)
        self.sysop_types(door, b"\x1b")  # Escape alone
        door.expect(WELCOME)
        complete_after_the_consent(self, bbs, door)

    def test_the_callers_ctrl_x_ends_the_chat(self):
        bbs, door = self.chatting_at_the_consent_prompt()
        door.send("bye\x18")
        door.expect(WELCOME)
        complete_after_the_consent(self, bbs, door)


if __name__ == "__main__":
    unittest.main()
