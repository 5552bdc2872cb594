"""The door started the way docs/SYSOP.md sets it up under Linux BBS software.

ENiGMA½'s abracadabra module (io: stdio) starts a door on a pty that is its
standard input, output and error and its controlling terminal, 80 x 25, in
the entry's cwd, with {dropFileDir} expanded in args only. The guide's entry
runs `/usr/bin/env QUILL_BBSDIR={dropFileDir} quill QUILL.CFG` with line 1 of
the configuration reading %QUILL_BBSDIR%.
"""

import fcntl
import os
import re
import struct
import subprocess
import tempfile
import termios
import textwrap
import pty
import unittest

import door_harness as h
from door_case import DoorCase


class PtyLine:
    """The master side of a pty, with the socket calls h.Door makes."""

    def __init__(self, fd):
        self.fd = fd

    def fileno(self):
        return self.fd

    def recv(self, size):
        return os.read(self.fd, size)  # EIO once the door has closed its side

    def sendall(self, data):
        while data:
            data = data[os.write(self.fd, data):]

    def shutdown(self, how):
        pass

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def _take_the_pty_as_controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class PtyDoor(h.Door):
    """A run of argv on a fresh pty, 80 x 25 unless size (columns, rows) says
    otherwise, as a BBS's pty door runner starts it."""

    def __init__(self, bbs, argv, cwd, env=None, size=(80, 25)):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[1], size[0], 0, 0))
        if env is None:
            env = dict(os.environ)
            env.pop("QUILL_LINE", None)
        env.update(h.SANITIZER_ENV)
        # As Door: the node is served in the BBS's own run directory.
        env.setdefault("QUILL_RUN_DIR", bbs.run_dir)
        self.bbs = bbs
        self.errfile = tempfile.TemporaryFile()  # standard error is the pty
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                     env=env, preexec_fn=_take_the_pty_as_controlling_terminal)
        os.close(slave)
        self.read_from(PtyLine(master))

    def sanitizer_report(self):
        text = self.received.decode("latin-1")
        return text if any(mark in text for mark in h.SANITIZER_MARKS) else None


def decline_on_a_pty(case, bbs, env=None):
    """A caller who takes no draft, on a pty door runner where standard error
    is the caller's terminal too; the door ends with status 0 and has shown
    the caller none of its remarks. Returns the door."""
    door = PtyDoor(bbs, [h.QUILL, bbs.config_path], cwd=bbs.root, env=env)
    case.addCleanup(door.kill)
    caller = h.Caller(door, "ansi")
    caller.through_screen_file()
    caller.welcome("N")
    caller.closing("No draft taken, goodbye")
    case.finish(door, 0)
    case.assertNotSent(door, "QUILL:")
    return door


GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "SYSOP.md")


def guide_script(heading, paths):
    """The first sh block under heading in the sysop's guide, with each of
    the guide's example paths replaced as paths says."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n" + heading + "\n"):]
    script = textwrap.dedent(re.search(r"```sh\n(.*?)^ *```", section, re.S | re.M).group(1))
    for example, real in paths.items():
        script = script.replace(example, real)
    return script


def daydream_door_sys(node, minutes):
    """DOOR.SYS as DayDream writes it for a DOS door: 31 lines, the node on
    line 4, the caller's account number on 26."""
    return [
        "COM1:", "57600", "8", str(node), "57600", "Y", "Y", "Y", "Y", "DAYTON TESTER",
        "Springfield", "555-1234", "555-1234", "<encrypted>", "255", "2", h.today(),
        str(minutes * 60), str(minutes), "GR", "25", "N", "1,2,3,4,6,7", "1", "01/01/99", "0",
        "X", "0", "0", "0", "9999"]


def check_through(wrapper, node):
    """wrapper NODE --check, as the sysop runs it from a shell without a terminal."""
    return subprocess.run(["/bin/sh", wrapper, str(node), "--check"], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)


class BbsSetups(DoorCase):
    def node_setup(self, port="COM1:"):
        """A door directory (configuration, screen files, the member table)
        with the node's drop directory below it, DOOR.SYS as ENiGMA½ writes it
        for an io: stdio door (COM1:); port gives another line 1."""
        bbs = self.bbs("ansi", bbs_subdir="drop/node1",
                       door_sys={"port": port, "minutes": 256, "node": 1})
        bbs.table = os.path.join(bbs.root, "MEMBERS")
        bbs.write_config(lines=h.config_lines("%QUILL_BBSDIR%", table=bbs.table))
        return bbs

    def pty_door(self, bbs, argv, env=None):
        door = PtyDoor(bbs, argv, cwd=bbs.root, env=env)
        self.addCleanup(door.kill)
        return door

    def complete_ansi_draft(self, door):
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()  # WELCOME.SCR from the working directory
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        caller.closing("Thank you for your draft")
        self.finish(door, 1)

    def test_the_enigma_menu_entry_takes_a_draft(self):
        # {dropFileDir} comes with a trailing slash in ENiGMA½'s own examples.
        for drop_dir in ("{dir}", "{dir}/"):
            with self.subTest(dropFileDir=drop_dir):
                bbs = self.node_setup()
                argv = ["/usr/bin/env", "QUILL_BBSDIR=" + drop_dir.format(dir=bbs.dir), h.QUILL,
                        bbs.config_path]
                self.complete_ansi_draft(self.pty_door(bbs, argv))
                self.assert_one_draft(bbs, 12.50, FIRST_NAME="JOHN", LAST_NAME="PUBLIC")

    def test_the_env_setting_is_not_expanded(self):
        # An entry's env: replaces the environment and keeps {dropFileDir} as text.
        bbs = self.node_setup()
        door = self.pty_door(bbs, [h.QUILL, bbs.config_path],
                             env={"QUILL_BBSDIR": "{dropFileDir}"})
        self.finish(door, 1, timeout=45)
        self.assertSent(door, "Could Not Read {dropFileDir}\\DOOR.SYS")
        self.assert_nothing_written(bbs)

    def test_a_caller_never_gets_the_sysops_shell_when_door_sys_says_com0(self):
        # COM0: (what a BBS may write for a door it runs on a relayed pty)
        # opens local mode with the caller on the pty: F5 must start no shell
        # there. /L on the command line is the sysop at the keyboard: F5 opens
        # the shell. Either way F8 then ends the run, so the sysop keys reach
        # the door and a missing shell is F5 refused, not a key lost.
        for switches, shell in (((), False), (("/L",), True)):
            with self.subTest(switches=switches):
                bbs = self.node_setup(port="COM0:")
                env = dict(os.environ, SHELL="/bin/sh", TERM="xterm")
                env.pop("QUILL_LINE", None)
                door = self.pty_door(bbs, ["/usr/bin/env", "QUILL_BBSDIR=" + bbs.dir, h.QUILL,
                                           bbs.config_path, *switches], env=env)
                door.settle(quiet=1.0, timeout=10)
                self.assertSent(door, "[End]=Keys")  # the sysop's status line is up
                door.send("\x1b[15~")  # F5 as an xterm sends it
                door.settle(quiet=1.0, timeout=5)
                door.send("echo SHELL-$((6*7))\r")
                door.settle(quiet=1.0, timeout=5)
                if shell:
                    self.assertSent(door, "Has Exited To Dos")
                    self.assertSent(door, "SHELL-42")
                    door.send("exit\r")
                    door.settle(quiet=1.0, timeout=5)
                else:
                    self.assertNotSent(door, "Has Exited To Dos")
                    self.assertNotSent(door, "SHELL-42")
                door.send("\x1b[19~")  # F8
                self.finish(door, 0, timeout=20)
                self.assert_nothing_written(bbs)

    def test_a_wrapper_given_only_the_node_number(self):
        bbs = self.node_setup()
        wrapper = os.path.join(bbs.root, "start.sh")
        bbs.write(wrapper, "#!/bin/sh\n# start.sh NODE\ncd %s && QUILL_BBSDIR=%s/node$1 exec %s "
                  "QUILL.CFG\n" % (bbs.root, os.path.join(bbs.root, "drop"), h.QUILL))
        self.complete_ansi_draft(self.pty_door(bbs, ["/bin/sh", wrapper, "1"]))
        self.assert_one_draft(bbs, 12.50)

    def test_the_guides_wrapper_checks_with_a_further_argument(self):
        # ./start.sh 1 --check must check node 1, not run the door and delete
        # the node's SUCCESS.QLD; ./start.sh 1 runs the door.
        bbs = self.node_setup()
        wrapper = os.path.join(bbs.root, "start.sh")
        bbs.write(wrapper, guide_script("### The general pattern", {
            "/bbs/doors/quill": bbs.root, "/bbs/node": os.path.join(bbs.root, "drop", "node"),
            "exec quill": "exec " + h.QUILL}))
        bbs.write(bbs.path("SUCCESS.QLD"), "12.50")
        checked = check_through(wrapper, 1)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn(b"drop file       DOOR.SYS " + h.as_bytes(bbs.path("DOOR.SYS")),
                      checked.stdout)
        self.assertEqual(bbs.marker(), "12.50")
        self.assertIsNone(bbs.table_file(), "the check ran the door")
        os.remove(bbs.path("SUCCESS.QLD"))
        self.complete_ansi_draft(self.pty_door(bbs, ["/bin/sh", wrapper, "1"]))
        self.assert_one_draft(bbs, 12.50)

    def test_the_guides_daydream_wrapper_keeps_each_nodes_drop_file(self):
        # DayDream writes door.sys beside the door's command for every node and
        # appends the node number. Node 1's wrapper leaves node 2's fresh file
        # where it is (and finds none of its own), then takes its own into
        # node1/, where the draft's marker goes and a later check finds it.
        bbs = self.bbs("ansi", bbs_subdir="node1")
        bbs.remove_door_sys()
        bbs.write_config(lines=h.config_lines("%QUILL_BBSDIR%",
                                              table=os.path.join(bbs.root, "MEMBERS")))
        bbs.table = os.path.join(bbs.root, "MEMBERS")
        wrapper = os.path.join(bbs.root, "start.sh")
        bbs.write(wrapper, guide_script("### DayDream (run here)", {
            "/home/bbs/doors/quill": bbs.root, "exec quill": "exec " + h.QUILL}))
        shared = os.path.join(bbs.root, "door.sys")

        bbs.write(shared, h.crlf(daydream_door_sys(node=2, minutes=298)))
        other = subprocess.run(["/bin/sh", wrapper, "1"], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
        self.assertEqual(other.returncode, 1)
        self.assertTrue(os.path.exists(shared), "node 1 took node 2's drop file")
        self.assertEqual(os.listdir(bbs.dir), [])
        self.assert_nothing_written(bbs)

        bbs.write(shared, h.crlf(daydream_door_sys(node=1, minutes=298)))
        self.complete_ansi_draft(self.pty_door(bbs, ["/bin/sh", wrapper, "1"]))
        self.assertFalse(os.path.exists(shared))
        self.assert_one_draft(bbs, 12.50)

        checked = check_through(wrapper, 1)
        self.assertIn(b"drop file       DOOR.SYS " + h.as_bytes(bbs.path("door.sys")),
                      checked.stdout)
        self.assertIn(b"node            1", checked.stdout)
        self.assertEqual(bbs.marker(), "12.50")
        self.assertEqual(len(bbs.records()), 1)


if __name__ == "__main__":
    unittest.main()
