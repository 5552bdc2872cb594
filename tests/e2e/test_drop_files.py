"""Every drop file as the BBS packages write it, through the real door: the
files are built here from their layouts, and what the caller's draft leaves
in the member table is read back with dbfread."""

import datetime
import os
import socket

import door_harness as h
from door_case import DoorCase
from test_bbs_setups import PtyDoor


def envy_door_sys(**fields):
    """DOOR.SYS as Envy writes it: lines 23 to 25, 27, 33 and 34 empty."""
    lines = h.door_sys_lines(**fields)
    for n in (23, 24, 25, 27, 33, 34):
        lines[n - 1] = ""
    return lines


def bbsdev_lines(kind="stdio", params="", alias="MARY SMITH", key="42", ansi="Y", rip="N",
                 logoff=None, encoding="IBM437", version="1.0"):
    if logoff is None:
        logoff = (datetime.datetime.now(datetime.timezone.utc)
                  + datetime.timedelta(minutes=50)).strftime("%Y-%m-%dT%H:%M:%SZ")
    return [version, kind, params, alias, key, "80", "25", ansi, rip, "", logoff, encoding,
            "en-US", "Synchronet 3.21", "Harbourlight BBS", "Jane Doe", "50", "1", "N"]


def daydream_door_sys(node=1, minutes=0, name="MARY SMITH"):
    """DOOR.SYS as DayDream writes it (doorport.c): 31 lines, and 0 minutes on
    lines 18 and 19 for a caller's first call of the day."""
    return ["COM1:", "38400", "8", str(node), "38400", "Y", "Y", "Y", "Y", name,
            "SPRINGFIELD", "555-0100", "555-0100", "<encrypted>", "50", "12", "04/30/26",
            str(minutes * 60), str(minutes), "GR", "24", "N", "1,2,3,4,6,7", "1", "01/01/99",
            "31", "X", "3", "9", "0", "9999"]


def daydream_dorinfo(first, last, minutes=45):
    """dorinfo<node>.def as DayDream writes it."""
    return ["Harbourlight BBS", "JANE", "DOE", "COM1", "38400 BAUD,8,N,1", " 0", first, last,
            "SPRINGFIELD", "1", "50", str(minutes), "-1"]


class DropFileHelpers:
    def take_draft(self, door, mode="ansi"):
        caller = h.Caller(door, mode)
        caller.through_screen_file()
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft(first=None, last=None)), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)

    def write(self, bbs, name, lines, end="\r\n"):
        path = os.path.join(bbs.dir, name)
        bbs.write(path, "".join(line + end for line in lines))
        return path


class DropFileRuns(DropFileHelpers, DoorCase):
    def test_whole_drafts_carry_the_callers_user_number(self):
        def envy(bbs):
            bbs.write_door_sys(lines=envy_door_sys(record=31, name="MARY SMITH"))
            return {}

        def wwiv(bbs):
            lines = h.door_sys_lines(port="COM1", record=31, name="MARY SMITH")
            lines[12] = "MARY SMITH"
            self.write(bbs, "DOOR.SYS", lines, end="\n")
            return {}

        def bbsdev_env(bbs):
            # Named by the environment, it wins over the DOOR.SYS beside it.
            path = self.write(bbs, "node1.drp", bbsdev_lines(key="31"))
            return {"env": {"BBSDEV_DRP": path}}

        def bbsdev_socket(bbs):
            bbs.remove_door_sys()
            return {"hand_over": lambda b, fd: self.write(
                b, "BBSDEV.DRP", bbsdev_lines(kind="socket", params=str(fd), key="31",
                                              encoding="UTF-8"), end="\n"),
                    "env": {"QUILL_TELNET": "0", "QUILL_TERMINAL": "cp437"}}

        def door32_stdio(bbs):
            bbs.remove_door_sys()
            bbs.write_door32_sys(comm=0, handle=0, record=31, name="MARY SMITH")
            return {}

        def dorinfo(bbs):
            bbs.remove_door_sys()
            self.write(bbs, "DORINFO1.DEF",
                       ["Harbourlight BBS", "JANE", "DOE", "COM1", "38400 BAUD,N,8,1", "0",
                        "MARY", "SMITH", "SPRINGFIELD, IL", "1", "50", "40", "-1"])
            return {}

        def chain(bbs):
            bbs.remove_door_sys()
            lines = ["31", "MAS", "MARY SMITH", "", "33", "F", "0", "05/01/26", "80", "25",
                     "90", "0", "0", "1", "1", "2400", "GFILES", "DATA", "050126.LOG",
                     "050126.LOG"] + [str(n) for n in range(21, 32)]
            self.write(bbs, "CHAIN.TXT", lines)
            return {}

        for name, setup, user_id in (("Envy's DOOR.SYS", envy, 31),
                                     ("WWIV's DOOR.SYS", wwiv, 31),
                                     ("BBSDEV_DRP, the caller on stdio", bbsdev_env, 31),
                                     ("BBSDEV.DRP, the caller on a socket", bbsdev_socket, 31),
                                     ("DOOR32.SYS comm type 0 on a socketpair", door32_stdio, 31),
                                     ("DORINFO1.DEF alone", dorinfo, 0),
                                     ("CHAIN.TXT alone", chain, 31)):
            with self.subTest(name):
                bbs = self.bbs("ansi")
                options = setup(bbs)
                door = self.door(bbs, **options)
                self.take_draft(door)
                self.assert_one_draft(bbs, 12.50, USER_ID=user_id, FIRST_NAME="MARY",
                                      LAST_NAME="SMITH")
                self.assertNotIn("QUILL:", door.stderr)
                self.assertNotIn(b"QUILL:", door.received)

    def test_door32_comm_type_0_never_touches_the_handle_it_names(self):
        # Line 2 names a live socket: the caller is on standard input and
        # output all the same, and the door reads nothing from the socket and
        # writes nothing to it.
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        ours.sendall(b"N\r")  # a decline that must never be taken
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        bbs.write_door32_sys(comm=0, handle=theirs.fileno(), record=64, name="MARY SMITH")
        door = self.door(bbs, extra_fds=(theirs.fileno(),))
        theirs.close()
        self.take_draft(door)
        self.assert_one_draft(bbs, 12.50, USER_ID=64)
        # The door has gone: its end closed with our bytes still unread, which
        # the kernel tells as a reset; had it written, that would come first.
        ours.settimeout(5)
        with self.assertRaises(ConnectionResetError, msg="the door read or wrote the handle"):
            got = ours.recv(100)
            self.assertEqual(got, b"", "the door wrote to the handle")

    def test_door32_comm_type_0_on_a_pty_is_the_caller(self):
        bbs = self.bbs("ansi")
        bbs.remove_door_sys()
        bbs.write_door32_sys(comm=0, handle=0, record=77, name="MARY SMITH")
        door = PtyDoor(bbs, [h.QUILL, bbs.config_path], cwd=bbs.root)
        self.addCleanup(door.kill)
        self.take_draft(door)
        self.assert_one_draft(bbs, 12.50, USER_ID=77, FIRST_NAME="MARY", LAST_NAME="SMITH")
        self.assertNotSent(door, "QUILL:")

    def test_a_bbsdev_file_that_is_wrong_takes_no_draft(self):
        passed = (datetime.datetime.now(datetime.timezone.utc)
                  - datetime.timedelta(minutes=1)).strftime("%Y-%m-%dT%H:%M:%SZ")
        for name, lines, told in (
                ("a logoff already passed", bbsdev_lines(logoff=passed), "line 11: refused"),
                ("a major version 2", bbsdev_lines(version="2.0"), "line 1: refused"),
                ("a fossil line", bbsdev_lines(kind="fossil"), "line 2: refused"),
                ("an empty key", bbsdev_lines(key=""), "line 5: refused")):
            with self.subTest(name):
                bbs = self.bbs("ansi")
                path = self.write(bbs, "BBSDEV.DRP", lines)
                door = self.door(bbs, env={"BBSDEV_DRP": path})
                self.finish(door, 1)
                self.assertIn("QUILL: %s %s" % (path, told), door.stderr)
                self.assertIn("is refused; no draft is taken", door.stderr)
                self.assertEqual(door.received, b"")
                self.assert_nothing_written(bbs)


class DayDreamAndEnvyFiles(DropFileHelpers, DoorCase):
    """The files DayDream and Envy write, each read as the BBS meant it."""

    def test_envys_four_digit_birth_year_reaches_the_table(self):
        lines = envy_door_sys(record=31, name="MARY SMITH")
        lines[31] = "01-01-1971"  # Envy and ViSiON/3 write line 32 so
        bbs = self.bbs("ansi")
        bbs.write_door_sys(lines=lines)
        self.take_draft(self.door(bbs))
        self.assert_one_draft(bbs, 12.50, USER_ID=31, BIRTHDATE=datetime.date(1971, 1, 1))

    def test_daydreams_zero_minutes_are_told_and_quill_minutes_gives_the_time(self):
        # Without a time, the caller is sent back at once, and the sysop hears why.
        bbs = self.bbs("ansi")
        bbs.write_door_sys(lines=daydream_door_sys(minutes=0))
        door = self.door(bbs)
        door.expect("Your Time Has Expired!")
        self.finish(door, 0)
        self.assertIn('QUILL: DOOR.SYS line 19: the caller\'s time is 0 minutes: every caller '
                      'would be told "Your Time Has Expired!" at once', door.stderr)
        self.assertNotIn("missing", door.stderr)  # 31 lines are the whole file
        self.assert_nothing_written(bbs)

        bbs = self.bbs("ansi")
        bbs.write_door_sys(lines=daydream_door_sys(minutes=0))
        door = self.door(bbs, env={"QUILL_MINUTES": "30"})
        self.take_draft(door)
        self.assert_one_draft(bbs, 12.50, USER_ID=31, FIRST_NAME="MARY", LAST_NAME="SMITH")
        self.assertNotIn("QUILL:", door.stderr)
        self.assertNotSent(door, "Your Time Has Expired!")

    def test_the_nodes_own_dorinfo_and_watch_socket(self):
        from test_watch import listing, wait_until
        # DayDream never deletes dorinfo<node>.def: node 1's is another caller's.
        for name, switches, env in (("--node=2", ("--node=2",), {}),
                                    ("QUILL_NODE=2", (), {"QUILL_NODE": "2"}),
                                    ("DayDream's trailing node number", ("2",), {})):
            with self.subTest(name):
                bbs = self.bbs("ansi")
                bbs.remove_door_sys()
                self.write(bbs, "dorinfo1.def", daydream_dorinfo("OTHER", "CALLER"))
                self.write(bbs, "dorinfo2.def", daydream_dorinfo("MARY", "SMITH"))
                door = self.door(bbs, *switches, env=env)
                caller = h.Caller(door, "ansi")
                caller.through_screen_file()
                # DORINFO says no node: the node given names the watch socket.
                nodes = wait_until(lambda: listing(bbs), what="the node served to quill --watch")
                self.assertEqual(list(nodes), [2])
                self.assertEqual(nodes[2][0], "MARY SMITH")
                caller.welcome("Y")
                self.assertEqual(caller.form(h.Draft(first=None, last=None)), "confirmed")
                self.assertEqual(caller.identity("E", h.Identity()), "done")
                caller.closing("Thank you for your draft")
                self.finish(door, 1)
                self.assert_one_draft(bbs, 12.50, FIRST_NAME="MARY", LAST_NAME="SMITH")
                self.assertNotIn("QUILL:", door.stderr)

    def test_a_file_that_names_no_caller_is_refused_as_bbsdev_is(self):
        nuls = "\0" * 4000
        cases = [
            ("an empty DORINFO1.DEF", "DORINFO1.DEF", "", "line 7: refused"),
            ("a DORINFO1.DEF of NUL bytes", "DORINFO1.DEF", nuls, "line 7: refused"),
            ("a DORINFO1.DEF cut before the name", "DORINFO1.DEF",
             "\r\n".join(daydream_dorinfo("MARY", "SMITH")[:5]) + "\r\n", "line 7: refused"),
            ("a DORINFO1.DEF with blank names", "DORINFO1.DEF",
             "\r\n".join(daydream_dorinfo("  ", "")) + "\r\n", "line 7: refused"),
            ("an empty CHAIN.TXT", "CHAIN.TXT", "", "line 2: refused"),
            ("a CHAIN.TXT of 4000 NUL bytes", "CHAIN.TXT", nuls, "line 2: refused"),
            ("an empty DOOR.SYS", "DOOR.SYS", "", "line 10: refused"),
            ("an empty BBSDEV.DRP, refused as before", "BBSDEV.DRP", "", "line 1: refused"),
        ]
        for name, file_name, text, told in cases:
            with self.subTest(name):
                bbs = self.bbs("ansi")
                bbs.remove_door_sys()
                path = os.path.join(bbs.dir, file_name)
                bbs.write(path, text)
                # With a time given, only the refusal can keep the draft away.
                door = self.door(bbs, env={"QUILL_MINUTES": "30"})
                self.finish(door, 1)
                self.assertIn("QUILL: %s %s" % (file_name, told), door.stderr)
                self.assertIn("QUILL: %s is refused; no draft is taken" % path, door.stderr)
                self.assertEqual(door.received, b"")
                self.assert_nothing_written(bbs)

    def test_a_wrong_quill_minutes_or_quill_node_stops_the_door_as_quill_exit_status_does(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, env={"QUILL_EXIT_STATUS": "none"})
        door.finish()
        expected = door.proc.returncode
        self.assertNotEqual(expected, 0)
        for name, value, told in (
                ("QUILL_MINUTES", "0", "QUILL_MINUTES=0: expected the caller's minutes, from "
                 "1 to 1440"),
                ("QUILL_MINUTES", "1441", "QUILL_MINUTES=1441: expected"),
                ("QUILL_MINUTES", "ten", "QUILL_MINUTES=ten: expected"),
                ("QUILL_NODE", "0", "QUILL_NODE=0: expected a node number from 1 to 32767")):
            with self.subTest(name=name, value=value):
                bbs = self.bbs("ansi")
                door = self.door(bbs, env={name: value})
                self.finish(door, expected)
                self.assertIn("QUILL: " + told, door.stderr)
                self.assertEqual(door.received, b"")
                self.assert_nothing_written(bbs)
