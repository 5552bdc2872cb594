#!/usr/bin/env python3
"""Shows what an ANSI-BBS terminal makes of a caller's byte stream.

ansi_screen.py STREAM GOLDEN   renders STREAM (raw bytes, code page 437) on an
                               80 x 25 screen and compares it with GOLDEN;
                               exit status 0 when they are the same, 1 (with
                               a diff) when not, 2 on a usage or setup error.
ansi_screen.py STREAM          prints the rendering.

The rendering lists the cursor position (row;column from 1), the 25 rows of
characters between bars, then the foreground and the background of every
cell: k black, r red, g green, y brown, b blue, m magenta, c cyan, w white,
d the terminal's default; a bold (bright) foreground is in capitals.
"""
import difflib
import sys

try:
    import pyte
except ImportError:
    sys.stderr.write("ansi_screen.py: python3-pyte is not installed\n")
    sys.exit(2)

COLOURS = {"black": "k", "red": "r", "green": "g", "brown": "y", "blue": "b",
           "magenta": "m", "cyan": "c", "white": "w", "default": "d"}


class BbsScreen(pyte.Screen):
    """A BBS terminal homes the cursor when it clears the screen (ANSI.SYS)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


def colour(name, bold=False):
    letter = COLOURS.get(name, "?")
    return letter.upper() if bold else letter


def render(data):
    screen = BbsScreen(80, 25)
    pyte.Stream(screen).feed(data.decode("cp437"))
    out = ["cursor %d;%d" % (screen.cursor.y + 1, screen.cursor.x + 1), "text"]
    rows = [[screen.buffer[y][x] for x in range(80)] for y in range(25)]
    out += ["|" + "".join(c.data for c in row) + "|" for row in rows]
    out.append("fg")
    out += ["".join(colour(c.fg, c.bold) for c in row) for row in rows]
    out.append("bg")
    out += ["".join(colour(c.bg) for c in row) for row in rows]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        shown = render(f.read())
    if len(argv) == 2:
        sys.stdout.write(shown)
        return 0
    with open(argv[2], encoding="utf-8") as f:
        golden = f.read()
    if shown == golden:
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        golden.splitlines(True), shown.splitlines(True), argv[2], "shown"))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
