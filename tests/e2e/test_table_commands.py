"""The sysop's commands on the member table, against the real binary:
`quill --verify TABLE` on the table real door runs wrote, on copies of it
spoiled from outside (a record cut short, a bad value, bytes past the count)
and on files that are no table; `quill --export TABLE` read back with
Python's csv module beside python3-dbfread, a reader that shares nothing
with the door; both on a read-only mount, and both while this process holds
the header's lock as an appending door does."""

import csv
import datetime
import fcntl
import io
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import door_harness as h
from test_store_failures import COLUMNS, NOBODY, dbf_bytes, needs_root

HEADER = 32 + 32 * 36 + 1
RECORD = 592


def run_quill(args, wrapper=(), binary=None, **options):
    env = dict(os.environ, **h.SANITIZER_ENV)
    return subprocess.run([*wrapper, binary or h.QUILL, *args], env=env, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=60, **options)


def offsets(data):
    """{column: (offset in a record, width)} from the header's descriptors."""
    found, at, pos = {}, 1, 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode()
        width = data[pos + 16]
        found[name] = (at, width)
        at += width
        pos += 32
    return found


def put(data, record, column, text):
    """data with record's (from 1) column set to text, blank-padded."""
    at, width = offsets(data)[column]
    start = HEADER + (record - 1) * RECORD + at
    value = text if isinstance(text, bytes) else text.encode("cp437")
    return data[:start] + value.ljust(width) + data[start + width:]


def with_count(data, count):
    return data[:4] + struct.pack("<I", count) + data[8:]


class TableCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        """Two drafts stored by the real door: a personal and a business account."""
        bbs = h.Bbs(graphics=h.GRAPHICS["ansi"])
        try:
            for draft in (h.Draft(), h.Draft(kind="B", first="MARY", last="SMITH")):
                door = h.Door(bbs)
                try:
                    caller = h.Caller(door, "ansi")
                    caller.through_screen_file()
                    caller.welcome("Y")
                    assert caller.form(draft) == "confirmed"
                    assert caller.identity("E", h.Identity()) == "done"
                    caller.closing("Thank you for your draft")
                    assert door.finish(timeout=30) == 1, door.stderr
                finally:
                    door.kill()
            with open(bbs.table_file(), "rb") as f:
                cls.door_table = f.read()
        finally:
            bbs.cleanup()

    def setUp(self):
        if not h.QUILL or not os.access(h.QUILL, os.X_OK):
            self.fail("QUILL_BINARY must name the quill binary (got %r)" % h.QUILL)
        self.dir = tempfile.mkdtemp(prefix="quill-table-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def table(self, data, name="MEMBERS.dbf"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o600)
        return path

    def quill(self, *args, **options):
        r = run_quill(list(args), **options)
        self.assertNotIn(b"Sanitizer", r.stderr, r.stderr)
        self.assertNotIn(b"runtime error:", r.stderr, r.stderr)
        return r

    def verify(self, data):
        path = self.table(data)
        before = os.stat(path)
        r = self.quill("--verify", path)
        after = os.stat(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data, "--verify changed the table")
        self.assertEqual((before.st_mtime_ns, before.st_size), (after.st_mtime_ns, after.st_size))
        return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")

    def test_the_door_s_table_is_sound(self):
        self.assertEqual(h.table_header(self.table(self.door_table))[1], 2)
        status, out, err = self.verify(self.door_table)
        self.assertEqual(status, 0, out + err)
        self.assertIn("dBASE III table, 36 columns (the member table's), 592-byte records, "
                      "2 records counted, last updated %s" % datetime.date.today().isoformat(), out)
        self.assertTrue(out.endswith("MEMBERS.dbf is sound: 2 records\n"), out)
        self.assertNotIn("PROBLEM", out)

    def test_spoiled_tables_name_what_and_where(self):
        door = self.door_table
        second = HEADER + RECORD  # where record 2 starts
        total_due = offsets(door)["TOTAL_DUE"][0]
        cases = [
            # (what, bytes, status, lines the report must hold)
            ("the last record cut short", door[:-100], 1,
             ["PROBLEM: record 2, byte %d: record 2 is cut short: the file ends after 493 of "
              "its 592 bytes" % second, "is not sound: 1 problem"]),
            ("the header counts two records more than there are", with_count(door, 4), 1,
             ["PROBLEM: byte %d: the header counts 4 records, the file holds 2 whole ones"
              % (len(door))]),
            ("a number that is none", put(door, 2, "TOTAL_DUE", b"  12.5X"), 1,
             ['PROBLEM: record 2, TOTAL_DUE, byte %d: "  12.5X" is not a number'
              % (second + total_due)]),
            ("a date that is none", put(door, 1, "ENTRY_DATE", b"20271350"), 1,
             ['PROBLEM: record 1, ENTRY_DATE, byte %d: "20271350" is not a date'
              % (HEADER + offsets(door)["ENTRY_DATE"][0])]),
            ("a logical that is none", put(door, 1, "BILLED_YET", b"X"), 1,
             ['"X" is not a logical']),
            ("a zeroed record", door[:second] + b"\0" * RECORD + door[second + RECORD:], 1,
             ["PROBLEM: record 2, byte %d: its deletion flag is 0x00, not a blank or '*'"
              % second, "PROBLEM: record 2, USER_ID, byte %d: \"%s\" is not a number"
              % (second + 1, "\\x00" * 6)]),
            ("a record marked deleted", door[:second] + b"*" + door[second + 1:], 0,
             ["is sound: 2 records, 1 of them marked deleted"]),
            ("what a killed append leaves past the count", door + door[second:second + 300], 0,
             ["NOTE: byte %d: 301 bytes past the 2 records the header counts: what an append "
              "that did not finish leaves" % (len(door) - 1), "is sound: 2 records"]),
            ("more than a record past the count", with_count(door, 0), 1,
             ["PROBLEM: byte %d: %d bytes past the 0 records the header counts: more than an "
              "unfinished append leaves" % (HEADER, len(door) - HEADER)]),
            ("another table's columns", dbf_bytes(COLUMNS[:5], ["ABLE"]), 1,
             ["dBASE III table, 5 columns, 63-byte records, 1 record counted",
              "PROBLEM: byte 0: its columns are not the member table's"]),
        ]
        for what, data, status, lines in cases:
            with self.subTest(what):
                got, out, err = self.verify(data)
                self.assertEqual(got, status, out + err)
                for line in lines:
                    self.assertIn(line, out)

    def test_a_file_that_is_no_table_is_not_sound_and_says_why(self):
        png = b"\x89PNG\r\n\x1a\n" + b"\0" * 200
        memo = b"\x83" + self.door_table[1:]
        text = b"*** 01/02/27 JOHN PUBLIC 12.50\r\n" * 4
        cases = [
            ("an empty file", b"", "is not a dBASE III table: its 0 bytes are too few for a "
                                   "header"),
            ("a log", text, "is not a dBASE III table: its first byte is 0x2A, not 0x03"),
            ("a picture", png, "is not a dBASE III table: its first byte is 0x89, not 0x03"),
            ("a table with a memo file", memo, "is a dBASE III table with a memo file"),
            ("a header cut short", self.door_table[:600], "is not a dBASE III table: its header is "
                                                          "cut short (600 of the 1185 bytes it "
                                                          "says)"),
            ("no end to the descriptors", self.door_table[:HEADER - 1] + b"X" +
             self.door_table[HEADER:], "is not a dBASE III table: its column descriptors have "
                                       "no end mark (0x0D)"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                status, out, err = self.verify(data)
                self.assertEqual(status, 1, out + err)
                self.assertIn("PROBLEM: %s %s" % (os.path.join(self.dir, "MEMBERS.dbf"), reason),
                              out)
                self.assertIn("is not sound: 1 problem", out)
                r = self.quill("--export", os.path.join(self.dir, "MEMBERS.dbf"))
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertIn(reason, r.stderr.decode())

    def test_what_cannot_be_read_is_status_2(self):
        self.table(self.door_table)
        for what, args, reason in [
                ("no such file", ["--verify", os.path.join(self.dir, "NONE.dbf")],
                 "cannot be opened: No such file or directory"),
                ("a directory", ["--verify", self.dir], "is not a regular file"),
                ("no table named", ["--verify"], "Usage: quill --verify TABLE"),
                ("two tables named", ["--export", "A.dbf", "B.dbf"], "Usage: quill --export TABLE")]:
            with self.subTest(what):
                r = self.quill(*args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(reason, r.stderr.decode())
        needs_root(self)
        r = self.quill("--verify", os.path.join(self.dir, "MEMBERS.dbf"), wrapper=NOBODY,
                       binary=h.binary_for_other_users())
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot be opened: Permission denied", r.stderr.decode())

    def test_the_configuration_s_table_name_finds_the_door_s_file(self):
        self.table(self.door_table)
        r = self.quill("--verify", "MEMBERS", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(b"MEMBERS.dbf is sound", r.stdout)

    def test_export_shows_what_an_independent_reader_shows(self):
        import dbfread
        data = self.door_table
        # Values no caller can type: a comma and quotes, a PC letter above 0x7F,
        # a line end; and a third record, marked deleted.
        data = put(data, 2, "CK_COMPANY", 'ACME, "TOOLS" & SONS')
        data = put(data, 1, "LAST_NAME", b"M\x81LLER")  # CP437 0x81: u with diaeresis
        data = put(data, 1, "ADDRESS2", b"LINE\r\nTWO")
        data = put(data, 2, "BIRTHDATE", "")
        data = with_count(data[:-1] + data[HEADER:HEADER + RECORD] + b"\x1a", 3)
        data = data[:HEADER + 2 * RECORD] + b"*" + data[HEADER + 2 * RECORD + 1:]
        path = self.table(data)

        r = self.quill("--export", path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"1 record marked deleted left out", r.stderr)
        raw = r.stdout.decode("utf-8")
        rows = list(csv.reader(io.StringIO(raw, newline="")))
        self.assertEqual(raw.count("\r\n"), len(rows) + 1)  # the one inside a quoted field
        self.assertNotIn("\n", raw.replace("\r\n", ""))
        self.assertIn('"ACME, ""TOOLS"" & SONS"', raw)

        table = dbfread.DBF(path, load=True, encoding="cp437")
        self.assertEqual(rows[0], table.field_names)
        self.assertEqual(len(table.deleted), 1)
        self.assertEqual(len(rows) - 1, len(table.records))
        self.assertEqual(len(rows) - 1, 2)
        for row, record in zip(rows[1:], table.records):
            for name, shown in zip(rows[0], row):
                value = record[name]
                with self.subTest(column=name):
                    if value is None:
                        self.assertEqual(shown, "")
                    elif isinstance(value, bool):
                        self.assertEqual(shown, "T" if value else "F")
                    elif isinstance(value, (int, float)):
                        self.assertAlmostEqual(float(shown), value, places=6)
                    elif isinstance(value, datetime.date):
                        self.assertEqual(shown, value.isoformat())
                    else:
                        self.assertEqual(shown, value)
        by_name = [dict(zip(rows[0], row)) for row in rows[1:]]
        self.assertEqual(by_name[0]["LAST_NAME"], "M\u00fcLLER")
        self.assertEqual(by_name[0]["TOTAL_DUE"], "12.50")  # the stored decimals stay
        self.assertEqual(by_name[1]["BIRTHDATE"], "")
        self.assertEqual(by_name[1]["BILLED_YET"], "F")
        self.assertEqual(by_name[0]["ENTRY_DATE"], datetime.date.today().isoformat())

    def test_a_table_cut_short_exports_its_whole_records_and_says_so(self):
        path = self.table(self.door_table[:-100])
        r = self.quill("--export", path)
        self.assertEqual(r.returncode, 1)
        rows = list(csv.reader(io.StringIO(r.stdout.decode(), newline="")))
        self.assertEqual([row[1] for row in rows], ["FIRST_NAME", "JOHN"])
        self.assertIn(b"holds 1 whole records of the 2 its header counts", r.stderr)

    def test_neither_command_writes_on_a_read_only_mount(self):
        needs_root(self)
        path = self.table(self.door_table)
        ro = ["unshare", "-m", "sh", "-c",
              'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$@"', self.dir]
        for command in ("--verify", "--export"):
            with self.subTest(command):
                r = self.quill(command, path, wrapper=ro)
                self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(self.dir), ["MEMBERS.dbf"])

    def test_export_waits_for_an_append_under_way_and_gets_it_whole(self):
        path = self.table(self.door_table)
        with open(path, "r+b") as f:
            # What an appending door does: the header's lock, then the count
            # raised before the record is there (a door writes the record
            # first; the reader must see neither half).
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 32, 0, os.SEEK_SET)
            f.write(with_count(self.door_table, 3)[:8])
            f.flush()
            env = dict(os.environ, **h.SANITIZER_ENV)
            export = subprocess.Popen([h.QUILL, "--export", path], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.addCleanup(export.kill)
            waiting = export.stderr.readline()
            self.assertIn(b"a door is appending to it; waiting (at most 10 s)", waiting)
            self.assertIsNone(export.poll())
            third = put(self.door_table, 1, "LAST_NAME", "THIRD")[HEADER:HEADER + RECORD]
            f.seek(len(self.door_table) - 1)
            f.write(third + b"\x1a")
            f.flush()
            fcntl.lockf(f, fcntl.LOCK_UN, 32, 0, os.SEEK_SET)
        out, err = export.communicate(timeout=30)
        self.assertEqual(export.returncode, 0, err)
        rows = list(csv.reader(io.StringIO(out.decode(), newline="")))
        self.assertEqual([row[2] for row in rows[1:]], ["PUBLIC", "SMITH", "THIRD"])

    def test_a_header_held_past_the_door_s_wait_reads_nothing(self):
        path = self.table(self.door_table)
        with open(path, "r+b") as f:
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 32, 0, os.SEEK_SET)
            started = time.monotonic()
            r = self.quill("--verify", path)
            waited = time.monotonic() - started
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertIn(b"another program held its header for 10 seconds", r.stderr)
        self.assertGreaterEqual(waited, 10)


class Archiving(unittest.TestCase):
    def test_a_table_moved_under_the_lock_gets_no_draft_of_a_door_that_opened_it(self):
        """The archive recipe of the guide: the table renamed under the lock the
        doors append under. A door that opened the table before the move and
        waited for the lock puts its draft into a new table under the name."""
        bbs = h.Bbs(graphics=h.GRAPHICS["ansi"])
        self.addCleanup(bbs.cleanup)
        table = bbs.table + ".dbf"
        with open(table, "wb") as f:
            f.write(dbf_bytes(COLUMNS, ["ABLE", "BAKER"]))
        with open(table, "rb") as f:
            before = f.read()
        archive = os.path.join(bbs.dir, "MEMBERS-2027-01.dbf")
        door = h.Door(bbs)
        self.addCleanup(door.kill)
        with open(table, "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 32, 0, os.SEEK_SET)
            caller = h.Caller(door, "ansi")
            caller.through_screen_file()
            caller.welcome("Y")
            self.assertEqual(caller.form(h.Draft()), "confirmed")
            self.assertEqual(caller.identity("E", h.Identity()), "done")
            # The door has the table open and waits for its header.
            deadline = time.monotonic() + 15
            fds = "/proc/%d/fd" % door.proc.pid
            while not any(os.path.realpath(os.path.join(fds, fd)) == os.path.realpath(table)
                          for fd in os.listdir(fds)):
                self.assertLess(time.monotonic(), deadline, "the door never opened the table")
                time.sleep(0.02)
            os.rename(table, archive)
            fcntl.lockf(held, fcntl.LOCK_UN, 32, 0, os.SEEK_SET)
        caller.closing("Thank you for your draft")
        self.assertEqual(door.finish(timeout=30), 1, door.stderr)
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), before, "the draft went into the archived table")
        self.assertEqual([r["LAST_NAME"] for r in h.read_table(table)], ["PUBLIC"])
        for path in (archive, table):
            r = run_quill(["--verify", path])
            self.assertEqual(r.returncode, 0, r.stdout)


if __name__ == "__main__":
    unittest.main()
