"""The sysop's notes reach the system log whatever standard error is. The door
runs in a private mount namespace whose /dev/log is a datagram socket of the
test's own, so the messages are read as syslog(3) sends them, without a
journal or a syslog daemon on the machine."""

import os
import re
import shutil
import socket
import tempfile
import unittest

import door_harness as h
from door_case import DoorCase

# Replaces /dev in the namespace with a tmpfs holding the devices a door needs
# and, at /dev/log, the socket named by $1; then runs the rest of the arguments.
PRIVATE_DEV = r"""
set -e
sock=$1; shift
old=$(mktemp -d)
mount --bind /dev "$old"
mount -t tmpfs tmpfs /dev
for n in null zero full random urandom tty ptmx; do
    touch /dev/$n; mount --bind "$old/$n" /dev/$n
done
mkdir /dev/pts; mount --bind "$old/pts" /dev/pts
ln -s /proc/self/fd /dev/fd
touch /dev/log; mount --bind "$sock" /dev/log
exec "$@"
"""

CAN_UNSHARE = os.geteuid() == 0 and shutil.which("unshare") is not None


class SystemLog:
    """A datagram socket that stands in for /dev/log."""

    def __init__(self, case):
        self.dir = tempfile.mkdtemp(prefix="quill-log-")
        case.addCleanup(shutil.rmtree, self.dir, True)
        self.path = os.path.join(self.dir, "log")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        case.addCleanup(self.sock.close)
        self.sock.bind(self.path)
        self.sock.setblocking(False)

    def wrapper(self):
        return ("unshare", "-m", "--propagation", "private", "sh", "-c", PRIVATE_DEV, "sh",
                self.path)

    def messages(self):
        out = []
        while True:
            try:
                out.append(self.sock.recv(65536).decode("utf-8", "replace"))
            except BlockingIOError:
                return out


@unittest.skipUnless(CAN_UNSHARE, "needs root and unshare for a private /dev/log")
class SysopNotesInTheLog(DoorCase):
    def logged(self, log, text):
        """The entries that hold text: each must be the door's own, facility user."""
        found = [m for m in log.messages() if text in m]
        for m in found:
            # <PRI>: facility user (1) times 8 plus warning (4).
            self.assertTrue(m.startswith("<12>"), m)
            self.assertRegex(m, r" quill\[\d+\]: ")
        return found

    def test_notes_reach_the_log_even_when_standard_error_is_left_out(self):
        """Each case: a note the door gives, how it is started, and whether
        standard error may carry it too."""
        cases = [
            # A bad drop-file line, told while the caller is on a socket.
            ("a drop-file note", "DOOR.SYS line 21",
             dict(door_sys={"page_length": "lots"}), {}, True),
            # A wrong setting that stops the door before the caller sees anything.
            ("a refused setting", "QUILL_CONSOLE=maybe: expected none or stdio",
             {}, {"QUILL_CONSOLE": "maybe"}, True),
        ]
        for name, text, bbs_options, env, on_stderr in cases:
            with self.subTest(name):
                bbs = self.bbs("ansi", **bbs_options)
                log = SystemLog(self)
                door = self.door(bbs, env=env, wrapper=log.wrapper())
                if not env:
                    caller = h.Caller(door, "ansi")
                    caller.through_screen_file()
                    caller.welcome("N")
                    door.expect(h.QUESTIONS["ansi"]["closing_end"])
                    door.send("\r")
                    self.finish(door, 0)
                else:
                    self.finish(door, 1)
                self.assertTrue(self.logged(log, text), "nothing in the log holds %r" % text)
                self.assertEqual(text in door.stderr, on_stderr)
                self.assertNotIn(h.as_bytes(text), door.received, "the caller saw the note")

    def test_a_note_left_out_of_a_relayed_pty_still_reaches_the_log(self):
        """Standard error on the caller's pty: nothing there, all in the log."""
        from test_bbs_setups import PtyDoor
        bbs = self.bbs("ansi", door_sys={"page_length": "lots"})
        log = SystemLog(self)
        env = dict(os.environ)
        env.pop("QUILL_LINE", None)
        door = PtyDoor(bbs, [*log.wrapper(), h.QUILL, bbs.config_path], bbs.root, env=env)
        self.addCleanup(door.kill)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("N")
        door.expect(h.QUESTIONS["ansi"]["closing_end"])
        door.send("\r")
        self.finish(door, 0)
        self.assertNotIn(b"DOOR.SYS line 21", door.received)
        self.assertTrue(self.logged(log, "DOOR.SYS line 21"))


END_LINE = r"node \d+ user \d+: .* \(status \d+\)"


@unittest.skipUnless(CAN_UNSHARE, "needs root and unshare for a private /dev/log")
class RunEndLines(DoorCase):
    """Every run, however it ends, leaves exactly one line for the sysop in the
    system log and on standard error: node, user, what happened, status."""

    def run_to_end(self, bbs, ending, log, switches=(), env=None, argv=None):
        door = self.door(bbs, *switches, env=env, argv=argv, wrapper=log.wrapper())
        if ending in ("start-up", "time"):
            return door
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        if ending == "declined":
            caller.welcome("N")
            caller.closing("No draft taken, goodbye")
            return door
        if ending == "hang-up":
            door.hang_up()
            return door
        caller.welcome("Y")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        if ending == "abandoned":
            self.assertEqual(caller.identity("E", h.Identity(choice="A")), "abort")
            caller.closing("No draft taken, goodbye")
            return door
        self.assertEqual(caller.identity("E", h.Identity()), "done")
        if ending == "not recorded":
            h.press_any_key(door, "No draft taken, goodbye")
            caller.ask("closing_end", "\r")
        elif ending == "hang-up at the closing screen":
            door.expect("Thank you for your draft")
            door.hang_up()
        else:
            caller.closing("Thank you for your draft")
        return door

    def test_each_end_is_one_line_in_the_log_and_on_standard_error(self):
        def not_a_table(bbs):
            bbs.write(bbs.path("MEMBERS.dbf"), "not a dBASE table")

        def bad_interface(bbs):
            bbs.write_config(interface="Modem")

        missing = ["NOSUCH.CFG"]
        # name, ending, DOOR.SYS fields, spoil, switches, environment, argv,
        # the line, priority (13 notice, 12 warning)
        cases = [
            ("a stored draft", "completed", {}, None, (), None, None,
             "node 2 user 31: draft of 12.50 recorded (status 1)", 13),
            ("a dry run", "completed", {}, None, ("/D",), None, None,
             "node 2 user 31: dry run: draft of 12.50 completed, nothing written (status 1)", 13),
            ("a stored draft, zero style", "completed", {}, None, (),
             {"QUILL_EXIT_STATUS": "zero"}, None,
             "node 2 user 31: draft of 12.50 recorded (status 0)", 13),
            ("declined", "declined", {}, None, (), None, None,
             "node 2 user 31: the caller declined at the welcome screen (status 0)", 13),
            ("abandoned", "abandoned", {}, None, (), None, None,
             "node 2 user 31: the caller abandoned the draft (status 0)", 13),
            ("a hang-up", "hang-up", {}, None, (), None, None,
             "node 2 user 31: the caller hung up (carrier lost) (status 157)", 13),
            # The end the door closed last names the one it was closing.
            ("a hang-up after a stored draft", "hang-up at the closing screen", {}, None, (),
             None, None, "node 2 user 31: the caller hung up (carrier lost), while the door "
             "closed after: draft of 12.50 recorded (status 157)", 13),
            ("time expired", "time", {"minutes": 0}, None, (), None, None,
             "node 2 user 31: the caller's time expired (status 0)", 13),
            ("not recorded", "not recorded", {}, not_a_table, (), None, None,
             "node 2 user 31: draft of 12.50 not recorded: the member table did not take it "
             "(status 2)", 12),
            ("a bad configuration line", "start-up", {}, bad_interface, (), None, None,
             "node 0 user 0: not started: Line 5 of Configuration File is Invalid - Need COM "
             "Interface (status 1)", 12),
            ("no configuration file", "start-up", {}, None, (), None, missing,
             "node 0 user 0: not started: Could Not Read %s; BBS directory unknown (status 2)",
             12),
        ]
        draft, ident = h.Draft(), h.Identity()
        secrets = [draft.routing, draft.account, ident.licence, ident.ssn, h.digits(ident.ssn)]
        for name, ending, fields, spoil, switches, env, argv, line, priority in cases:
            with self.subTest(name):
                bbs = self.bbs("ansi", door_sys=dict({"node": 2, "record": 31}, **fields))
                if spoil:
                    spoil(bbs)
                if argv:
                    argv = [os.path.join(bbs.root, argv[0])]
                    line = line % argv[0]
                log = SystemLog(self)
                door = self.run_to_end(bbs, ending, log, switches, env, argv)
                door.finish()
                ends = [m for m in log.messages() if re.search(END_LINE, m)]
                self.assertEqual(len(ends), 1, ends)
                self.assertTrue(ends[0].startswith("<%d>" % priority), ends[0])
                self.assertRegex(ends[0], r" quill\[\d+\]: ")
                self.assertTrue(ends[0].endswith(": " + line), ends[0])
                self.assertEqual(re.findall(END_LINE, door.stderr), [line])
                for secret in secrets:
                    self.assertNotIn(secret, ends[0])
                    self.assertNotIn(secret, door.stderr)


if __name__ == "__main__":
    unittest.main()
