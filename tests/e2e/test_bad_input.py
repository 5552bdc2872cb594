"""Bad input from outside: a caller who sends thousands of random bytes (NUL,
ESC, 0xFF, DEL, escape sequences) into every prompt, and configuration
files, drop files, user files and screen files with lines of thousands of
characters. The door under the sanitizers must never crash, overflow a field
or write a broken record."""

import os
import random
import time
import unittest

import door_harness as h
from door_case import DoorCase

SEQUENCES = [b"\x1b[2J", b"\x1b[999;999H", b"\x1b[=255h", b"\x1b[0;1;5;7;30;47m", b"\x1b[6n",
             b"\x1b]0;title\x07", b"\x1b[?25l", b"\xff\xfb\x01\xff\xfd\x03", b"\x1b\x1b\x1b[",
             b"\x1b[" + b"9" * 300 + b"m", b"!|1K|*", b"\x00" * 60, b"\x7f" * 20,
             b"\x18\x0b\x13\x11", b"\x1b[A\x1b[B\x1b[C\x1b[D"]


def noise(rng, size, allow_enter=False):
    """Random bytes mixed with escape sequences; Enter only when allowed."""
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.15:
            out += rng.choice(SEQUENCES)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    if not allow_enter:
        out = out.replace(b"\r", b"")
    return bytes(out)


class NoisyCaller(h.Caller):
    """At every question, thousands of bytes of noise first, then enough
    backspaces to wipe what the noise typed, then the real answer."""

    def __init__(self, door, mode, rng, size=2500):
        super().__init__(door, mode)
        self.rng = rng
        self.size = size
        self.noise_sent = 0

    def ask(self, key, text):
        self.door.expect(self.q[key])
        data = noise(self.rng, self.size)
        self.door.send(data)
        self.noise_sent += len(data)
        self.door.settle(quiet=0.1)
        self.door.send("\b" * 120)
        self.door.settle(quiet=0.1)
        self.door.send(text)


class NoiseAtEveryPrompt(DoorCase):
    def noisy_draft(self, mode):
        bbs = self.bbs(mode, id_req="B")
        door = self.door(bbs)
        caller = NoisyCaller(door, mode, random.Random("noise-" + mode))
        caller.through_screen_file()
        caller.welcome("Y")
        draft = h.Draft(joint=("MARY", "PUBLIC"))
        self.assertEqual(caller.form(draft), "confirmed")
        self.assertEqual(caller.identity("B", h.Identity(choice="C", state="IL")), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assertGreater(caller.noise_sent, 50000)
        self.assert_one_draft(
            bbs, 12.50, FIRST_NAME="JOHN", LAST_NAME="PUBLIC", CK_F_NAME2="MARY",
            CK_L_NAME2="PUBLIC", ADDRESS="12 ELM STREET", CITY="SPRINGFIELD", STATE="IL",
            ZIPCODE="62701-1234", HPHONE="217-321-4567", CK_CK_NO="1001",
            CK_ROUTING="031234560", CK_ACCTNO="987654321", CK_DLNO="ILN1357924",
            CK_SSNO="123456789")

    def test_ascii(self):
        self.noisy_draft("ascii")

    def test_ansi(self):
        self.noisy_draft("ansi")

    def test_rip(self):
        self.noisy_draft("rip")


class NulFlood(DoorCase):
    def test_keys_after_a_burst_of_nul_bytes_are_taken_at_once(self):
        # Line noise of NUL bytes must not hold up the keys that follow it.
        bbs = self.bbs("ansi")
        door = self.door(bbs)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        door.expect(caller.q["welcome"])
        started = time.monotonic()
        door.send(b"\x00" * 5000 + b"Y\r")
        door.expect(caller.q["kind"], timeout=30)
        self.assertLess(time.monotonic() - started, 3.0)
        door.hang_up()
        self.finish(door, 157)


class ChaosCallers(DoorCase):
    """Callers who send nothing but noise, Enter included, for a few seconds
    and then hang up. Whatever path that takes through the door, it ends
    with one of its statuses, and any table it wrote is whole."""

    def test_random_callers(self):
        for seed in range(6):
            mode = ("ascii", "ansi", "rip")[seed % 3]
            with self.subTest(seed=seed, mode=mode):
                rng = random.Random(seed)
                bbs = self.bbs(mode, id_req="EDSB"[seed % 4])
                door = self.door(bbs, *(["/$5"] if seed % 2 else []))
                deadline = time.monotonic() + 4
                while time.monotonic() < deadline and door.proc.poll() is None:
                    # Answers the door can take, among the noise.
                    chunk = noise(rng, 600, allow_enter=True)
                    chunk += rng.choice([b"Y\r", b"P\r", b"B\r", b"J\r", b"\r", b"D\r", b"S\r",
                                         b"031234560\r", b"2173214567\r", b"IL\r"])
                    try:
                        door.send(chunk)
                    except OSError:
                        break
                    door.settle(quiet=0.02, timeout=0.2)
                door.hang_up()
                status = door.finish(timeout=20)
                self.assertIsNone(door.sanitizer_report(), "the sanitizers complained")
                self.assertIn(status, (0, 1, 157), door.stderr[-2000:])
                if bbs.table_file():
                    records = bbs.records()
                    self.assertEqual(h.table_header(bbs.table_file())[1], len(records))
                    for record in records:
                        self.assertLessEqual(record["TOTAL_DUE"], 9999.99)


class LongLines(DoorCase):
    def test_configuration_lines_of_thousands_of_characters(self):
        bbs = self.bbs("ansi")
        long_name = "Harbourlight " + "N" * 6000
        bbs.write_config(lines=[bbs.dir + "   " + "r" * 6000, long_name, "4" * 6000,
                                "3F8" + "0" * 6000, "Standard" + "s" * 6000, "0" * 6000,
                                "%" + "E" * 6000 + "%", "0" + " " * 6000, ";" + "c" * 6000,
                                "Title " + "t" * 6000, "N" + "n" * 6000, "MEMBERS" + "X" * 72,
                                "D" + "d" * 6000, "-" * 6000, "Payee " + "P" * 6000,
                                "-" * 6000, "-" * 6000, "never read " * 600])
        door = self.door(bbs)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("D", h.Identity(choice="C")), "done")
        caller.closing("Thank you")
        self.finish(door, 1)
        # The BBS name is cut to the title's 66 columns, the payee to 40.
        self.assertSent(door, b"\xb3" + ("Harbourlight " + "N" * 53).encode() + b"\x1b[1;37m\xb3")
        self.assertSent(door, b" Order of : " + ("Payee " + "P" * 34).encode() + b"    Amount:$")
        # A table name of the longest 79 characters, in the working directory
        # (a longer one is refused: test_store_failures.LongTableName).
        tables = [n for n in os.listdir(bbs.root) if n.endswith(".dbf")]
        self.assertEqual(tables, ["MEMBERS" + "X" * 72 + ".dbf"])
        self.assertEqual(len(h.read_table(os.path.join(bbs.root, tables[0]))), 1)
        self.assertEqual(bbs.marker(), "12.50")

    def test_a_bbs_directory_too_long_to_hold(self):
        bbs = self.bbs("ansi")
        bbs.write_config(lines=h.config_lines("/" + "d" * 6000))
        door = self.door(bbs)
        self.finish(door, 1, timeout=45)
        self.assertIn("Could Not Read", door.stderr)
        self.assertEqual(door.received, b"")

    # DOOR.SYS lines read whole (the others are read word by word).
    TEXT_LINES = (9, 10, 11, 12, 13, 16, 22, 24, 31, 35, 36, 37, 38, 39, 42, 43, 44, 49)

    def test_drop_file_text_lines_of_thousands_of_characters(self):
        bbs = self.bbs("ansi")
        lines = h.door_sys_lines()
        for i in self.TEXT_LINES:
            lines[i] = lines[i] + " " + "z" * 5000
        lines[9] = "A" * 3000 + " " + "B" * 3000 + " C"
        lines[31] = "07/04/76" + "9" * 5000
        bbs.write_door_sys(lines=lines)
        door = self.complete(bbs, "ansi", h.Draft())
        self.assertSent(door, "Harbourlight BBS")
        record = self.assert_one_draft(bbs, 12.50, FIRST_NAME="JOHN", LAST_NAME="PUBLIC",
                                       USER_ID=5)
        self.assertEqual(str(record["BIRTHDATE"]), "1976-07-04")

    def test_drop_file_words_and_numbers_of_thousands_of_characters(self):
        bbs = self.bbs("ansi")
        lines = h.door_sys_lines()
        # All but the port, the minutes left and the graphics word, which
        # decide whether there is a run at all.
        for i in range(len(lines)):
            if i not in self.TEXT_LINES and i not in (0, 18, 19):
                lines[i] = lines[i] + ("9" if lines[i][-1:].isdigit() else "W") * 5000
        bbs.write_door_sys(lines=lines)
        self.complete(bbs, "ansi", h.Draft())
        record = self.assert_one_draft(bbs, 12.50)
        self.assertLessEqual(len(str(record["USER_ID"])), 6)

    def test_user_record_of_maximal_lengths(self):
        bbs = self.bbs("ascii", source="W")
        bbs.write(bbs.path("USERREC.BIN"), b"\xff" * 733)
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome()
        self.assertEqual(caller.form(h.Draft(kind="B", company="ACME TOOL WORKS")), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you")
        self.finish(door, 1)
        record = self.assert_one_draft(bbs, 12.50, ADDRESS="12 ELM STREET")
        # Length bytes of 255 are cut to each field's longest value.
        self.assertEqual(record["COMPANY"], "\u00a0" * 30)
        self.assertEqual(record["ADDRESS2"], "\u00a0" * 30)
        self.assertEqual(record["WPHONE"], "\u00a0" * 15)
        self.assertEqual(record["SECLEV_STR"], "\u00a0" * 10)
        self.assertIsNone(record["BIRTHDATE"])  # 65535 days: no date

    def test_screen_file_with_a_line_of_thousands_of_characters(self):
        bbs = self.bbs("ansi")
        line = "".join(chr(ord("a") + i % 26) for i in range(6000))
        bbs.write(os.path.join(bbs.root, "WELCOME.SCR"), h.crlf([line] + ["x" * 9000] * 50))
        door = self.door(bbs)
        door.expect("[R]edisplay file : ")
        # Pieces of 127 characters, each cut to the 66 columns of the box.
        self.assertSent(door, "\x1b[8;8H" + line[:66])
        self.assertSent(door, "\x1b[9;8H" + line[127:193])
        caller = h.Caller(door, "ansi")
        door.send("N\r")
        caller.welcome("N")
        caller.closing("No draft taken")
        self.finish(door, 0)


if __name__ == "__main__":
    unittest.main()
