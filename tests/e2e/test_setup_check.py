"""What the door checks before a run and for the sysop: `quill --check` on a
sound and on a broken setup (with the BBS's files byte for byte as they
were), a QUILL_LINE=fd:N that names no line, and the exit statuses of
QUILL_EXIT_STATUS, all against the real binary."""

import os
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
        for expected in ["DOOR.SYS line 21", "QUILL_TERMINAL=vt52", "QUILL_CONSOLE=tty",
                         "the forced amount is out of the member table's range",
                         # The table's name is upper-cased, as the door keeps it.
                         "member table /NONEXISTENT-QUILL-DIR/MEMBERS.dbf is not there and "
                         "cannot be created",
                         "log /NONEXISTENT-QUILL-DIR/MEMBERS.LOG is not there and cannot be "
                         "created",
                         "screen file THANKS.SCR is not in the working directory"]:
            self.assertEqual(len([p for p in found if expected in p]), 1,
                             "%r among %r" % (expected, found))
        self.assertIn("%d problems." % len(found), r.stdout)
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
        for expected in ["member table " + os.path.join(tables, "MEMBERS.dbf"),
                         "log " + os.path.join(tables, "MEMBERS.LOG"),
                         "success marker " + os.path.join(bbs.dir, "SUCCESS.QLD")]:
            matching = [p for p in found if p.startswith(expected)]
            self.assertEqual(len(matching), 1, "%r among %r" % (expected, found))
            self.assertIn("Permission denied", matching[0])
        self.assertEqual(len(found), 3, found)
        self.assertEqual(bbs.marker(), "7.00")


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
            '"Your Time Has Expired!" at once (QUILL_MINUTES=N gives the callers N minutes)'])
        self.assertEqual(item(r.stdout, "time left"), "0 minutes (DOOR.SYS line 19)")

        r = run_quill(bbs, ["--check", bbs.config_path], env={"QUILL_MINUTES": "30"})
        self.assertEqual(problems(r.stdout), [])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(item(r.stdout, "time left"),
                         "30 minutes (QUILL_MINUTES; DOOR.SYS line 19 gives 0)")

        # A line missing before 31 is still a problem.
        bbs.write_door_sys(lines=daydream_door_sys(minutes=45)[:30])
        r = run_quill(bbs, ["--check", bbs.config_path])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertEqual(problems(r.stdout), [
            "DOOR.SYS line 31: missing: the file ends before line 31 (31 lines are required)"])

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
        self.assertIn("QUILL_NODE=x: expected a node number from 1 to 32767", problems(r.stdout))
        r = run_quill(bbs, ["--check", bbs.config_path], env={"QUILL_MINUTES": "2000"})
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("QUILL_MINUTES=2000: expected the caller's minutes, from 1 to 1440",
                      problems(r.stdout))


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
        if ending == "not recorded":
            h.press_any_key(door, "No draft taken, goodbye")
            caller.ask("closing_end", "\r")
        else:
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
