"""What a caller's ANSI terminal shows: the door's bytes decoded from code page
437 and fed to pyte on an 80 x 25 screen.

A rendering lists the cursor (row;column from 1), the 25 rows of characters
between bars, then the foreground and background of every cell: k black,
r red, g green, y brown, b blue, m magenta, c cyan, w white, d the terminal's
default; a bright foreground is in capitals.
"""

import difflib
import os

import pyte

COLOURS = {"black": "k", "red": "r", "green": "g", "brown": "y", "blue": "b",
           "magenta": "m", "cyan": "c", "white": "w", "default": "d"}

GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")


class BbsScreen(pyte.Screen):
    """A BBS terminal homes the cursor when it clears the screen (as ANSI.SYS does)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


def _colour(name, bold=False):
    letter = COLOURS.get(name, "?")
    return letter.upper() if bold else letter


def render(data, replace=None, encoding="cp437", screen_class=BbsScreen, size=(80, 25),
           before=""):
    """The screen after data; replace maps texts to put in place of others of
    the same width (a run's date, say) before the rendering is compared.
    A VT terminal is encoding "utf-8" with screen_class pyte.Screen.
    size: the terminal's columns and lines; the rendering is of the door's
    80 x 25 at the top left, followed on a larger screen by whatever stands
    outside it. before: what the terminal showed before the door started."""
    columns, lines = size
    screen = screen_class(columns, lines)
    stream = pyte.Stream(screen)
    stream.feed(before)
    stream.feed(data.decode(encoding))
    width, height = min(columns, 80), min(lines, 25)
    rows = [[screen.buffer[y][x] for x in range(width)] for y in range(height)]
    text = ["".join(c.data for c in row) for row in rows]
    for old, new in (replace or {}).items():
        assert len(old) == len(new)
        text = [line.replace(old, new) for line in text]
    out = ["cursor %d;%d" % (screen.cursor.y + 1, screen.cursor.x + 1), "text"]
    out += ["|" + line + "|" for line in text]
    out.append("fg")
    out += ["".join(_colour(c.fg, c.bold) for c in row) for row in rows]
    out.append("bg")
    out += ["".join(_colour(c.bg) for c in row) for row in rows]
    outside = []
    for y in range(lines):
        row = "".join(screen.buffer[y][x].data for x in range(columns))
        beyond = row[80:] if y < 25 else row
        if beyond.strip():
            outside.append("%d: %s" % (y + 1, beyond.rstrip()))
    if outside:
        out.append("outside")
        out += outside
    return "\n".join(out) + "\n"


def answers_to(data, encoding, screen_class, size, before=""):
    """What a terminal of that kind and size answers to the door's data."""
    class Answering(screen_class):
        def __init__(self, columns, lines):
            super().__init__(columns, lines)
            self.answers = ""

        def write_process_input(self, text):
            self.answers += text

    screen = Answering(*size)
    stream = pyte.Stream(screen)
    stream.feed(before)
    stream.feed(data.decode(encoding))
    return screen.answers.encode("ascii")


def compare_with_golden(shown, name):
    """None when shown matches golden/<name>.txt, else a diff. With
    QUILL_WRITE_GOLDEN=1 the golden file is written from shown instead."""
    path = os.path.join(GOLDEN_DIR, name + ".txt")
    if os.environ.get("QUILL_WRITE_GOLDEN") == "1":
        os.makedirs(GOLDEN_DIR, exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(shown)
        return None
    with open(path, encoding="utf-8") as f:
        golden = f.read()
    if shown == golden:
        return None
    return "".join(difflib.unified_diff(golden.splitlines(True), shown.splitlines(True),
                                        path, "shown"))
