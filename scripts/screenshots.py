"""make screenshots: pictures of what a caller and the sysop see, made from the
real door's output. Usage: scripts/screenshots.py QUILL OUT_DIR

A scripted caller (the one the end-to-end tests use) goes through the example
screens; the screen at each stop is taken from a terminal emulator (pyte):
- ANSI-BBS (code page 437): the screen re-emitted as an ANSI file and drawn
  by ansilove in the PC's font, as such a caller's terminal draws it;
- UTF-8 VT (QUILL_TERMINAL=utf8): the screen drawn cell by cell in DejaVu
  Sans Mono;
- the sysop's view: the door in local mode in an 80 x 25 tmux window, the
  status line included, captured with its colours and drawn the same way.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import pyte  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

# SGR colour numbers by pyte's names, and the VGA palette for the VT pictures.
SGR = {"black": 0, "red": 1, "green": 2, "brown": 3, "blue": 4, "magenta": 5, "cyan": 6,
       "white": 7}
VGA = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170),
       (0, 170, 170), (170, 170, 170)]
VGA_BRIGHT = [(85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
              (255, 85, 255), (85, 255, 255), (255, 255, 255)]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"


def screen_of(data, encoding, screen_class):
    screen = screen_class(80, 25)
    pyte.Stream(screen).feed(data.decode(encoding))
    return screen


def colour_index(name, default):
    if name in SGR:
        return SGR[name]
    if isinstance(name, str) and len(name) == 6:  # a 256-colour or true-colour cell
        rgb = tuple(int(name[i:i + 2], 16) for i in (0, 2, 4))
        return min(range(8), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))
    return default


def as_ansi_file(screen):
    """The screen as an ANSI file in code page 437, one SGR per change; rows
    follow each other without line ends, as a full row wraps by itself."""
    out = bytearray(b"\x1b[0m")
    last = None
    for y in range(25):
        for x in range(80):
            cell = screen.buffer[y][x]
            attr = (colour_index(cell.fg, 7), colour_index(cell.bg, 0), cell.bold)
            if attr != last:
                out += b"\x1b[0;%s3%d;4%dm" % (b"1;" if attr[2] else b"", attr[0], attr[1])
                last = attr
            out += (cell.data or " ").encode("cp437", "replace")
    return bytes(out)


def draw_ansi_bbs(screen, png):
    with tempfile.NamedTemporaryFile(suffix=".ans", delete=False) as f:
        f.write(as_ansi_file(screen))
        ans = f.name
    try:
        subprocess.run(["ansilove", "-c", "80", "-o", png, ans], check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        os.unlink(ans)


def draw_vt(screen, png):
    font, bold = ImageFont.truetype(FONT, 16), ImageFont.truetype(FONT_BOLD, 16)
    ascent, descent = font.getmetrics()
    cw, ch = font.getbbox("M")[2], ascent + descent  # block characters tile
    image = Image.new("RGB", (80 * cw + 16, 25 * ch + 16), VGA[0])
    draw = ImageDraw.Draw(image)
    for y in range(25):
        for x in range(80):
            cell = screen.buffer[y][x]
            fg, bg = colour_index(cell.fg, 7), colour_index(cell.bg, 0)
            if cell.reverse:
                fg, bg = bg, fg
            px, py = 8 + x * cw, 8 + y * ch
            draw.rectangle([px, py, px + cw - 1, py + ch - 1], fill=VGA[bg])
            if cell.data.strip():
                draw.text((px, py), cell.data, font=bold if cell.bold else font,
                          fill=(VGA_BRIGHT if cell.bold else VGA)[fg])
    image.save(png)


def caller_pictures(quill, out):
    import door_harness as h
    import terminal

    for profile, encoding, screen_class, draw in (
            ("ansi", "cp437", terminal.BbsScreen, draw_ansi_bbs),
            ("utf8", "utf-8", pyte.Screen, draw_vt)):
        bbs = h.Bbs(graphics="GR")
        try:
            env = {"QUILL_TERMINAL": "utf8"} if profile == "utf8" else None
            door = h.Door(bbs, env=env)
            caller = h.Caller(door, "ansi")
            if profile == "utf8":
                caller.q = {k: h.as_bytes(t).decode("cp437").encode("utf-8")
                            for k, t in caller.q.items()}

            def shot(name):
                door.settle(quiet=0.3)
                draw(screen_of(door.received, encoding, screen_class),
                     os.path.join(out, "%s-%s.png" % (name, profile)))

            caller.through_screen_file()
            door.expect(caller.q["welcome"])
            shot("welcome")
            door.send("Y\r")
            draft = h.Draft()
            caller.kind(draft.kind)
            caller.field("joint", "N")
            caller.field("first", draft.first, 20)
            caller.field("last", draft.last, 20)
            caller.field("check_no", draft.check_no)
            door.expect(caller.q["address"])
            shot("check")
            door.send(draft.address.ljust(40) + "\r")
            caller.field("city", draft.city, 30)
            caller.field("state", draft.state, 2)
            caller.field("zipcode", h.digits(draft.zipcode))
            caller.field("phone", h.digits(draft.phone))
            caller.field("dollars", draft.dollars)
            caller.field("cents", draft.cents)
            caller.field("routing", draft.routing)
            caller.field("account", draft.account)
            door.expect(caller.q["confirm"])
            shot("confirmation")
            door.hang_up()
            door.finish()
        finally:
            bbs.cleanup()


def sysop_picture(quill, out):
    """The sysop's terminal in local mode, at the check form's first name."""
    demo = tempfile.mkdtemp(prefix="quill-shots-")
    session = "quill-shots-%d" % os.getpid()
    examples = os.path.join(HERE, "..", "examples")
    try:
        for name in os.listdir(examples):
            if name.endswith((".CFG", ".SCR")):
                shutil.copy(os.path.join(examples, name), demo)
        subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25",
                        "-c", demo, "env", "TERM=tmux-256color", quill, "QUILL.CFG", "/LOCAL"],
                       check=True)

        def pane():
            return subprocess.run(["tmux", "capture-pane", "-p", "-e", "-t", session],
                                  capture_output=True, text=True).stdout

        def wait_for(text, timeout=15):
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if text in pane():
                    return
                time.sleep(0.1)
            raise SystemExit("the sysop's terminal never showed %r:\n%s" % (text, pane()))

        def keys(*k):
            subprocess.run(["tmux", "send-keys", "-t", session, *k], check=True)

        wait_for("continue")
        keys("Enter")
        wait_for("Press [Y]")
        keys("Y", "Enter")
        wait_for("[P]ersonal")
        keys("P", "Enter")
        wait_for("joint account")
        keys("N", "Enter")
        wait_for("first name")
        time.sleep(0.5)
        screen = pyte.Screen(80, 25)
        pyte.Stream(screen).feed(pane().replace("\n", "\r\n"))
        draw_vt(screen, os.path.join(out, "sysop-view.png"))
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
        shutil.rmtree(demo, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: screenshots.py QUILL OUT_DIR")
    quill, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    import door_harness as h
    h.QUILL = quill
    caller_pictures(quill, out)
    sysop_picture(quill, out)
    for name in sorted(os.listdir(out)):
        if name.endswith(".png"):
            print(os.path.join(out, name))


if __name__ == "__main__":
    main()
