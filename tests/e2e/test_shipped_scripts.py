"""The scripts the package ships in examples/: the node wrapper start.sh runs
the door for a node, checks that node's setup with --check, and refuses a
call without a node; probe.sh records what the BBS gives the door, then runs
the door's command as it was."""

import glob
import os
import shutil
import subprocess

import door_harness as h
from door_case import DoorCase

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
START = os.path.abspath(os.path.join(EXAMPLES, "start.sh"))
PROBE = os.path.abspath(os.path.join(EXAMPLES, "probe.sh"))


class NodeWrapper(DoorCase):
    def node_bbs(self, node="3"):
        """A board whose node 3 has its drop files in <root>/3, and a QUILL.CFG
        whose line 1 takes the directory from the wrapper."""
        bbs = self.bbs("ansi", bbs_subdir=node, door_sys={"node": int(node)})
        bbs.write_config(lines=h.config_lines("%QUILL_BBSDIR%", table=bbs.table))
        env = {"DOOR_DIR": bbs.root, "DROP_ROOT": bbs.root, "QUILL": h.QUILL,
               "ERROR_LOG": os.path.join(bbs.root, "quill.err")}
        return bbs, env

    def test_runs_the_door_for_the_node_it_is_given(self):
        bbs, env = self.node_bbs()
        door = self.door(bbs, binary=START, argv=["3"], env=env, cwd="/")
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        caller.identity("E", h.Identity())
        caller.closing("Thank you for your draft")
        self.finish(door, 1)
        self.assertEqual(len(bbs.records()), 1)
        self.assertEqual(bbs.marker(), "12.50")
        # How the run ended went to the wrapper's file, not to the caller.
        with open(env["ERROR_LOG"]) as f:
            self.assertIn("node 3 user 5: draft of 12.50 recorded (status 1)", f.read())

    def test_check_passes_through_and_writes_nothing(self):
        bbs, env = self.node_bbs()
        bbs.write(bbs.path("SUCCESS.QLD"), "5.00")
        done = subprocess.run([START, "3", "--check"], env=dict(os.environ, **env), cwd="/",
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        out = done.stdout.decode("latin-1")
        self.assertIn("BBS directory   %s" % bbs.dir, out)
        self.assertIn("DOOR.SYS", out)
        self.assertNotIn("PROBLEM", out, out)
        self.assertEqual(done.returncode, 0, out + done.stderr.decode("latin-1"))
        # The node's marker is the BBS's until a door runs there.
        self.assertEqual(bbs.marker(), "5.00")
        self.assertFalse(os.path.exists(env["ERROR_LOG"]))

    def test_a_call_without_a_node_number_runs_nothing(self):
        bbs, env = self.node_bbs()
        for argv in ([], ["node1"], ["--check"]):
            done = subprocess.run([START, *argv], env=dict(os.environ, **env),
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(done.returncode, 2, argv)
            self.assertIn(b"usage:", done.stderr)
        self.assertTrue(bbs.nothing_written())


class SetupProbe(DoorCase):
    def test_records_the_start_and_runs_the_door_as_it_was(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, binary=PROBE, argv=[bbs.dir, "--", h.QUILL, bbs.config_path])
        self.addCleanup(lambda: [shutil.rmtree(d, True)
                                 for d in glob.glob("/tmp/quill-probe-%d" % door.proc.pid)])
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("N")
        caller.closing("No draft taken, goodbye")
        self.finish(door, 0)
        out = "/tmp/quill-probe-%d" % door.proc.pid
        self.assertIn("what the BBS gave the door is in %s" % out, door.stderr)
        with open(os.path.join(out, "start.txt")) as f:
            start = f.read()
        self.assertIn("working directory: %s" % bbs.root, start)
        self.assertIn("arguments: %s -- %s %s" % (bbs.dir, h.QUILL, bbs.config_path), start)
        # Descriptors 0 and 1 as the BBS gave them: the caller's socket.
        self.assertRegex(start, r" 0 -> socket:\[\d+\]")
        self.assertRegex(start, r" 1 -> socket:\[\d+\]")
        self.assertIn("QUILL_RUN_DIR=%s" % bbs.run_dir, start)
        with open(os.path.join(out, "dropdir", "DOOR.SYS"), "rb") as f, \
                open(bbs.path("DOOR.SYS"), "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_refuses_a_command_line_it_cannot_read(self):
        for argv in ([], ["/tmp"], ["/tmp", "quill", "QUILL.CFG"]):
            done = subprocess.run([PROBE, *argv], stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=30)
            self.assertEqual(done.returncode, 2, argv)
            self.assertIn(b"usage:", done.stderr)
