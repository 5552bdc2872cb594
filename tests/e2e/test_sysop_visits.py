"""The sysop's chat and shell while the caller's field waits, on the real
door: afterwards the caller's screen is as it was. ANSI callers' screens are
rendered (an ANSI-BBS terminal, which homes the cursor on a clear) before and
after and compared cell by cell; RIP callers get the check's drawing commands
again; plain-text callers the question again. The typing the caller had done
in the field stays, and the draft holds it."""

import os
import re
import time
import unittest

import door_harness as h
from door_case import DoorCase
import pyte

from terminal import render
from test_watch import HAVE_TMUX, Watcher, WatchedDoor, caller_screen, wait_until

F5 = b"\x1b[15~"  # xterm's F5: the shell
F10 = b"\x1b[21~"  # xterm's F10: chat

# The fields after the check number, in the order the form asks them, with
# the value typed and the field's width.
REST_OF_THE_FORM = [("address", "12 ELM STREET", 40), ("city", "SPRINGFIELD", 30),
                    ("state", "IL", 2), ("zipcode", "62701-1234", 10),
                    ("phone", "2173214567", None), ("dollars", "12", None),
                    ("cents", "50", None), ("routing", "031234560", None),
                    ("account", "987654321", None)]


def seen(data):
    """The caller's ANSI screen as the eye sees it: the rendering, with the
    foreground of a blank cell (which no terminal shows) left out."""
    lines = render(data).splitlines()
    text = lines[2:27]
    fg = lines[28:53]
    for i, (chars, colours) in enumerate(zip(text, fg)):
        fg[i] = "".join("." if c == " " else f for c, f in zip(chars[1:-1], colours))
    return "\n".join(lines[:28] + fg + lines[53:]) + "\n"


class XtermScreen(pyte.Screen):
    """pyte with the scrolls of a region that ncurses sends an xterm (CSI S
    and CSI T), which pyte itself leaves out."""

    def _margins(self):
        return self.margins or pyte.screens.Margins(0, self.lines - 1)

    def scroll_up(self, count=1):
        saved = (self.cursor.x, self.cursor.y)
        self.cursor.y = self._margins().bottom
        for _ in range(count or 1):
            self.index()
        self.cursor.x, self.cursor.y = saved

    def scroll_down(self, count=1):
        saved = (self.cursor.x, self.cursor.y)
        self.cursor.y = self._margins().top
        for _ in range(count or 1):
            self.reverse_index()
        self.cursor.x, self.cursor.y = saved


class XtermStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, S="scroll_up", T="scroll_down")


def plain(data):
    """The bytes without their colour changes (a chat sends one per burst)."""
    return re.sub(rb"\x1b\[[0-9;]*m", b"", data)


def missing_in_order(data, *parts):
    """The first part that does not appear in data after the one before it,
    or None."""
    at = 0
    for part in parts:
        at = data.find(h.as_bytes(part), at)
        if at < 0:
            return part
        at += len(h.as_bytes(part))
    return None


def shell_that_exits(bbs):
    """A COMSPEC that leaves at once: the sysop came back straight away."""
    script = os.path.join(bbs.root, "shell.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(script, 0o755)
    return {"COMSPEC": script, "SHELL": script}


class VisitingSysop:
    """The sysop at the door's own terminal (a pty, QUILL_CONSOLE=stdio),
    with a caller on another line."""

    def start(self, mode):
        self.bbs = self.bbs(mode)
        env = shell_that_exits(self.bbs)
        env["QUILL_CONSOLE"] = "stdio"
        self.door = self.door(self.bbs, console=True, env=env)
        self.caller = h.Caller(self.door, mode)
        caller = self.caller
        caller.through_screen_file()
        caller.welcome("Y")
        caller.kind("P")
        if mode == "rip":
            caller.line("joint", "N")
        elif mode == "ansi":
            caller.field("joint", "N")
        else:
            caller.line("joint", "")
        caller.field("first", "JOHN", 20)
        caller.field("last", "PUBLIC", 20)
        caller.field("check_no", "1001")

    def sysop_types(self, data):
        os.write(self.door.console, data)

    def chat(self):
        """A chat in which both sides type; the sysop ends it with Escape."""
        door = self.door
        self.sysop_types(F10)
        door.expect("Hi, This Is Ray")
        door.send("Hi, DAYTON")
        self.sysop_types(b"hello from sysop")
        wait_until(lambda: door._read(0.1) is not None and
                   b"hello from sysop" in plain(door.received[door.mark:]), 10,
                   "the sysop's chat text")
        time.sleep(0.1)
        self.sysop_types(b"\x1b")

    def shell(self):
        self.sysop_types(F5)
        self.door.expect("I'm Back!")

    def answer_from(self, key, typed_before="", until=None):
        """The fields from key on (up to, not including, until), of which
        typed_before was typed already."""
        keys = [k for k, _, _ in REST_OF_THE_FORM]
        end = keys.index(until) if until else len(keys)
        for name, value, width in REST_OF_THE_FORM[keys.index(key):end]:
            if name == "zipcode" and self.caller.mode == "ansi":
                value = h.digits(value)
            if name == key:
                self.door.send(value[len(typed_before):] + "\r")
            else:
                self.caller.field(name, value, width)

    def finish_the_draft(self, confirmation_seen=False):
        if confirmation_seen:
            self.door.send("Y\r")
        else:
            self.caller.field("confirm", "Y")
        self.assertEqual(self.caller.identity("E", h.Identity()), "done")
        self.caller.closing("Thank you for your draft")
        self.finish(self.door, 1)
        self.assert_one_draft(self.bbs, 12.50, ADDRESS="12 ELM STREET", CITY="SPRINGFIELD",
                              CK_ROUTING="031234560")


class AnsiCallersScreen(VisitingSysop, DoorCase):
    maxDiff = None

    def screen(self):
        self.door.settle()
        return seen(self.door.received)

    def sysops_rows(self):
        """Rows 1 to 23 of the sysop's terminal (an xterm on the door's pty)."""
        screen = XtermScreen(80, 25)
        XtermStream(screen).feed(self.door.console_output.decode("utf-8", "replace"))
        return [row.rstrip() for row in screen.display[:23]]

    def visit_leaves_the_screen(self, visit, question, typed=""):
        """Typed into the field of question, the sysop's visit, and the
        screen again as it was, question asked again."""
        if typed:
            self.door.send(typed)
        before = self.screen()
        self.assertIn(h.QUESTIONS["ansi"][question].split("(")[0], before)
        # The sysop's terminal shows the caller's screen, at its next refresh.
        wait_until(lambda: self.sysops_rows() == caller_screen(self.door)[:23], 5,
                   "the sysop's terminal to show the caller's screen")
        visit()
        self.door.expect(h.QUESTIONS["ansi"][question])
        after = self.screen()
        self.assertEqual(before, after, "the screen after the sysop's visit")
        self.assertNotIn("DAYTON", after)
        self.assertNotIn("I'm Back", after)
        try:
            wait_until(lambda: self.sysops_rows() == caller_screen(self.door)[:23], 5,
                       "the sysop's terminal to show the caller's screen again")
        except AssertionError:
            self.assertEqual(self.sysops_rows(), caller_screen(self.door)[:23],
                             "the sysop's terminal after the visit")

    def test_a_chat_and_a_shell_in_a_field_and_a_chat_at_the_confirmation(self):
        self.start("ansi")
        self.door.expect(h.QUESTIONS["ansi"]["address"])
        self.visit_leaves_the_screen(self.chat, "address", typed="12 EL")
        self.answer_from("address", typed_before="12 EL", until="routing")
        self.door.expect(h.QUESTIONS["ansi"]["routing"])
        self.visit_leaves_the_screen(self.shell, "routing", typed="0312")
        self.answer_from("routing", typed_before="0312")
        self.door.expect(h.QUESTIONS["ansi"]["confirm"])
        # The picture the caller approves, with "Pay to the" and every answer
        # where it belongs.
        self.visit_leaves_the_screen(self.chat, "confirm")
        self.finish_the_draft(confirmation_seen=True)


class RipCallersScreen(VisitingSysop, DoorCase):
    def test_after_a_chat_and_a_shell_the_check_is_drawn_again_with_the_answers(self):
        self.start("rip")
        door = self.door
        city = h.QUESTIONS["rip"]["city"]
        self.caller.field("address", "12 ELM STREET", 40)
        door.expect(city)
        door.send("SPRI")
        door.settle()
        for visit in (self.chat, self.shell):
            visit()
            since = door.mark
            door.expect(city)
            door.settle()
            again = door.received[since:]
            # The heading and the check's labels, every answer of the pass on
            # the check, the signature, then the waiting question in its
            # window and what the caller had typed.
            self.assertIsNone(missing_in_order(
                again, "!|1K|*", "!|@CK1YCheck No:", "!|@0V3YPay to the",
"!|@0V4BOrder of:", "!|B0W2C5C2P|@0X28JOHN",
                "!|B5K2CA02Q|@5K28PUBLIC", "!|BEM1XGP2C|@EP1Y1001",
                "|@9657John Public", "!|B0V2Q9S33|@0X2O12 ELM STREET",
                "!|w04080X0812|e", city, "SPRI"), again)
            self.assertTrue(plain(again).endswith(b"SPRI"), again[-200:])
        self.answer_from("city", typed_before="SPRI")
        self.finish_the_draft()


class AsciiCallersScreen(VisitingSysop, DoorCase):
    def test_after_a_chat_and_a_shell_the_question_comes_again_with_the_typing(self):
        self.start("ascii")
        door = self.door
        self.caller.field("address", "12 ELM STREET", 40)
        door.expect(h.QUESTIONS["ascii"]["city"])
        door.send("SPRI")
        door.settle()
        # The field shown again at its width, the cursor back at its start and
        # over what was typed.
        field_again = "\r\n City     : SPRI" + " " * 26 + "\b" * 30 + "SPRI"
        for visit in (self.chat, self.shell):
            visit()
            door.expect(field_again)
            door.settle()
            self.assertEqual(door.received[door.mark:], b"", "more than the question again")
        self.assertNotSent(door, "\x1b[")
        self.answer_from("city", typed_before="SPRI")
        self.finish_the_draft()


@unittest.skipUnless(HAVE_TMUX, "tmux is not installed")
class WatchersPicture(WatchedDoor, DoorCase):
    def test_the_watcher_and_the_caller_see_the_form_again_after_a_shell_and_a_chat(self):
        bbs, door, w = self.attached()
        caller = h.Caller(door, "ansi")
        door.send("\r")  # through the screen file
        caller.welcome("Y")
        caller.kind("P")
        caller.field("joint", "N")
        caller.field("first", "JOHN", 20)
        door.expect(h.QUESTIONS["ansi"]["last"])
        door.send("PUB")
        door.settle()
        before = seen(door.received)
        wait_until(lambda: w.rows()[:23] == caller_screen(door)[:23], 5,
                   "the watcher's screen to match the caller's")

        w.keys("F5")
        w.wait_for("WATCH$")
        w.type("exit")
        w.keys("Enter")
        door.expect("I'm Back!")
        door.expect(h.QUESTIONS["ansi"]["last"])
        door.settle()
        self.assertEqual(seen(door.received), before)
        wait_until(lambda: w.rows()[:23] == caller_screen(door)[:23], 5,
                   "the watcher's screen to match the caller's after the shell")

        w.keys("F10")
        door.expect("Hi, This Is Ray")
        w.type("hello from sysop")
        w.wait_for("hello from sysop")
        w.keys("Escape")
        door.expect(h.QUESTIONS["ansi"]["last"])
        door.settle()
        self.assertEqual(seen(door.received), before)
        wait_until(lambda: w.rows()[:23] == caller_screen(door)[:23], 5,
                   "the watcher's screen to match the caller's after the chat")
        self.assertNotIn("hello from sysop", w.text())
        door.send("LIC\r")
        door.expect(h.QUESTIONS["ansi"]["check_no"])
        door.hang_up()
        self.finish(door, 157)


if __name__ == "__main__":
    unittest.main()
