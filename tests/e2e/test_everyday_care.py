"""The guide's everyday care, run as written: its logrotate file, with this
board's paths in place of the guide's, rotates the log between two drafts,
and the next draft starts a new log of its own."""

import os
import re
import shutil
import stat
import subprocess
import unittest

import door_harness as h
from door_case import DoorCase

GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "SYSOP.md")
LOGROTATE = shutil.which("logrotate") or "/usr/sbin/logrotate"


def guide_logrotate_file():
    """The logrotate file the guide prints, and the door directory it names."""
    with open(GUIDE, encoding="utf-8") as f:
        guide = f.read()
    block = re.search(r"```\n(# quill: the drafts' log[^`]*)```", guide)
    assert block, "docs/SYSOP.md no longer prints its logrotate file"
    return block.group(1), "/bbs/doors/quill"


class LogRotation(DoorCase):
    @unittest.skipUnless(os.access(LOGROTATE, os.X_OK), "logrotate is not installed")
    def test_a_log_rotated_between_two_drafts_is_started_anew(self):
        bbs = self.bbs("ansi", table="MEMBERS")
        config, door_dir = guide_logrotate_file()
        rules = os.path.join(bbs.run_dir, "quill.logrotate")
        with open(rules, "w") as f:
            f.write(config.replace(door_dir, bbs.root))
        os.chmod(rules, 0o644)

        self.complete(bbs, "ansi", h.Draft(first="MARY", dollars="10", cents="00"))
        log = bbs.log_file()
        self.assertEqual(os.path.dirname(log), bbs.root)
        subprocess.run([LOGROTATE, "-f", "-s", os.path.join(bbs.run_dir, "state"), rules],
                       check=True, capture_output=True, timeout=30)
        self.assertFalse(os.path.exists(log))
        with open(log + ".1") as f:
            self.assertRegex(f.read(), r"^\*\*\* \S+ MARY +PUBLIC +10\.00\n$")

        self.complete(bbs, "ansi", h.Draft(first="JOHN", dollars="20", cents="00"))
        with open(log) as f:
            self.assertRegex(f.read(), r"^\*\*\* \S+ JOHN +PUBLIC +20\.00\n$")
        self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)
        self.assertEqual(len(bbs.records()), 2)
