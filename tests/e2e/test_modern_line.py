"""Callers as BBS software of today hands them over: DOOR32.SYS in place of
DOOR.SYS, the client's telnet stream on a socket handle, and terminals that
speak UTF-8 and VT rules instead of code page 437 and ANSI-BBS rules."""

import itertools
import time
import unittest

import pyte

import door_harness as h
import terminal
from door_case import DoorCase
from test_bbs_setups import decline_on_a_pty

IAC, SB, SE = b"\xff", b"\xfa", b"\xf0"
WILL, WONT, DO, DONT = b"\xfb", b"\xfc", b"\xfd", b"\xfe"
ECHO, SGA, TTYPE, NAWS, LINEMODE = b"\x01", b"\x03", b"\x18", b"\x1f", b"\x22"

# What the door sends first with QUILL_TERMINAL=auto: where a clear made away
# from the top left leaves the cursor, how far one two-byte character moves
# it, where the farthest corner is; then the cursor goes home.
PROBE = b"\x1b[2;2H\x1b[2J\x1b[6n\x1b[H\xc3\xa9\x1b[6n\x1b[999;999H\x1b[6n\x1b[H"


def first_question(mode):
    return h.QUESTIONS[mode]["welcome"]


class Door32Files(DoorCase):
    """DOOR32.SYS through the real door: which terminal mode the caller gets,
    what the sysop is told, and which file wins."""

    def reach_welcome(self, bbs, mode, env=None):
        door = self.door(bbs, env=env)
        caller = h.Caller(door, mode)
        caller.through_screen_file()
        door.expect(first_question(mode))
        door.hang_up()
        self.finish(door, 157)
        if mode == "ascii":
            self.assertNotSent(door, "\x1b[")
        return door

    def test_table_of_drop_files(self):
        lines = h.door32_sys_lines
        cases = [
            # name, DOOR32.SYS lines, file name, keep DOOR.SYS, mode, told the sysop
            ("emulation 0 is ASCII", lines(comm=1, emulation=0), "DOOR32.SYS", False,
             "ascii", None),
            ("emulation 1 is ANSI", lines(comm=1, emulation=1), "DOOR32.SYS", False, "ansi", None),
            ("Avatar reads as ANSI", lines(comm=1, emulation=2), "DOOR32.SYS", False, "ansi",
             None),
            ("emulation 3 is RIP", lines(comm=1, emulation=3), "DOOR32.SYS", False, "rip", None),
            ("Max Graphics reads as ANSI", lines(comm=1, emulation=4), "DOOR32.SYS", False,
             "ansi", None),
            ("an unknown emulation is ASCII", lines(comm=1, emulation=9), "DOOR32.SYS", False,
             "ascii", "DOOR32.SYS line 10: emulation 9"),
            ("comm type 2 with handle -1 is the caller on standard input and output",
             lines(comm=2, handle=-1), "DOOR32.SYS", False, "ansi", None),
            ("a handle that is no open socket", lines(comm=2, handle=99), "DOOR32.SYS", False,
             "ansi", "socket handle 99 is not an open socket"),
            ("lower-case name", lines(comm=2), "door32.sys", False, "ansi", None),
            ("a file that ends early keeps ASCII", lines(comm=2)[:9], "DOOR32.SYS", False,
             "ascii", "DOOR32.SYS line 10: missing: the file ends after line 9 of 11"),
            ("binary and long lines",
             lines(comm=2)[:7] + ["\x00\xff\x1b[2J", "9" * 5000, "1", "7" * 300],
             "Door32.Sys", False, "ansi",
             "DOOR32.SYS line 8: expected the security level (a number), got"),
            ("DOOR.SYS wins when both are there", lines(comm=2, emulation=0), "DOOR32.SYS",
             True, "ansi", None),
        ]
        for name, door32, file_name, keep_door_sys, mode, told in cases:
            with self.subTest(name):
                bbs = self.bbs("ansi")
                if not keep_door_sys:
                    bbs.remove_door_sys()
                bbs.write_door32_sys(lines=door32, file_name=file_name)
                door = self.reach_welcome(bbs, mode)
                if told is None:
                    self.assertNotIn("QUILL:", door.stderr)
                else:
                    self.assertIn(told, door.stderr)
                self.assertNotIn(b"QUILL:", door.received)

    def test_the_caller_fields_fill_the_draft(self):
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        bbs.write_door32_sys(comm=1, record=77, name="MARY ANN SMITH", security=99,
                             minutes=30, node=4)
        self.complete(bbs, "ansi", h.Draft(first=None, last=None))
        self.assert_one_draft(bbs, 12.50, USER_ID=77, FIRST_NAME="MARY", LAST_NAME="ANN",
                              BIRTHDATE=None, ADDRESS="12 ELM STREET")

    def test_local_mode_without_a_keyboard_ends_at_once(self):
        # (DOOR32.SYS comm type 0 is no local mode: the caller is on
        # standard input and output, see test_drop_files.)
        for name, write in (
                ("DOOR.SYS COM0:", lambda b: b.write_door_sys(port="COM0:")),):
            with self.subTest(name):
                bbs = self.bbs("ansi")
                write(bbs)
                started = time.monotonic()
                door = self.door(bbs)
                self.finish(door, 1, timeout=20)
                self.assertLess(time.monotonic() - started, 10)
                self.assertIn("standard input is not a terminal", door.stderr)
                self.assertEqual(door.received, b"")
                self.assert_nothing_written(bbs)

    def test_door_sys_numbers_saturate_and_are_told(self):
        bbs = self.bbs("ansi")
        fields = h.door_sys_lines()
        fields[18] = "9" * 5000  # minutes left: the most a field holds, not time expired
        fields[14] = "12AB"      # security level: the number it begins with
        fields[20] = "lots"      # page length: no number at all
        bbs.write_door_sys(lines=fields[:30])
        door = self.reach_welcome(bbs, "ansi")
        self.assertIn("DOOR.SYS line 19: the minutes left is out of range; taken as 32767",
                      door.stderr)
        self.assertIn('DOOR.SYS line 21: expected the page length (a number), got "lots"',
                      door.stderr)
        self.assertIn("DOOR.SYS line 31: missing", door.stderr)
        self.assertNotIn("line 15", door.stderr)


    def test_remarks_never_reach_a_caller_whose_terminal_is_standard_error(self):
        # A pty door runner: standard error is the caller's terminal too.
        bbs = self.bbs("ansi")
        fields = h.door_sys_lines()
        fields[20] = "lots"
        bbs.write_door_sys(lines=fields)
        door = decline_on_a_pty(self, bbs)
        self.assertNotSent(door, "page length")


class TelnetCaller(h.Caller):
    """A telnet client: every answer goes out in pieces, with negotiations and
    subnegotiations between them, split in the middle of a command, and Enter
    as CR NUL or CR LF in turn. Data bytes 0xFF are sent as IAC IAC."""

    def __init__(self, door, mode):
        super().__init__(door, mode)
        self.enters = itertools.cycle([b"\r\0", b"\r\n"])
        door.send = self.send

    def send(self, text):
        data = h.as_bytes(text)
        enter = b""
        if data.endswith(b"\r"):
            data, enter = data[:-1], next(self.enters)
        mid = len(data) // 2
        first, second = (part.replace(IAC, IAC + IAC) for part in (data[:mid], data[mid:]))
        pieces = [first + IAC + WILL, LINEMODE + second + IAC + SB + NAWS + b"\x00",
                  b"\x50\x00\x19" + IAC + SE + IAC, DO + ECHO + enter]
        for piece in pieces:
            self.door.sock.sendall(piece)
            time.sleep(0.01)


class Telnet(DoorCase):
    def test_negotiations_everywhere_leave_exactly_the_typed_values(self):
        bbs = self.bbs("ansi", screens=False)
        bbs.write(bbs.root + "/WELCOME.SCR", "Caf\xff corner\r\n")
        bbs.write(bbs.root + "/THANKS.SCR", "Thank you for your draft\r\n")
        bbs.remove_door_sys()
        door = self.door(bbs, door32={"comm": 2, "emulation": 1})
        # What a client says at connect.
        door.sock.sendall(IAC + WILL + NAWS + IAC + SB + NAWS + b"\x00\x50\x00\x19" + IAC + SE +
                          IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + TTYPE + IAC + SB +
                          TTYPE + b"\x00ANSI" + IAC + SE)
        caller = TelnetCaller(door, "ansi")
        caller.through_screen_file()
        # IAC IAC is the data byte 0xFF, which a line input ignores: the Y counts.
        caller.line("welcome", "\xffY")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assert_one_draft(bbs, 12.50, FIRST_NAME="JOHN", LAST_NAME="PUBLIC",
                              ADDRESS="12 ELM STREET", CITY="SPRINGFIELD", STATE="IL",
                              ZIPCODE="62701-1234", HPHONE="217-321-4567", CK_CK_NO="1001",
                              CK_ROUTING="031234560", CK_ACCTNO="987654321",
                              CK_DLNO="ILN1357924", USER_ID=5)
        self.assertSent(door, b"Caf\xff\xff corner")
        # The door took no part in the protocol: every IAC it sent is a doubled 0xFF.
        self.assertNotIn(IAC, door.received.replace(IAC + IAC, b""))

    def test_telnet_setting_on_standard_input_and_output(self):
        bbs = self.bbs("ascii")
        door = self.door(bbs, env={"QUILL_TELNET": "1"})
        door.sock.sendall(IAC + WILL + NAWS)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        door.expect(first_question("ascii"))
        door.send(IAC + DO + ECHO + b"N\r\n")
        caller.closing("No draft taken, goodbye")
        self.finish(door, 0)

    def test_telnet_off_for_a_handle_that_carries_clean_bytes(self):
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        door = self.door(bbs, door32={"comm": 2}, env={"QUILL_TELNET": "0"})
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        door.expect(first_question("ansi"))
        # Without telnet, 0xFF is an ordinary byte both ways and nothing is doubled.
        door.send(b"\xffN\r")
        caller.closing("No draft taken, goodbye")
        self.finish(door, 0)

    def test_a_bad_setting_is_told_and_ends_the_run(self):
        bbs = self.bbs("ansi")
        for setting, told in (({"QUILL_TELNET": "yes"}, "QUILL_TELNET=yes: expected 0 or 1"),
                              ({"QUILL_TERMINAL": "latin1"},
                               "QUILL_TERMINAL=latin1: expected cp437, utf8 or auto")):
            with self.subTest(setting):
                door = self.door(bbs, env=setting)
                self.finish(door, 1)
                self.assertIn(told, door.stderr)
                self.assertIn("Cannot Open Communications Port!", door.stderr)


def to_confirmation(caller):
    caller.through_screen_file()
    caller.welcome()
    caller.form(h.Draft(), confirm=None)
    caller.door.settle()


class Utf8Caller(h.Caller):
    """A caller on a UTF-8 terminal: the questions arrive in UTF-8."""

    def __init__(self, door, mode):
        super().__init__(door, mode)
        self.q = {key: h.as_bytes(text).decode("cp437").encode("utf-8")
                  for key, text in self.q.items()}


class Profiles(DoorCase):
    def run_to_confirmation(self, env=None):
        bbs = self.bbs("ansi")
        door = self.door(bbs, env=env)
        utf8 = (env or {}).get("QUILL_TERMINAL") == "utf8"
        to_confirmation((Utf8Caller if utf8 else h.Caller)(door, "ansi"))
        door.hang_up()
        self.finish(door, 157)
        return door.received

    def test_utf8_on_a_vt_terminal_shows_what_an_ansi_bbs_terminal_shows(self):
        default = self.run_to_confirmation()
        utf8 = self.run_to_confirmation({"QUILL_TERMINAL": "utf8"})
        self.assertNotEqual(default, utf8)
        utf8.decode("utf-8")  # strictly valid
        self.assertIn("\u2584\u2584".encode(), utf8)  # the frame of the check picture
        date = {h.today(): "MM/DD/YY"}
        bbs_rules = terminal.render(default, date)
        vt_rules = terminal.render(utf8, date, encoding="utf-8", screen_class=pyte.Screen)
        self.assertEqual(vt_rules, bbs_rules)
        # Without the homing, a VT terminal shows the default stream elsewhere.
        self.assertNotEqual(terminal.render(default, date, screen_class=pyte.Screen), bbs_rules)

    def test_a_rip_caller_gets_the_pc_bytes_whatever_the_setting(self):
        # A RIP terminal draws its text with the PC's font: the check's bank
        # marks and the routing button's label stay code page 437 bytes.
        def rip_run(env):
            door = self.door(self.bbs("rip"), env=env)
            to_confirmation(h.Caller(door, "rip"))
            door.hang_up()
            self.finish(door, 157)
            return door.received
        default = rip_run(None)
        self.assertIn(b"!|@0X5K\xde\\||@3A5K\xde\\||@815K\xba\xfe", default)
        self.assertIn(b"similar to \xde\\|)<>", default)
        for setting in ("utf8", "auto"):
            with self.subTest(setting):
                got = rip_run({"QUILL_TERMINAL": setting})
                self.assertNotIn("\u2590".encode(), got)
                self.assertEqual(got, default)

    def test_utf8_leaves_the_attributes_reset(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, env={"QUILL_TERMINAL": "utf8"})
        caller = Utf8Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("N")
        caller.closing("No draft taken, goodbye")
        self.finish(door, 0)
        self.assertTrue(door.received.endswith(b"\x1b[0m"), door.received[-40:])

    def start_auto(self, answer):
        bbs = self.bbs("ansi")
        door = self.door(bbs, env={"QUILL_TERMINAL": "auto"})
        door.expect(PROBE, timeout=10)
        self.assertTrue(door.received.startswith(PROBE), door.received[:60])
        if answer:
            door.send(answer)
        return door

    def received_until_welcome(self, door, mode="ansi", utf8=False):
        caller = (Utf8Caller if utf8 else h.Caller)(door, mode)
        caller.through_screen_file()
        door.expect(first_question(mode))
        door.hang_up()
        self.finish(door, 157)
        return door.received

    def test_auto_asks_the_terminal(self):
        reference = {}
        for profile, env in (("cp437", None), ("utf8", {"QUILL_TERMINAL": "utf8"})):
            bbs = self.bbs("ansi")
            reference[profile] = self.received_until_welcome(self.door(bbs, env=env),
                                                             utf8=profile == "utf8")
        for name, answer, profile in (
                ("a UTF-8 VT terminal", b"\x1b[2;2R\x1b[1;2R\x1b[25;80R", "utf8"),
                ("an ANSI-BBS terminal", b"\x1b[1;1R\x1b[1;3R\x1b[25;80R", "cp437"),
                ("an ANSI-BBS terminal that does not say its size", b"\x1b[1;1R\x1b[1;3R",
                 "cp437"),
                ("silence", b"", "cp437"),
                ("only one answer", b"\x1b[1;1R", "cp437")):
            with self.subTest(name):
                started = time.monotonic()
                door = self.start_auto(answer)
                got = self.received_until_welcome(door, utf8=profile == "utf8")
                self.assertEqual(got[len(PROBE):], reference[profile])
                self.assertLess(time.monotonic() - started, 15)

    def test_auto_measures_its_own_clear(self):
        # The BBS cleared and homed the screen just before it started the door
        # (as ENiGMA½ does): only the probe's own clear tells the terminals apart.
        before = "Select: D\r\n\x1b[2J\x1b[H"
        reference = self.received_until_welcome(self.door(self.bbs("ansi")))
        in_place = terminal.render(reference)
        for name, screen_class in (("a VT terminal behind a converting BBS", pyte.Screen),
                                   ("an ANSI-BBS terminal", terminal.BbsScreen)):
            with self.subTest(name):
                door = self.door(self.bbs("ansi"), env={"QUILL_TERMINAL": "auto"})
                door.expect(PROBE, timeout=10)
                door.send(terminal.answers_to(door.received, "cp437", screen_class, (80, 25),
                                              before=before))
                got = self.received_until_welcome(door)
                self.assertEqual(terminal.render(got, screen_class=screen_class, before=before),
                                 in_place)
                if screen_class is terminal.BbsScreen:
                    # A terminal that homes on a clear gets the door's bytes as they are.
                    self.assertEqual(got[len(PROBE):], reference)
                else:
                    self.assertIn(b"\x1b[2J\x1b[H", got[len(PROBE):])

    def test_auto_never_asks_an_ascii_caller(self):
        bbs = self.bbs("ascii")
        plain = self.received_until_welcome(self.door(bbs), "ascii")
        door = self.door(bbs, env={"QUILL_TERMINAL": "auto"})
        self.assertEqual(self.received_until_welcome(door, "ascii"), plain)

    def test_answers_never_reach_a_prompt(self):
        # The terminal answers the probe at once; the draft holds exactly what
        # was typed.
        door = self.start_auto(b"\x1b[3;3R\x1b[1;2R")
        caller = Utf8Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assert_one_draft(door.bbs, 12.50, ADDRESS="12 ELM STREET", CITY="SPRINGFIELD",
                              FIRST_NAME="JOHN", LAST_NAME="PUBLIC")

    def test_a_late_answer_after_silence_is_dropped(self):
        door = self.start_auto(b"")
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        door.expect(first_question("ansi"))
        # The terminal was slow: both answers come now, just before the
        # caller's Y. Typed into the prompt they would make the answer "[1;1R...".
        door.send(b"\x1b[1;1R\x1b[1;3RY\r")
        door.expect(h.QUESTIONS["ansi"]["kind"])
        door.hang_up()
        self.finish(door, 157)


if __name__ == "__main__":
    unittest.main()
