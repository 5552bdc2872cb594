"""A completed draft is in the member table, or the caller and the sysop hear
that it is not. Each case spoils the table, its directory or the disk from
outside (a file that is no table, a user without write permission, a
read-only mount, an immutable file, a lock held by another process, a tiny
file system that fills in the middle of the record, errors and kills injected
by strace at the table's system calls), lets a caller complete a draft, and
compares what the door left with the bytes from before, read back by
python3-dbfread."""

import fcntl
import os
import shutil
import struct
import subprocess
import unittest

import door_harness as h
from door_case import DoorCase

SORRY = "\r\n\r\nSorry, your draft could not be recorded.  Please contact the sysop.\r\n\r\n"
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def needs_root(case):
    """Changing users, mounting and immutable files need root (as in CI)."""
    if os.geteuid() != 0:
        case.skipTest("needs root to change users, mount or set the immutable flag")

# The member table's columns, as the billing side knows them.
COLUMNS = [
    ("USER_ID", "N", 6, 0), ("FIRST_NAME", "C", 20, 0), ("LAST_NAME", "C", 20, 0),
    ("ENTRY_DATE", "D", 8, 0), ("BIRTHDATE", "D", 8, 0), ("SEC_LEVEL", "N", 6, 0),
    ("SECLEV_STR", "C", 10, 0), ("BILLED_YET", "L", 1, 0), ("BILL_CYCLE", "N", 1, 0),
    ("ADDRESS", "C", 40, 0), ("ADDRESS2", "C", 40, 0), ("CITY", "C", 30, 0),
    ("STATE", "C", 3, 0), ("ZIPCODE", "C", 10, 0), ("HPHONE", "C", 15, 0),
    ("WPHONE", "C", 15, 0), ("COMPANY", "C", 40, 0), ("PMT_TYPE", "N", 1, 0),
    ("TOTAL_DUE", "N", 7, 2), ("FIRST_BILL", "N", 7, 2), ("ADDMEMBERS", "N", 1, 0),
    ("CC_TYPE", "C", 2, 0), ("CC_NO", "C", 19, 0), ("CC_EXP", "C", 5, 0),
    ("CC_NAMEON", "C", 45, 0), ("CK_ACCT", "C", 1, 0), ("CK_F_NAME2", "C", 20, 0),
    ("CK_L_NAME2", "C", 20, 0), ("CK_COMPANY", "C", 40, 0), ("CK_AUTHNAM", "C", 40, 0),
    ("CK_CK_NO", "C", 6, 0), ("CK_ROUTING", "C", 9, 0), ("CK_ACCTNO", "C", 18, 0),
    ("CK_MEMO", "C", 40, 0), ("CK_DLNO", "C", 28, 0), ("CK_SSNO", "C", 9, 0),
]


def dbf_bytes(columns, names, count=None, header_extra=0, tail=b"\x1a"):
    """A dBASE III table with one record per last name, written here and not
    by the door."""
    header_length = 32 + 32 * len(columns) + 1 + header_extra
    record_length = 1 + sum(width for _, _, width, _ in columns)
    head = struct.pack("<B3BIHH20x", 3, 126, 12, 1, len(names) if count is None else count,
                       header_length, record_length)
    for name, kind, width, decimals in columns:
        head += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    head += b"\r" + b"\0" * header_extra
    body = b""
    for number, last in enumerate(names, 1):
        record = b" "
        for name, kind, width, decimals in columns:
            value = {"USER_ID": str(number), "LAST_NAME": last}.get(name, "")
            if kind == "N":
                value = (value or "0").rjust(width)
            elif kind == "L":
                value = "F"
            record += value.ljust(width).encode()
        body += record
    return head + body + tail


EARLIER = ["ABLE", "BAKER", "CHARLIE"]
GOOD = dbf_bytes(COLUMNS, EARLIER)
# What a door killed in the middle of its record leaves: part of a fourth
# record past the count, and no end-of-file byte.
TORN = dbf_bytes(COLUMNS, EARLIER + ["TORN"], count=3, tail=b"")[:-300]
# Four records end 543 bytes before the end of the file's first 4 KiB page.
FOUR = dbf_bytes(COLUMNS, EARLIER + ["DELTA"])


def counted_names(path):
    """The last names of the records that the header counts, each of them
    whole. (dbfread reads on to the end-of-file byte, past the count.)"""
    _, count, header_length, record_length = h.table_header(path)
    assert os.path.getsize(path) >= header_length + count * record_length, "a record is cut"
    return [r["LAST_NAME"] for r in h.read_table(path)[:count]]


# LeakSanitizer cannot run under a tracer.
TRACED_ENV = {"ASAN_OPTIONS": "exitcode=86:abort_on_error=0:detect_leaks=0"}


def traced(injection, path):
    args = ["strace", "-qq", "-o", "/dev/null", "-e", "inject=" + injection]
    return args + ["-P", path] if path else args


def strace(injection, path=None):
    """Runs the door under strace with an injection at the member table's calls
    (at the first of the whole door's when the table is yet to be created in
    an unnamed file)."""
    if path == "any":
        return lambda case, bbs: traced(injection, None)
    return lambda case, bbs: traced(injection, case.table_path(bbs))


def at_the_marker_rename(fault):
    """strace at the success marker's rename into place: the door's only
    rename (strace's -P would look at the temporary name alone)."""
    return traced("rename:" + fault, None)


def as_nobody(case, bbs):
    needs_root(case)
    return NOBODY


def read_only_mount(case, bbs):
    needs_root(case)
    folder = os.path.dirname(case.table_path(bbs))
    return ["unshare", "-m", "sh", "-c",
            'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$@"', folder]


def disk_full_mid_record(case, bbs):
    """The table on a tiny file system that a filler file has filled: the
    record's write crosses into a page that cannot be had, so it is cut short
    and then refused. What the file system held afterwards is copied to
    tables.seen before it goes away with the door's mount namespace."""
    needs_root(case)
    case.seen = case.tables + ".seen"
    return ["unshare", "-m", "sh", "-c",
            'cp "$0/MEMBERS.dbf" "$0.before" && mount -t tmpfs -o size=16k quill "$0" && '
            'cp "$0.before" "$0/MEMBERS.dbf" && '
            '{ dd if=/dev/zero of="$0/fill" bs=4096 2>/dev/null; true; } && "$@"; status=$?; '
            'rm -f "$0/fill"; mkdir "$0.seen" && cp -a "$0/." "$0.seen/"; exit $status',
            case.tables]


def immutable(case, bbs):
    needs_root(case)
    path = case.table_path(bbs)
    if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
        case.skipTest("this file system keeps no immutable flag")
    case.addCleanup(subprocess.run, ["chattr", "-i", path])
    return ()


def open_to_nobody(bbs, writable=()):
    """Everything readable to the unprivileged user; only `writable` folders
    writable."""
    for folder, dirs, files in os.walk(bbs.root):
        os.chmod(folder, 0o777 if folder in writable else 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)


class NotStored(DoorCase):
    """Every way of failing to store the draft: status 2, the table as it was,
    no log line or marker, the caller told after the identity step and the
    sysop told on standard error. What the door's check before the interview
    would find (BeforeTheInterview) is spoiled here while the caller is in
    the form: the store at the end keeps every check of its own."""

    # (name, the table before, how the door runs, a word of the sysop's reason)
    CASES = [
        ("a directory", "dir", None, "Is a directory"),
        ("a text file", b"not a table, but somebody's file\r\n", None, "not a dBASE III table"),
        ("a two-column table", dbf_bytes(COLUMNS[:2], EARLIER), None, "not the member table"),
        ("a header five bytes too long", dbf_bytes(COLUMNS, EARLIER, header_extra=5), None,
         "not the member table"),
        ("a count above its records", dbf_bytes(COLUMNS, EARLIER, count=10), None,
         "shorter than the 10 records"),
        ("a count near 2^31", dbf_bytes(COLUMNS, EARLIER, count=0x7FFFFFF0), None,
         "shorter than the 2147483632 records"),
        ("a count of 1 over 3 records", dbf_bytes(COLUMNS, EARLIER, count=1), None,
         "more than one record beyond"),
        ("a table nobody may write", GOOD, as_nobody, "Permission denied"),
        ("no table and a folder nobody may write", None, as_nobody, "Permission denied"),
        ("an immutable table", GOOD, immutable, "Operation not permitted"),
        ("the header locked elsewhere", GOOD, "lock", "held its header for 10 seconds"),
        ("a full disk at the record", GOOD, strace("pwrite64:error=ENOSPC:when=1"),
         "No space left on device"),
        ("a full disk at the header", GOOD, strace("pwrite64:error=ENOSPC:when=2"),
         "No space left on device"),
        ("a disk that fills in the middle of the record", FOUR, disk_full_mid_record,
         "the record cannot be written: No space left on device"),
        ("a full disk after a killed append", TORN, strace("pwrite64:error=ENOSPC:when=1"),
         "No space left on device"),
        ("a full disk while creating the table", None, strace("pwrite64:error=ENOSPC:when=1", "any"),
         "cannot be created: No space left on device"),
        ("an I/O error while creating the table", None, strace("fsync:error=EIO:when=1", "any"),
         "cannot be created: Input/output error"),
        ("an I/O error at the record's sync", GOOD, strace("fdatasync:error=EIO:when=1"),
         "Input/output error"),
        ("an I/O error at the header's sync", GOOD, strace("fsync:error=EIO:when=1"),
         "Input/output error"),
        # A file system without locks (NFS without its lock service): two nodes
        # would both append to the same record, so none does.
        ("no table on a file system without locks", None, strace("fcntl:error=ENOLCK"),
         "its header cannot be locked: No locks available"),
        # The check before the interview makes four fcntl calls and three
        # reads on the table (its flags, the header's lock and release; the
        # header, the columns, the count); the store's come after them. The
        # store's fourth fcntl is the record's lock.
        ("the record's lock refused", GOOD, strace("fcntl:error=ENOLCK:when=8"),
         "the record cannot be locked: No locks available"),
        ("an I/O error reading the header", GOOD, strace("pread64:error=EIO:when=4"),
         "cannot be read: Input/output error"),
        ("an I/O error reading the columns", GOOD, strace("pread64:error=EIO:when=5"),
         "cannot be read: Input/output error"),
        ("an I/O error reading the count", GOOD, strace("pread64:error=EIO:when=6"),
         "cannot be read: Input/output error"),
        # A table this run created and could not fill is taken away again.
        ("a full disk at a new table's first record", None, strace("pwrite64:error=ENOSPC:when=1"),
         "the record cannot be written: No space left on device"),
        ("an I/O error at a new table's first sync", None, strace("fdatasync:error=EIO:when=1"),
         "the record cannot be synced to disk: Input/output error"),
        # ...wherever it fails once it is linked into place: its open (the
        # third on its name, after the two that found none), the check of
        # what was opened, its reads, its header's lock.
        ("an I/O error opening a new table", None, strace("openat:error=EIO:when=3"),
         "cannot be opened for writing: Input/output error"),
        ("an I/O error asking about a new table", None, strace("newfstatat:error=EIO:when=12"),
         "cannot be opened for writing: Input/output error"),
        ("an I/O error reading a new table's header", None, strace("pread64:error=EIO:when=1"),
         "cannot be read: Input/output error"),
        ("an I/O error reading a new table's columns", None, strace("pread64:error=EIO:when=2"),
         "cannot be read: Input/output error"),
        ("an I/O error reading a new table's count", None, strace("pread64:error=EIO:when=3"),
         "cannot be read: Input/output error"),
        ("a new table's header lock refused", None, strace("fcntl:error=ENOLCK:when=3"),
         "its header cannot be locked: No locks available"),
    ]

    # Found by the check before the interview when there from the start.
    SPOILED_IN_THE_FORM = {
        "a directory", "a text file", "a two-column table", "a header five bytes too long",
        "a count above its records", "a count near 2^31", "a count of 1 over 3 records",
        "a table nobody may write", "no table and a folder nobody may write",
        "an immutable table"}

    def table_path(self, bbs):
        return os.path.join(self.tables, "MEMBERS.dbf")

    def prepare(self, before, run, later=False):
        """The setup as the case wants it; later: sound until spoil() runs."""
        bbs = self.bbs("ascii", table="tables/MEMBERS")
        self.tables = os.path.join(bbs.root, "tables")
        self.seen = self.tables  # where to look for what the door left
        os.mkdir(self.tables)
        path = self.table_path(bbs)
        if before == "dir" and not later:
            os.mkdir(path)
        elif before is not None and (not later or run in (as_nobody, immutable)):
            bbs.write(path, before)
        bbs.write(bbs.path("SUCCESS.QLD"), "99.99")  # the previous caller's
        if run is as_nobody:
            open_to_nobody(bbs, writable=[bbs.dir] + ([self.tables] if later else []))
            if before is not None:
                os.chmod(path, 0o666 if later else 0o444)
        return bbs, path

    def spoil(self, bbs, before, run, path):
        """What the case spoils, done while the caller is in the form."""
        if run is as_nobody and before is None:
            os.chmod(self.tables, 0o755)
        elif run is as_nobody:
            os.chmod(path, 0o444)
        elif run is immutable:
            immutable(self, bbs)
        elif before == "dir":
            os.mkdir(path)
        else:
            bbs.write(path, before)

    def test_each_way_of_failing(self):
        if shutil.which("strace") is None:
            self.fail("strace is missing: scripts/install-deps.sh installs it")
        for name, before, run, reason in self.CASES:
            with self.subTest(name):
                later = name in self.SPOILED_IN_THE_FORM
                bbs, path = self.prepare(before, run, later)
                listing = sorted(os.listdir(self.tables))
                if run == "lock":
                    holder = open(path, "rb+")
                    self.addCleanup(holder.close)
                    fcntl.lockf(holder, fcntl.LOCK_EX | fcntl.LOCK_NB, 32, 0)
                    wrapper = ()
                else:
                    wrapper = run(self, bbs) if run and not (later and run is immutable) else ()
                door = self.door(bbs, wrapper=wrapper,
                                 env=TRACED_ENV if wrapper[:1] == ["strace"] else None,
                                 binary=h.binary_for_other_users() if wrapper is NOBODY else None)
                caller = h.Caller(door, "ascii")
                caller.through_screen_file()
                caller.welcome("Y")
                if later:
                    self.spoil(bbs, before, run, path)
                    listing = sorted(os.listdir(self.tables))
                self.assertEqual(caller.form(h.Draft()), "confirmed")
                self.assertEqual(caller.identity("E", h.Identity()), "done")
                door.expect(SORRY, timeout=25)
                h.press_any_key(door, "No draft taken, goodbye")
                caller.ask("closing_end", "\r")
                self.finish(door, 2)
                self.assertNotSent(door, "Thank you for your draft")
                self.assertIn("Draft not recorded in %s: " % path, door.stderr)
                self.assertIn(reason, door.stderr)
                if "dBASE" not in reason:
                    self.assertNotIn("not a dBASE III table", door.stderr)
                self.assertEqual(door.stderr.count("Draft not recorded"), 1)
                self.assertNotIn(b"Draft not recorded", door.received)
                # The table as it was, to the byte, and nothing beside it.
                self.assertEqual(sorted(os.listdir(self.seen)), listing)
                path = os.path.join(self.seen, os.path.basename(path))
                if before == "dir":
                    self.assertTrue(os.path.isdir(path))
                elif before is None:
                    self.assertFalse(os.path.exists(path))
                else:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), before)
                if before in (GOOD, TORN, FOUR):
                    self.assertEqual(counted_names(path)[:3], EARLIER)
                self.assertNotIn("MEMBERS.LOG", os.listdir(self.seen), "a log line claims the draft")
                self.assertIsNone(bbs.marker_file(), "a success marker claims a draft")

    def test_a_folder_that_cannot_be_listed_is_named_not_a_path_that_never_was(self):
        """The table's name is upper-cased, so each folder on its way is found
        by listing its parent; one whose parent cannot be listed is reported
        there, not as the upper-cased path below it."""
        needs_root(self)
        bbs = self.bbs("ascii", table="tables/bills/members")
        tables = os.path.join(bbs.root, "tables")
        os.makedirs(os.path.join(tables, "bills"))
        open_to_nobody(bbs, writable=[bbs.dir, os.path.join(tables, "bills")])
        door = self.door(bbs, wrapper=NOBODY, binary=h.binary_for_other_users())
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("Y")
        # While the caller is in the form: before it, the check before the
        # interview closes the door (BeforeTheInterview).
        os.chmod(tables, 0o711)  # passable, not listable
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        door.expect(SORRY, timeout=25)
        h.press_any_key(door, "No draft taken, goodbye")
        caller.ask("closing_end", "\r")
        self.finish(door, 2)
        self.assertIn("Draft not recorded in %s: cannot be looked in for BILLS/MEMBERS.dbf: "
                      "Permission denied" % tables, door.stderr)
        self.assertNotIn("/BILLS/MEMBERS.dbf:", door.stderr)
        self.assertEqual(os.listdir(os.path.join(tables, "bills")), [])


def link_owned_by_nobody(target, link):
    os.symlink(target, link)
    os.lchown(link, 65534, 65534)


class BeforeTheInterview(DoorCase):
    """A table or a log that cannot take a draft is found before the caller
    reads or types anything, as `quill --check` finds it: the caller is told
    at once, the sysop gets the path and the reason, the run ends with 2, and
    the files (and what a link leads to) are as they were. The earlier
    caller's marker is gone all the same."""

    FOREIGN = b"not a table, but somebody's file\r\n"
    VICTIM = b"somebody else's file, which no link may lead the door's writes into\n"

    def victim(self, bbs, data):
        path = os.path.join(bbs.root, "victim")
        bbs.write(path, data)
        self.victims[path] = data
        return path

    # Each spoils the setup (or leaves it to the wrapper); returns the file
    # the door refuses.
    def no_table(self, bbs):
        return self.table

    def a_sound_table(self, bbs):
        bbs.write(self.table, GOOD)
        return self.table

    def foreign_file(self, bbs):
        bbs.write(self.table, self.FOREIGN)
        return self.table

    def a_directory(self, bbs):
        os.mkdir(self.table)
        return self.table

    def a_count_past_the_end(self, bbs):
        bbs.write(self.table, dbf_bytes(COLUMNS, EARLIER, count=10))
        return self.table

    def a_log_directory(self, bbs):
        os.mkdir(self.log)
        return self.log

    def a_folder_nobody_may_write(self, bbs):
        needs_root(self)
        open_to_nobody(bbs, writable=[bbs.dir])
        return self.table

    def a_table_nobody_may_write(self, bbs):
        self.a_folder_nobody_may_write(bbs)
        bbs.write(self.table, GOOD)
        os.chmod(self.table, 0o444)
        return self.table

    def a_table_link_of_another_user(self, bbs):
        needs_root(self)
        link_owned_by_nobody(self.victim(bbs, GOOD), self.table)
        return self.table

    def a_chain_with_a_link_of_another_user(self, bbs):
        # The door's own link first, then another user's: each link counts.
        needs_root(self)
        middle = os.path.join(bbs.root, "middle")
        link_owned_by_nobody(self.victim(bbs, GOOD), middle)
        os.symlink(middle, self.table)
        return self.table

    def a_log_link_of_another_user(self, bbs):
        needs_root(self)
        link_owned_by_nobody(self.victim(bbs, self.VICTIM), self.log)
        return self.log

    def a_dangling_log_link_of_another_user(self, bbs):
        needs_root(self)
        link_owned_by_nobody(os.path.join(bbs.root, "not-there"), self.log)
        return self.log

    def a_second_name_of_the_table(self, bbs):
        os.link(self.victim(bbs, GOOD), self.table)
        return self.table

    def a_second_name_of_the_log(self, bbs):
        os.link(self.victim(bbs, self.VICTIM), self.log)
        return self.log

    LINK = "is a symbolic link that belongs to neither the door's user nor root"
    NAMES = "has more than one hard link"
    # (the spoiling, how the door runs, what the sysop reads after the path)
    CASES = [
        (foreign_file, None, "is not a dBASE III table"),
        (a_directory, None, "Is a directory"),
        (a_count_past_the_end, None, "is shorter than the 10 records its header counts"),
        (a_log_directory, None, "Is a directory"),
        (a_folder_nobody_may_write, as_nobody, "is not there and cannot be created"),
        (a_table_nobody_may_write, as_nobody, "Permission denied"),
        (no_table, read_only_mount, "Read-only file system"),
        (a_sound_table, read_only_mount, "Read-only file system"),
        (a_sound_table, strace("fcntl:error=ENOLCK"),
         "its header cannot be locked: No locks available"),
        (a_table_link_of_another_user, None, LINK),
        (a_chain_with_a_link_of_another_user, None, LINK),
        (a_log_link_of_another_user, None, LINK),
        (a_dangling_log_link_of_another_user, None, LINK),
        (a_second_name_of_the_table, None, NAMES),
        (a_second_name_of_the_log, None, NAMES),
    ]

    def setUp(self):
        super().setUp()
        self.victims = {}

    def table_path(self, bbs):
        return self.table

    def start(self, spoil, run):
        bbs = self.bbs("ascii", table="tables/MEMBERS")
        self.tables = os.path.join(bbs.root, "tables")
        os.mkdir(self.tables)
        self.table = os.path.join(self.tables, "MEMBERS.dbf")
        self.log = os.path.join(self.tables, "MEMBERS.LOG")
        bbs.write(bbs.path("SUCCESS.QLD"), "99.99")  # the previous caller's
        refused = spoil(self, bbs)
        wrapper = run(self, bbs) if run else ()
        return bbs, refused, wrapper

    def test_each_store_that_cannot_take_a_draft(self):
        for spoil, run, reason in self.CASES:
            with self.subTest(spoil.__name__, run=getattr(run, "__name__", run)):
                self.victims = {}
                bbs, refused, wrapper = self.start(spoil, run)
                listing = sorted(os.listdir(self.tables))
                table = None
                if os.path.isfile(self.table):
                    with open(self.table, "rb") as f:
                        table = f.read()
                door = self.door(bbs, wrapper=wrapper,
                                 env=TRACED_ENV if wrapper[:1] == ["strace"] else None,
                                 binary=h.binary_for_other_users() if wrapper is NOBODY else None)
                door.expect(SORRY)
                door.expect("Returning to Harbourlight BBS.")
                self.finish(door, 2)
                for never in ("Welcome to the check door", h.QUESTIONS["ascii"]["welcome"],
                              h.QUESTIONS["ascii"]["kind"]):
                    self.assertNotSent(door, never)
                self.assertIn("Door closed before the interview: no draft can be recorded in "
                              "%s: " % refused, door.stderr)
                self.assertIn(reason, door.stderr)
                if reason in (self.LINK, self.NAMES):
                    self.assertIn("name", door.stderr.split(reason)[1].split("\n")[0])
                    self.assertIn("taken line 3 of the configuration", door.stderr)
                # Nothing written anywhere: the files, and what links lead to.
                self.assertEqual(sorted(os.listdir(self.tables)), listing)
                if table is not None:
                    with open(self.table, "rb") as f:
                        self.assertEqual(f.read(), table)
                for path, data in self.victims.items():
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data, "a link led the door's writes elsewhere")
                self.assertFalse(os.path.exists(os.path.join(bbs.root, "not-there")))
                self.assertIsNone(bbs.marker_file(), "the earlier marker stays")

    def test_a_folder_that_cannot_be_listed_is_named(self):
        needs_root(self)
        bbs = self.bbs("ascii", table="tables/bills/members")
        tables = os.path.join(bbs.root, "tables")
        os.makedirs(os.path.join(tables, "bills"))
        open_to_nobody(bbs, writable=[bbs.dir, os.path.join(tables, "bills")])
        os.chmod(tables, 0o711)  # passable, not listable
        door = self.door(bbs, wrapper=NOBODY, binary=h.binary_for_other_users())
        door.expect(SORRY)
        self.finish(door, 2)
        self.assertNotSent(door, h.QUESTIONS["ascii"]["kind"])
        self.assertIn("Door closed before the interview: no draft can be recorded in %s: "
                      "cannot be looked in for BILLS/MEMBERS.dbf: Permission denied" % tables,
                      door.stderr)
        self.assertEqual(os.listdir(os.path.join(tables, "bills")), [])

    def test_quill_check_reports_the_links_too(self):
        from test_setup_check import problems, run_quill
        for spoil, reason in ((BeforeTheInterview.a_table_link_of_another_user, self.LINK),
                              (BeforeTheInterview.a_log_link_of_another_user, self.LINK),
                              (BeforeTheInterview.a_second_name_of_the_table, self.NAMES),
                              (BeforeTheInterview.a_second_name_of_the_log, self.NAMES)):
            with self.subTest(spoil.__name__):
                bbs, refused, _ = self.start(spoil, None)
                r = run_quill(bbs, ["--check", bbs.config_path])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertTrue([p for p in problems(r.stdout) if refused in p and reason in p],
                                r.stdout)

    def test_a_dry_run_is_not_stopped(self):
        # /D stores nothing, so a store that cannot take a draft stops nobody.
        bbs, _, _ = self.start(BeforeTheInterview.foreign_file, None)
        self.complete(bbs, "ascii", h.Draft(), switches=("/D",))
        with open(self.table, "rb") as f:
            self.assertEqual(f.read(), self.FOREIGN)

    def test_a_header_another_node_holds_is_no_reason(self):
        # Another node appending right now: the interview goes on at once, and
        # the draft is stored once that node is done.
        bbs, _, _ = self.start(BeforeTheInterview.a_sound_table, None)
        holder = open(self.table, "rb+")
        self.addCleanup(holder.close)
        fcntl.lockf(holder, fcntl.LOCK_EX | fcntl.LOCK_NB, 32, 0)
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("Y")
        fcntl.lockf(holder, fcntl.LOCK_UN, 32, 0)
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assertEqual(counted_names(self.table), EARLIER + ["PUBLIC"])

    def test_links_the_sysop_made_are_followed(self):
        # The door's own user made them (the tests run as root, as BBSes run
        # doors): a link at each file, and a linked folder on the way.
        bbs = self.bbs("ascii", table="tables/MEMBERS")
        real = os.path.join(bbs.root, "real")
        os.mkdir(real)
        os.symlink(real, os.path.join(bbs.root, "tables"))
        self.tables = real
        bbs.write(os.path.join(real, "billing.dbf"), GOOD)
        os.symlink("billing.dbf", os.path.join(real, "MEMBERS.dbf"))
        os.symlink(os.path.join(real, "billing.log"), os.path.join(real, "MEMBERS.LOG"))
        self.complete(bbs, "ascii", h.Draft())
        self.assertEqual(counted_names(os.path.join(real, "billing.dbf")), EARLIER + ["PUBLIC"])
        with open(os.path.join(real, "billing.log"), "rb") as f:
            self.assertRegex(f.read(), rb"^\*\*\* .* 12\.50\n$")
        self.assertTrue(os.path.islink(os.path.join(real, "MEMBERS.dbf")))
        self.assertTrue(os.path.islink(os.path.join(real, "MEMBERS.LOG")))


class LinksPutInDuringTheForm(DoorCase):
    """A link put in while the caller is in the form leads no write of the
    store's elsewhere either: a refused table stores nothing (status 2), a
    refused log leaves the draft in the table without a log line (status
    1), and the file the link leads to is never written."""

    CASES = [
        # (the file, a symbolic link of another user's or a second name, the victim's bytes)
        ("MEMBERS.dbf", "symbolic", GOOD), ("MEMBERS.dbf", "hard", GOOD),
        ("MEMBERS.LOG", "symbolic", BeforeTheInterview.VICTIM),
        ("MEMBERS.LOG", "hard", BeforeTheInterview.VICTIM),
    ]

    def test_each_link(self):
        for name, kind, data in self.CASES:
            with self.subTest(name, kind=kind):
                if kind == "symbolic":
                    needs_root(self)
                bbs = self.bbs("ascii", table="tables/MEMBERS")
                tables = os.path.join(bbs.root, "tables")
                os.mkdir(tables)
                victim = os.path.join(bbs.root, "victim")
                bbs.write(victim, data)
                door = self.door(bbs)
                caller = h.Caller(door, "ascii")
                caller.through_screen_file()
                caller.welcome("Y")
                path = os.path.join(tables, name)
                if kind == "symbolic":
                    link_owned_by_nobody(victim, path)
                else:
                    os.link(victim, path)
                self.assertEqual(caller.form(h.Draft()), "confirmed")
                self.assertEqual(caller.identity("E", h.Identity()), "done")
                if name.endswith(".dbf"):
                    door.expect(SORRY, timeout=25)
                    h.press_any_key(door, "No draft taken, goodbye")
                    caller.ask("closing_end", "\r")
                    self.finish(door, 2)
                    self.assertIn("Draft not recorded in %s: " % path, door.stderr)
                    self.assertIsNone(bbs.marker_file())
                else:
                    caller.closing("Thank you for your draft")
                    self.finish(door, 1)
                    self.assertIn("Draft recorded, but no log line in %s: " % path, door.stderr)
                    self.assertEqual(len(bbs.records()), 1)
                self.assertIn(BeforeTheInterview.LINK if kind == "symbolic"
                              else BeforeTheInterview.NAMES, door.stderr)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), data, "a link led the door's writes elsewhere")


class Killed(DoorCase):
    """A door killed at each of the table's writes and syncs (strace's
    signal lands as the call returns) leaves a count that covers whole records
    only, and the table takes the next draft."""

    KILLS = ["pwrite64:signal=KILL:when=1", "pwrite64:signal=KILL:when=2",
             "fdatasync:signal=KILL:when=1", "fsync:signal=KILL:when=1"]

    def run_caller(self, bbs, wrapper=(), status=1):
        door = self.door(bbs, wrapper=wrapper, env=TRACED_ENV if wrapper else None)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft(last="DOG")), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        if status == 1:
            caller.closing("Thank you for your draft")
        got = door.finish()
        self.assertIsNone(door.sanitizer_report())
        self.assertEqual(got, status, door.stderr[-2000:])

    def test_a_kill_at_each_write(self):
        for kill in self.KILLS:
            with self.subTest(kill):
                bbs = self.bbs("ascii")
                bbs.write(bbs.table + ".dbf", GOOD)
                self.run_caller(bbs, traced(kill, bbs.table + ".dbf"), -9)
                names = counted_names(bbs.table_file())
                self.assertIn(names, [EARLIER, EARLIER + ["DOG"]])
                self.assertIsNone(bbs.marker_file())
                self.run_caller(bbs)
                names_after = counted_names(bbs.table_file())
                self.assertEqual(names_after, names + ["DOG"])
                self.assertEqual(os.path.getsize(bbs.table_file()),
                                 1185 + 592 * len(names_after) + 1)

    def test_the_record_reaches_the_disk_before_its_count(self):
        # Against a power cut: the count is written only after the record is
        # synced, and synced itself before the door goes on.
        bbs = self.bbs("ascii")
        bbs.write(bbs.table + ".dbf", GOOD)
        trace = os.path.join(bbs.root, "calls")
        self.run_caller(bbs, ["strace", "-qq", "-o", trace, "-e", "trace=pwrite64,fdatasync,fsync",
                              "-P", bbs.table + ".dbf"])
        with open(trace) as f:
            calls = [line.split("(")[0] + (" %s" % line.split(", ")[-1].split(")")[0]
                                           if line.startswith("pwrite64") else "")
                     for line in f if line[:1].isalpha()]
        self.assertEqual(calls, ["pwrite64 %d" % len(GOOD[:-1]), "fdatasync", "pwrite64 1",
                                 "fsync"])

    def test_a_torn_record_past_the_count_is_overwritten(self):
        bbs = self.bbs("ascii")
        torn = TORN
        bbs.write(bbs.table + ".dbf", torn)
        self.run_caller(bbs)
        self.assertEqual(counted_names(bbs.table_file()), EARLIER + ["DOG"])
        self.assertEqual([r["LAST_NAME"] for r in bbs.records()], EARLIER + ["DOG"])
        with open(bbs.table_file(), "rb") as f:
            data = f.read()
        self.assertEqual(data[:1185 + 3 * 592][32:], torn[32:1185 + 3 * 592])
        self.assertEqual(len(data), 1185 + 4 * 592 + 1)


class AfterTheTable(DoorCase):
    """The table took the draft, so it stands: status 1 and the thanks; the
    sysop hears about a log line or a marker that could not be written."""

    def test_no_log_line(self):
        # Put there while the caller is in the form: the check before the
        # interview would have closed the door.
        bbs = self.bbs("ascii")
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("Y")
        os.mkdir(bbs.table + ".LOG")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assertEqual(len(bbs.records()), 1)
        self.assertEqual(bbs.marker(), "12.50")
        self.assertIn("Draft recorded, but no log line in %s.LOG: Is a directory"
                      % bbs.table, door.stderr)

    def test_no_marker(self):
        needs_root(self)
        bbs = self.bbs("ascii", table="tables/MEMBERS")
        os.mkdir(os.path.join(bbs.root, "tables"))
        open_to_nobody(bbs, writable=[os.path.join(bbs.root, "tables")])
        door = self.complete(bbs, "ascii", h.Draft(), wrapper=NOBODY,
                             binary=h.binary_for_other_users())
        self.assertEqual(len(bbs.records()), 1)
        self.assertEqual(len(bbs.log_lines()), 1)
        self.assertIsNone(bbs.marker_file())
        self.assertEqual(os.listdir(bbs.dir), ["DOOR.SYS"])
        self.assertIn("Draft recorded, but no success marker %s: Permission denied"
                      % bbs.path("SUCCESS.QLD"), door.stderr)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_the_sysop_sees_the_notice_before_the_closing_screen(self):
        from test_watch import Watcher, served, wait_until
        bbs = self.bbs("ansi")
        door = self.door(bbs, wrapper=at_the_marker_rename("error=EIO"),
                         env=TRACED_ENV)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        wait_until(lambda: os.path.exists(served(bbs)), what="the node's socket")
        watcher = Watcher(self, bbs)
        watcher.wait_for("QUILL v.D1", row=24)
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        watcher.wait_for("Draft recorded, but no success marker")
        # On the sysop's screen while the caller has yet to get the closing screen.
        door.settle(quiet=0.2)
        self.assertNotSent(door, "Thank you for your draft")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assertEqual(len(bbs.records()), 1)


class EarlierMarker(DoorCase):
    """An earlier run's SUCCESS.QLD never stands for this run: it goes before
    anything can end the run, and a run that cannot delete it ends with 0, not
    with the 1 of a recorded draft."""

    # (name, configuration, switches, environment, what the sysop is told)
    START_UP_FAILURES = [
        ("a line 5 error", {"interface": "Modem"}, (), None, "Line 5 of Configuration File"),
        ("a forced amount the table cannot hold", {}, ("/$10000",), None,
         "The forced amount must be between 0.00 and 9999.99."),
        ("a port that cannot be opened", {}, (), {"QUILL_TELNET": "yes"},
         "Cannot Open Communications Port!"),
        # Found before configuration line 1 is read, told after the marker went.
        ("an unknown long option", {}, ("--dryrun",), None, "Unknown option --dryrun"),
        ("a line descriptor the BBS did not hand over", {}, (), {"QUILL_LINE": "fd:57"},
         "QUILL_LINE=fd:57: descriptor 57 is not open"),
        ("a wrong exit status style", {}, (), {"QUILL_EXIT_STATUS": "nonzero"},
         "QUILL_EXIT_STATUS=nonzero: expected door or zero"),
        ("a wrong console setting", {}, (), {"QUILL_CONSOLE": "tty"},
         "QUILL_CONSOLE=tty: expected none or stdio"),
    ]

    def start_up_failure(self, config, switches, env, as_user=()):
        bbs = self.bbs("ansi", **config)
        bbs.write(bbs.path("SUCCESS.QLD"), "99.99")
        if as_user:
            open_to_nobody(bbs)
        door = self.door(bbs, *switches, env=env, wrapper=as_user,
                         binary=h.binary_for_other_users() if as_user else None)
        return bbs, door

    def test_deleted_before_a_start_up_error(self):
        for name, config, switches, env, told in self.START_UP_FAILURES:
            with self.subTest(name):
                bbs, door = self.start_up_failure(config, switches, env)
                self.finish(door, 1)
                self.assertIn(told, door.stderr)
                self.assertIsNone(bbs.marker_file())
                self.assertNotSent(door, "Welcome to the check door")

    def test_one_that_cannot_be_deleted_ends_a_failed_start_with_0(self):
        needs_root(self)
        for name, config, switches, env, told in self.START_UP_FAILURES:
            with self.subTest(name):
                bbs, door = self.start_up_failure(config, switches, env, as_user=NOBODY)
                self.finish(door, 0)
                self.assertIn(told, door.stderr)
                self.assertIn("Door closed: the earlier success marker %s cannot be deleted: "
                              "Permission denied" % bbs.path("SUCCESS.QLD"), door.stderr)
                self.assertEqual(bbs.marker(), "99.99")
                self.assertNotSent(door, "Welcome to the check door")

    def test_one_that_cannot_be_deleted_closes_the_door(self):
        needs_root(self)
        bbs = self.bbs("ascii")
        bbs.write(bbs.path("SUCCESS.QLD"), "99.99")
        open_to_nobody(bbs)
        door = self.door(bbs, wrapper=NOBODY, binary=h.binary_for_other_users())
        door.expect("Sorry, this door is not available right now.")
        self.finish(door, 0)
        self.assertNotSent(door, "Welcome to the check door")
        self.assertIn("Door closed: the earlier success marker %s cannot be deleted: "
                      "Permission denied" % bbs.path("SUCCESS.QLD"), door.stderr)
        self.assertEqual(bbs.marker(), "99.99")

    def test_one_that_cannot_be_deleted_stops_a_short_program_section_too(self):
        needs_root(self)
        bbs = self.bbs("ascii")
        bbs.write_config(lines=h.config_lines(bbs.dir)[:12])
        bbs.write(bbs.path("SUCCESS.QLD"), "99.99")
        open_to_nobody(bbs)
        door = self.door(bbs, wrapper=NOBODY, binary=h.binary_for_other_users())
        door.expect("Sorry, this door is not available right now.")
        self.finish(door, 0)
        self.assertNotSent(door, "Error proccessing configuration file.")
        self.assertEqual(bbs.marker(), "99.99")


class DirectoryUnknown(DoorCase):
    """A start that fails before configuration line 1 names the BBS directory
    cannot look for an earlier SUCCESS.QLD: it ends with 2, which no BBS reads
    as a draft, under either status style, and touches nothing."""

    def test_ends_with_2_and_leaves_the_bbs_as_it_was(self):
        def no_file(bbs):
            return [os.path.join(bbs.root, "NOSUCH.CFG")], "Could Not Read "

        def a_folder(bbs):  # opens, but reads as nothing
            return [bbs.dir], "Line 1 of Configuration File is Invalid - Need BBS Directory"

        def empty(bbs):
            bbs.write(bbs.config_path, "\r\n  \r\n")
            return [bbs.config_path], "Line 1 of Configuration File is Invalid"

        def nothing(bbs):
            return [], "Incorrect syntax!"

        def only_an_unknown_option(bbs):
            return ["--dryrun"], "Unknown option --dryrun"

        cases = [("the configuration file missing", no_file),
                 ("the configuration file a directory", a_folder),
                 ("no directory on line 1", empty),
                 ("no configuration file named", nothing),
                 ("an unknown option and no configuration file", only_an_unknown_option)]
        for name, setup in cases:
            for style in (None, "zero"):
                with self.subTest(name, style=style):
                    bbs = self.bbs("ansi")
                    bbs.write(bbs.path("SUCCESS.QLD"), "99.99")
                    argv, told = setup(bbs)
                    env = {"QUILL_EXIT_STATUS": style} if style else None
                    door = self.door(bbs, argv=argv, env=env)
                    self.finish(door, 2)
                    self.assertIn(told, door.stderr)
                    self.assertEqual(bbs.marker(), "99.99")
                    self.assertIsNone(bbs.table_file())
                    self.assertIsNone(bbs.log_file())
                    self.assertEqual(door.received, b"")


class MarkerLeftovers(DoorCase):
    """What a marker write killed before its rename leaves is the door's own
    temporary file: the next run removes it, and nothing else of that name."""

    OURS = ["SUCCESS.QLD.a1B2c3", "success.qld.ZZZZZZ", "SUCCESS.QLD.000000"]
    NOT_OURS = ["SUCCESS.QLD.keep", "SUCCESS.QLD.1234567", "SUCCESS.QLD.ab-def",
                "SUCCESS.QLDX123456", "XSUCCESS.QLD.a1B2c3", "SUCCESS.QLD.bak"]

    def test_earlier_leftovers_go_at_the_start(self):
        bbs = self.bbs("ansi", interface="Modem")  # a run that ends at its start
        for name in self.OURS + self.NOT_OURS:
            bbs.write(bbs.path(name), "12.50")
        door = self.door(bbs)
        self.finish(door, 1)
        self.assertEqual(sorted(os.listdir(bbs.dir)), sorted(["DOOR.SYS"] + self.NOT_OURS))

    def completed_draft(self, bbs, wrapper, status):
        door = self.door(bbs, wrapper=wrapper, env=TRACED_ENV)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        if status == 1:
            caller.closing("Thank you for your draft")
        self.finish(door, status)
        return door

    def leftovers(self, bbs):
        return [n for n in os.listdir(bbs.dir) if n.upper().startswith("SUCCESS.QLD.")]

    def test_a_kill_at_the_rename_leaves_one_the_next_run_removes(self):
        bbs = self.bbs("ascii")
        self.completed_draft(bbs, at_the_marker_rename("error=EIO:signal=KILL"),
                             -9)
        self.assertIsNone(bbs.marker_file())
        self.assertEqual(len(self.leftovers(bbs)), 1)
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        self.assertEqual(self.leftovers(bbs), [])
        door.hang_up()
        self.finish(door, 157)

    def test_a_failed_rename_takes_its_own_away(self):
        bbs = self.bbs("ascii")
        door = self.completed_draft(bbs, at_the_marker_rename("error=EIO"), 1)
        self.assertIn("Draft recorded, but no success marker %s: Input/output error"
                      % bbs.path("SUCCESS.QLD"), door.stderr)
        self.assertIsNone(bbs.marker_file())
        self.assertEqual(self.leftovers(bbs), [])
        self.assertEqual(len(bbs.records()), 1)


class LongTableName(DoorCase):
    def test_a_name_longer_than_79_characters_is_refused(self):
        bbs = self.bbs("ascii")
        long_name = os.path.join(bbs.root, "T" * 80)
        bbs.write_config(table=long_name)
        door = self.door(bbs)
        door.expect("Fatal error occurred.  Error code of 0 returned.")
        h.press_any_key(door, "Returning to Harbourlight BBS.")
        self.finish(door, 0)
        self.assertIn("Configuration file line 12: the member table name is longer than 79 "
                      "characters", door.stderr)
        self.assertNotSent(door, "Welcome to the check door")
        self.assertEqual(sorted(os.listdir(bbs.root)), ["GOODBYE.SCR", "QUILL.CFG", "THANKS.SCR",
                                                        "WELCOME.SCR", "bbs"])


if __name__ == "__main__":
    unittest.main()
