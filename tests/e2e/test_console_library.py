"""ncurses is opened only when a sysop's terminal is drawn: a door whose
ncurses lacks what it needs still serves its caller, and the sysop is told
why there is no terminal."""

import os
import tempfile
import unittest

import door_harness as h
from door_case import DoorCase

LIBZ = "/lib/x86_64-linux-gnu/libz.so.1"


@unittest.skipUnless(os.path.exists(LIBZ), "no zlib to stand in for ncurses")
class ConsoleLibrary(DoorCase):
    def test_a_door_without_a_usable_ncurses_serves_its_caller(self):
        # A library found first under ncurses' name that is not ncurses: it
        # opens, and none of ncurses' names is in it.
        libs = tempfile.mkdtemp(prefix="quill-libs-")
        self.addCleanup(lambda: (os.unlink(os.path.join(libs, "libncursesw.so.6")),
                                 os.rmdir(libs)))
        os.symlink(LIBZ, os.path.join(libs, "libncursesw.so.6"))
        bbs = self.bbs("ansi")
        door = self.door(bbs, console=True,
                         env={"QUILL_CONSOLE": "stdio", "LD_LIBRARY_PATH": libs})
        h.Caller(door, "ansi").at_kind_question()
        door.hang_up()
        self.finish(door, 157)
        self.assertIn("QUILL_CONSOLE=stdio is not taken: the sysop's terminal cannot be drawn",
                      door.stderr)
        self.assertNotIn("not a terminal", door.stderr)

    def test_a_door_without_a_console_maps_no_ncurses(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs)
        h.Caller(door, "ansi").at_kind_question()
        with open("/proc/%d/maps" % door.proc.pid) as f:
            maps = f.read()
        door.hang_up()
        self.finish(door, 157)
        self.assertNotIn("libncursesw", maps)
        self.assertNotIn("libtinfo", maps)


if __name__ == "__main__":
    unittest.main()
