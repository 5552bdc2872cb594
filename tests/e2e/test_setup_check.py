"""What the door checks before a run and for the sysop: `quill --check` on a
sound and on a broken setup (with the BBS's files byte for byte as they
were), a QUILL_LINE=fd:N that names no line, and the exit statuses of
QUILL_EXIT_STATUS, all against the real binary."""

import os
import shutil
import subprocess
import unittest

import door_harness as h
from door_case import DoorCase

NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def snapshot(root):
    """Every file and folder below root: {relative path: (mode, bytes)}."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            data = None
            if name in files:
                with open(path, "rb") as f:
                    data = f.read()
            seen[os.path.relpath(path, root)] = (st.st_mode, data)
    return seen


def run_quill(bbs, args, env=None, wrapper=(), binary=None, pass_fds=()):
    """quill with args in the door's directory, as the BBS would start it."""
    run_env = dict(os.environ)
    run_env.pop("QUILL_LINE", None)
    run_env.update(h.SANITIZER_ENV)
    run_env["QUILL_RUN_DIR"] = bbs.run_dir
    run_env.update(env or {})
    return subprocess.run([*wrapper, binary or h.QUILL, *args], cwd=bbs.root, env=run_env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60, pass_fds=pass_fds)


def item(stdout, name):
    """The value of a report line "name   value"."""
    for line in stdout.splitlines():
        if line.startswith(name + " ") and not line.startswith("PROBLEM"):
            return line[len(name):].strip()
    raise AssertionError("no %r line in:\n%s" % (name, stdout))


def problems(stdout):
    return [line[len("PROBLEM: "):] for line in stdout.splitlines()
            if line.startswith("PROBLEM: ")]


def notes(stdout):
    return [line[len("NOTE: "):] for line in stdout.splitlines() if line.startswith("NOTE: ")]


def one_starting(found, start):
    """The one finding that starts with start."""
    matching = [f for f in found if f.startswith(start)]
    if len(matching) != 1:
        raise AssertionError("%r among %r" % (start, found))
    return matching[0]


class SetupCheck(DoorCase):
    def check(self, bbs, *switches, **options):
        before = snapshot(bbs.root)
        r = run_quill(bbs, ["--check", bbs.config_path, *switches], **options)
        self.assertEqual(r.stderr.count("Sanitizer"), 0, r.stderr)
        self.assertEqual(snapshot(bbs.root), before, "--check changed the BBS's files")
        return r

    def test_a_sound_setup_names_the_drop_file_and_the_caller(self):
        bbs = self.bbs("ansi")
        bbs.write(bbs.path("SUCCESS.QLD"), "7.00")
        r = self.check(bbs)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(problems(r.stdout), [])
        real = os.path.realpath(bbs.dir)
        self.assertEqual(item(r.stdout, "drop file"), "DOOR.SYS " + os.path.join(real, "DOOR.SYS"))
        self.assertTrue(item(r.stdout, "caller").startswith("JOHN Q PUBLIC"))
        self.assertEqual(item(r.stdout, "user number"), "5")
        self.assertEqual(item(r.stdout, "node"), "1")
        self.assertEqual(item(r.stdout, "time left"), "60 minutes (DOOR.SYS line 19)")
        self.assertTrue(item(r.stdout, "terminal").startswith("ANSI, profile cp437"))
        self.assertTrue(item(r.stdout, "caller's line").startswith("standard input and output"))
        self.assertIn("not there yet", item(r.stdout, "member table"))
        self.assertIn("an earlier one is there", item(r.stdout, "success marker"))
        self.assertIn("a draft would be stored", r.stdout)
        # The earlier marker is still the BBS's, and no table was created.
        self.assertEqual(bbs.marker(), "7.00")
        self.assertIsNone(bbs.table_file())

    def test_a_rip_caller_is_told_the_pc_profile(self):
        bbs = self.bbs("rip")
        r = self.check(bbs, env={"QUILL_TERMINAL": "utf8"})
        self.assertEqual(item(r.stdout, "terminal"),
                         "RIP (with ANSI), profile cp437 (QUILL_TERMINAL=utf8 is not for RIP "
                         "callers)")

    def test_what_is_read_follows_the_run(self):
        """DOOR32.SYS when there is no DOOR.SYS, the local defaults with /L,
        and a table that exists is locked and released, not written."""
        bbs = self.bbs("rip")
        self.complete(bbs, "rip", h.Draft())
        bbs.write_door32_sys(emulation=1, minutes=42, node=3, handle=9, record=77,
                             name="MARY SMITH")
        os.remove(bbs.path("DOOR.SYS"))
        cases = [
            ((), {"drop file": "DOOR32.SYS " + os.path.join(os.path.realpath(bbs.dir),
                                                            "DOOR32.SYS"),
                  "node": "3", "time left": "42 minutes (DOOR32.SYS line 9)", "user number": "77",
                  "caller": "MARY SMITH (first name MARY, last name SMITH)"}),
            (("/L",), {"drop file": "none: /L, the local defaults", "node": "0",
                       "caller": "LOCAL USER (first name Local, last name User)",
                       "caller's line": "none: local mode, the sysop at the keyboard"}),
        ]
        for switches, expected in cases:
            with self.subTest(switches=switches):
                r = self.check(bbs, *switches)
                self.assertEqual(r.returncode, 0, r.stdout)
                for name, value in expected.items():
                    self.assertEqual(item(r.stdout, name), value)
                self.assertIn("header locked and released (1 records)",
                              item(r.stdout, "member table"))
        r = self.check(bbs)
        self.assertTrue(item(r.stdout, "caller's line").startswith(
            "socket handle 9 of DOOR32.SYS (not an open socket here"), r.stdout)
        self.assertEqual(len(bbs.records()), 1)

    def test_a_broken_setup_names_each_problem(self):
        bbs = self.bbs("ansi", table=os.path.join("/nonexistent-quill-dir", "MEMBERS"))
        bbs.write(bbs.path("SUCCESS.QLD"), "7.00")
        os.remove(os.path.join(bbs.root, "THANKS.SCR"))
        lines = h.door_sys_lines()
        lines[20] = "lots"  # line 21, the page length
        bbs.write_door_sys(lines=lines)
        r = self.check(bbs, "--amount=12345", env={"QUILL_TERMINAL": "vt52",
                                                   "QUILL_CONSOLE": "tty"})
        self.assertEqual(r.returncode, 1, r.stdout)
        found = problems(r.stdout)
        for expected in ["QUILL_TERMINAL=vt52", "QUILL_CONSOLE=tty",
                         "the forced amount is out of the member table's range",
                         # The table's name is upper-cased, as the door keeps it.
                         "member table /NONEXISTENT-QUILL-DIR/MEMBERS.dbf is not there and "
                         "cannot be created",
                         "log /NONEXISTENT-QUILL-DIR/MEMBERS.LOG is not there and cannot be "
                         "created"]:
            self.assertEqual(len([p for p in found if expected in p]), 1,
                             "%r among %r" % (expected, found))
        # What a run goes on past: the page length is taken as it was, the
        # screen file is skipped.
        told = notes(r.stdout)
        for expected in ["DOOR.SYS line 21", "screen file THANKS.SCR is not in the working directory"]:
            self.assertEqual(len([n for n in told if n.startswith(expected)]), 1,
                             "%r among %r" % (expected, told))
        self.assertFalse([p for p in found if "line 21" in p or "THANKS.SCR" in p], found)
        self.assertIn("%d problems, %d notes." % (len(found), len(told)), r.stdout)
        self.assertEqual(bbs.marker(), "7.00")

    def test_directories_the_door_cannot_write(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the check as another user")
        bbs = self.bbs("ansi")
        tables = os.path.join(bbs.root, "tables")
        os.mkdir(tables)
        bbs.write_config(table=os.path.join(tables, "MEMBERS"))
        bbs.write(bbs.path("SUCCESS.QLD"), "7.00")
        # Readable by the other user, writable by root only.
        for folder, _, files in os.walk(bbs.root):
            os.chmod(folder, 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        r = self.check(bbs, wrapper=NOBODY, binary=h.binary_for_other_users())
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        found = problems(r.stdout)
        for expected, folder in (("member table " + os.path.join(tables, "MEMBERS.dbf"), tables),
                                 ("log " + os.path.join(tables, "MEMBERS.LOG"), tables),
                                 ("success marker " + os.path.join(bbs.dir, "SUCCESS.QLD"),
                                  bbs.dir)):
            matching = one_starting(found, expected)
            self.assertIn("Permission denied", matching)
            # What to do: the folder given to the user the check ran as.
            self.assertIn("give the door's user nobody write access to %s (chown nobody %s"
                          % (folder, folder), matching)
        self.assertEqual(len(found), 3, found)
        self.assertEqual(bbs.marker(), "7.00")


class WeighedFindings(DoorCase):
    """A PROBLEM is what stops or falsifies a draft or sends the caller back
    (status 1) and says what to do; a NOTE is what a run goes on past."""

    def test_only_screen_files_missing_is_noted_and_status_0(self):
        bbs = self.bbs("ansi", screens=False)
        r = SetupCheck.check(self, bbs)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(problems(r.stdout), [])
        self.assertEqual(notes(r.stdout), [
            "screen file %s is not in the working directory (the run would skip it)" % name
            for name in ("WELCOME.SCR", "THANKS.SCR", "GOODBYE.SCR")])
        self.assertEqual(r.stdout.splitlines()[-1],
                         "0 problems, 3 notes. A draft would be stored.")

    def test_a_bbs_directory_that_does_not_exist_is_named_as_such(self):
        bbs = self.bbs("ansi", table="MEMBERS")
        shutil.rmtree(bbs.dir)
        r = SetupCheck.check(self, bbs)
        self.assertEqual(r.returncode, 1, r.stdout)
        # Named once: not as "no drop file" nor as a marker that cannot be written.
        self.assertEqual(problems(r.stdout), [
            "the BBS directory %s does not exist: create it or fix line 1 of %s"
            % (bbs.dir, bbs.config_path)])
        self.assertEqual(item(r.stdout, "drop file"), "none: there is no BBS directory")
        self.assertEqual(r.stdout.splitlines()[-1], "1 problem, 0 notes.")

    def test_a_refused_file_loses_no_draft_by_its_other_lines(self):
        bbs = self.bbs("ansi")
        lines = h.door_sys_lines()
        lines[9] = ""  # line 10, the caller's name
        lines[25] = "five"  # line 26, the user number
        bbs.write_door_sys(lines=lines)
        r = SetupCheck.check(self, bbs)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(len(problems(r.stdout)), 1, r.stdout)
        self.assertTrue(problems(r.stdout)[0].startswith("DOOR.SYS line 10: refused"))
        one_starting(notes(r.stdout), "DOOR.SYS line 26: expected the user record number")
        self.assertTrue(item(r.stdout, "drop file").endswith(
            "DOOR.SYS: refused, the run would end there"), r.stdout)

    def test_each_finding_has_its_weight_and_what_to_do(self):
        def door_sys_line(number, value):
            def spoil(bbs):
                lines = h.door_sys_lines()
                lines[number - 1] = value
                bbs.write_door_sys(lines=lines)
            return spoil

        def config(**settings):
            return lambda bbs: bbs.write_config(table=bbs.table, **settings)

        def short_section(bbs):
            bbs.write_config(lines=h.config_lines(bbs.dir, table=bbs.table)[:13])

        def not_a_table(bbs):
            bbs.write(bbs.table + ".dbf", "not a dBASE table")

        def unreadable_door_sys(bbs):
            # A folder cannot be read as a file, even by root: the run
            # passes over it to DOOR32.SYS.
            bbs.remove_door_sys()
            os.mkdir(bbs.path("DOOR.SYS"))
            bbs.write_door32_sys()

        cases = [
            # name, spoil, switches, env, weight, the finding's start, what to do
            ("a page length typo", door_sys_line(21, "lots"), (), {}, "NOTE",
             'DOOR.SYS line 21: expected the page length (a number), got "lots"', ""),
            ("another node's file", None, ("--node=2",), {}, "NOTE",
             "DOOR.SYS: gives node 1, but the door was given node 2", ""),
            ("a security level typo, not stored", door_sys_line(15, "high"), (), {}, "NOTE",
             "DOOR.SYS line 15: expected the security level", ""),
            ("a security level typo the draft stores", door_sys_line(15, "high"), (), {},
             "PROBLEM", "DOOR.SYS line 15: expected the security level",
             "the draft would be stored with a wrong security level"),
            ("a user number typo", door_sys_line(26, "five"), (), {}, "PROBLEM",
             "DOOR.SYS line 26: expected the user record number",
             "the draft would be stored with a wrong user number: have the BBS write that "
             "line right"),
            ("no time", door_sys_line(19, "0"), (), {}, "PROBLEM",
             "DOOR.SYS line 19: the caller's time is 0 minutes", "set QUILL_MINUTES"),
            ("a nameless caller", door_sys_line(10, ""), (), {}, "PROBLEM",
             "DOOR.SYS line 10: refused", "the run would end there without a draft"),
            ("no drop file", lambda bbs: bbs.remove_door_sys(), (), {}, "PROBLEM",
             "no drop file in", "have the BBS write DOOR.SYS (or another drop file the door "
             "reads) there, or fix line 1 of"),
            ("BBSDEV_DRP names nothing", None, (), {"BBSDEV_DRP": "/nonexistent/BBSDEV.DRP"},
             "PROBLEM", "/nonexistent/BBSDEV.DRP: BBSDEV_DRP names a file that is not there",
             "fix or unset BBSDEV_DRP"),
            ("a drop file that cannot be read", unreadable_door_sys, (), {}, "PROBLEM",
             lambda bbs: bbs.path("DOOR.SYS") + ": cannot be read: Is a directory",
             "the run would read the next drop file, maybe an earlier caller's: give the "
             "door's user"),
            ("a wrong QUILL_TERMINAL", None, (), {"QUILL_TERMINAL": "vt52"}, "PROBLEM",
             "QUILL_TERMINAL=vt52: expected cp437, utf8 or auto",
             "set QUILL_TERMINAL to what is expected, or unset it"),
            ("a descriptor not open", None, (), {"QUILL_LINE": "fd:7"}, "PROBLEM",
             "QUILL_LINE=fd:7: descriptor 7 is not open",
             "hand the caller's line over on that descriptor, or fix QUILL_LINE"),
            ("a wrong configuration line", config(interface="Modem"), (), {}, "PROBLEM",
             "configuration ", "fix line 5 of"),
            ("a program section cut short", short_section, (), {}, "PROBLEM",
             "the program section of the configuration has only 4 of its eight lines",
             "add the missing lines to"),
            ("a file that is no member table", not_a_table, (), {}, "PROBLEM",
             "member table ", "move it aside (the first draft creates a new table) or name "
             "another table on taken line 3"),
        ]
        for name, spoil, switches, env, weight, start, to_do in cases:
            with self.subTest(name):
                source = "W" if "the draft stores" in name else "N"
                bbs = self.bbs("ansi", source=source)
                if spoil:
                    spoil(bbs)
                r = SetupCheck.check(self, bbs, *switches, env=env)
                if callable(start):
                    start = start(bbs)
                found, told = problems(r.stdout), notes(r.stdout)
                if weight == "NOTE":
                    self.assertEqual(r.returncode, 0, r.stdout)
                    self.assertEqual(found, [])
                    one_starting(told, start)
                else:
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertEqual(told, [])
                    # What is wrong, then what to do.
                    problem = one_starting(found, start)
                    self.assertIn(": " + to_do, problem[len(start):])
                self.assertEqual(r.stdout.splitlines()[-1], "%d problem%s, %d note%s.%s" % (
                    len(found), "" if len(found) == 1 else "s", len(told),
                    "" if len(told) == 1 else "s", "" if found else " A draft would be stored."))


class DayDreamChecks(DoorCase):
    """quill --check on the files DayDream writes: the 31-line DOOR.SYS, its
    0 minutes, and the node's own dorinfo<node>.def."""

    def test_the_short_door_sys_is_whole_and_zero_minutes_are_a_problem(self):
        from test_drop_files import daydream_door_sys
        bbs = self.bbs("ansi")
        bbs.write_door_sys(lines=daydream_door_sys(minutes=45))
        r = run_quill(bbs, ["--check", bbs.config_path])
        self.assertEqual(problems(r.stdout), [])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(item(r.stdout, "time left"), "45 minutes (DOOR.SYS line 19)")

        bbs.write_door_sys(lines=daydream_door_sys(minutes=0))
        r = run_quill(bbs, ["--check", bbs.config_path])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(problems(r.stdout), [
            'DOOR.SYS line 19: the caller\'s time is 0 minutes: every caller would be told '
            '"Your Time Has Expired!" at once (QUILL_MINUTES=N gives the callers N minutes): '
            "set QUILL_MINUTES, or have the BBS write the caller's time there"])
        self.assertEqual(item(r.stdout, "time left"), "0 minutes (DOOR.SYS line 19)")

        r = run_quill(bbs, ["--check", bbs.config_path], env={"QUILL_MINUTES": "30"})
        self.assertEqual(problems(r.stdout), [])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(item(r.stdout, "time left"),
                         "30 minutes (QUILL_MINUTES; DOOR.SYS line 19 gives 0)")

        # Line 31 (the download limit) missing loses the draft nothing: told,
        # status 0. Cut before line 26, the draft would lose its user number.
        bbs.write_door_sys(lines=daydream_door_sys(minutes=45)[:30])
        r = run_quill(bbs, ["--check", bbs.config_path])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(problems(r.stdout), [])
        self.assertEqual(notes(r.stdout), [
            "DOOR.SYS line 31: missing: the file ends before line 31 (31 lines are required)"])
        self.assertIn("0 problems, 1 note.", r.stdout)
        bbs.write_door_sys(lines=daydream_door_sys(minutes=45)[:25])
        r = run_quill(bbs, ["--check", bbs.config_path])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(problems(r.stdout), [
            "DOOR.SYS line 26: missing: the file ends before line 26 (31 lines are required): "
            "the draft would be stored with a wrong user number (line 26): have the BBS write "
            "the whole file"])

    def test_the_node_given_picks_its_dorinfo(self):
        from test_drop_files import daydream_dorinfo
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        for node in (1, 2):
            bbs.write(bbs.path("dorinfo%d.def" % node),
                      h.crlf(daydream_dorinfo("NODE", "ONE" if node == 1 else "TWO")))
        real = os.path.realpath(bbs.dir)
        for name, args, env, caller, node in (
                ("no node", [], {}, "NODE ONE", "0"),
                ("--node=2", ["--node=2"], {}, "NODE TWO", "2 (--node=2)"),
                ("QUILL_NODE=2", [], {"QUILL_NODE": "2"}, "NODE TWO", "2 (QUILL_NODE=2)"),
                ("a trailing 2", ["2"], {}, "NODE TWO", "2 (--node=2)")):
            with self.subTest(name):
                r = run_quill(bbs, ["--check", bbs.config_path, *args], env=env)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertTrue(item(r.stdout, "caller").startswith(caller), r.stdout)
                self.assertEqual(item(r.stdout, "node"), node)
                file_name = "dorinfo%s.def" % ("1" if caller == "NODE ONE" else "2")
                self.assertEqual(item(r.stdout, "drop file"),
                                 "DORINFOx.DEF " + os.path.join(real, file_name))
        r = run_quill(bbs, ["--check", bbs.config_path], env={"QUILL_NODE": "x"})
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("set QUILL_NODE to what is expected, or unset it",
                      one_starting(problems(r.stdout),
                                   "QUILL_NODE=x: expected a node number from 1 to 32767"))
        r = run_quill(bbs, ["--check", bbs.config_path], env={"QUILL_MINUTES": "2000"})
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("set QUILL_MINUTES to what is expected, or unset it",
                      one_starting(problems(r.stdout),
                                   "QUILL_MINUTES=2000: expected the caller's minutes, from 1 to "
                                   "1440"))


class NamedDescriptor(DoorCase):
    """QUILL_LINE=fd:N with no line on N: found before any file is opened (one
    would take the number), told once the earlier marker is gone."""

    def test_a_descriptor_that_is_not_a_line_is_refused_touching_only_the_marker(self):
        bbs = self.bbs("ansi")
        regular = os.open(os.path.join(bbs.root, "WELCOME.SCR"), os.O_RDONLY)
        folder = os.open(bbs.dir, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, regular)
        self.addCleanup(os.close, folder)
        cases = [
            # Nothing handed over on 3: the configuration file would take it.
            ("not open", 3, (), "descriptor 3 is not open"),
            ("a regular file", regular, (regular,), "descriptor %d is a regular file" % regular),
            ("a directory", folder, (folder,), "descriptor %d is a directory" % folder),
        ]
        before = snapshot(bbs.root)
        for name, fd, passed, reason in cases:
            with self.subTest(name):
                bbs.write(bbs.path("SUCCESS.QLD"), "7.00")
                r = run_quill(bbs, [bbs.config_path], env={"QUILL_LINE": "fd:%d" % fd},
                              pass_fds=passed)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                # Standard output and error are nobody's here: the sysop reads
                # standard error (and the system log).
                self.assertIn("QUILL: QUILL_LINE=fd:%d: %s" % (fd, reason), r.stderr)
                self.assertIn("Cannot Open Communications Port!", r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(snapshot(bbs.root), before)
                self.assertIsNone(bbs.marker_file())


class ExitStatusStyles(DoorCase):
    """Each way a run ends, under QUILL_EXIT_STATUS unset, door and zero."""

    def run_case(self, bbs, ending, env):
        door = self.door(bbs, env=env)
        caller = h.Caller(door, "ansi")
        if ending == "start-up":
            return door.finish()
        if ending == "not recorded":
            # Found before the caller reads or types anything.
            door.expect("Sorry, your draft could not be recorded.")
            return door.finish()
        caller.through_screen_file()
        if ending == "declined":
            caller.welcome("N")
            caller.closing("No draft taken, goodbye")
            return door.finish()
        if ending == "hang-up":
            door.hang_up()
            return door.finish()
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        return door.finish()

    def test_zero_ends_every_chosen_run_with_0_and_keeps_the_failures(self):
        def not_a_table(bbs):
            bbs.write(bbs.path("MEMBERS.dbf"), "not a dBASE table")

        def bad_interface(bbs):
            bbs.write_config(interface="Modem")

        cases = [
            # ending, spoil the setup, status unset/door, status zero
            ("completed", None, 1, 0),
            ("declined", None, 0, 0),
            ("hang-up", None, 157, 0),
            ("not recorded", not_a_table, 2, 2),
            ("start-up", bad_interface, 1, 1),
        ]
        for ending, spoil, door_status, zero_status in cases:
            for setting, status in ((None, door_status), ("door", door_status),
                                    ("zero", zero_status)):
                with self.subTest(ending=ending, setting=setting):
                    bbs = self.bbs("ansi")
                    if spoil:
                        spoil(bbs)
                    env = {"QUILL_EXIT_STATUS": setting} if setting else {}
                    self.assertEqual(self.run_case(bbs, ending, env), status)
                    if ending == "completed":
                        self.assert_one_draft(bbs, 12.5)

    def test_any_other_setting_stops_the_door_once_the_earlier_marker_is_gone(self):
        bbs = self.bbs("ansi")
        bbs.write(bbs.path("SUCCESS.QLD"), "7.00")
        door = self.door(bbs, env={"QUILL_EXIT_STATUS": "none"})
        self.finish(door, 1)
        self.assertIn("QUILL: QUILL_EXIT_STATUS=none: expected door or zero", door.stderr)
        self.assertEqual(door.received, b"")
        self.assertIsNone(bbs.marker_file())


if __name__ == "__main__":
    unittest.main()
