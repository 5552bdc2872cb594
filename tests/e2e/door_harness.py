"""Scripted callers for the real quill binary.

A test builds a BBS directory (configuration, DOOR.SYS, screen files, user
files), starts the door with the caller's line on a socketpair as its standard
input and output, the way Linux BBS software runs native doors, and then waits
for each question's text and answers it as a caller would.
"""

import os
import select
import socket
import subprocess
import tempfile
import time

QUILL = os.environ.get("QUILL_BINARY", "")
CRLF = "\r\n"


def crlf(lines):
    return "".join(line + CRLF for line in lines)


def config_text(bbs_dir, table="MEMBERS", source="N", id_req="E",
                payee="Harbourlight Online Services", interface="Standard",
                line_end=CRLF):
    lines = [bbs_dir, "Harbourlight BBS", "4", "3F8", interface, "0", "0", "0",
             "; QUILL's own section", "QUILL check drafts", source, table, id_req, "-",
             payee, "-", "-"]
    return "".join(line + line_end for line in lines)


def door_sys_lines(port="COM1:", graphics="GR", name="JOHN Q PUBLIC", minutes=60,
                   page_length=24, birth="07/04/76", record=5):
    return [port, "14400", "8", "1", "38400", "Y", "N", "Y", "Y", name, "SPRINGFIELD, IL",
            "217-555-0100", "217-555-0199", "SECRET", "50", "12", "11/30/26", "3600",
            str(minutes), graphics, str(page_length), "N", "1,2,3", "1", "12/31/27",
            str(record), "Z", "3", "10", "0", "9999", birth, "C:\\BBS", "C:\\BBS\\GEN",
            "Ray Sysop", "JQP", "00:00", "Y", "Y", "Y", "14", "0", "11/30/26", "10:00",
            "09:00", "999", "0", "100", "200", "No comment", "5", "2"]


class Bbs:
    """A BBS directory in a temporary folder."""

    def __init__(self, graphics="GR", line_end=CRLF, screens=True, bbs_subdir="bbs", **config):
        self.root = tempfile.mkdtemp(prefix="quill-e2e-")
        self.dir = os.path.join(self.root, bbs_subdir)
        os.makedirs(self.dir)
        self.write_config(line_end=line_end, **config)
        self.write_door_sys(graphics=graphics, line_end=line_end)
        if screens:
            self.write(os.path.join(self.root, "WELCOME.SCR"), crlf(["Welcome to the check door"]))
            self.write(os.path.join(self.root, "THANKS.SCR"), crlf(["Thank you for your draft"]))
            self.write(os.path.join(self.root, "GOODBYE.SCR"), crlf(["No draft taken, goodbye"]))

    def write(self, path, text, mode="w"):
        with open(path, mode + "b") as f:
            f.write(text.encode("cp437") if isinstance(text, str) else text)

    def write_config(self, line_end=CRLF, **config):
        config.setdefault("table", os.path.join(self.dir, "MEMBERS"))
        self.table = config["table"]
        self.config_path = os.path.join(self.root, "QUILL.CFG")
        self.write(self.config_path, config_text(self.dir, line_end=line_end, **config))

    def write_door_sys(self, line_end=CRLF, **fields):
        lines = door_sys_lines(**fields)
        self.write(os.path.join(self.dir, "DOOR.SYS"), "".join(l + line_end for l in lines))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


class Door:
    """One run of the door with a scripted caller on its standard input and output."""

    def __init__(self, bbs, *switches, env=None, cwd=None):
        self.bbs = bbs
        parent, child = socket.socketpair()
        self.sock = parent
        run_env = dict(os.environ)
        run_env.pop("QUILL_LINE", None)
        if env:
            run_env.update(env)
        self.proc = subprocess.Popen([QUILL, bbs.config_path, *switches], stdin=child,
                                     stdout=child, stderr=subprocess.PIPE,
                                     cwd=cwd or bbs.root, env=run_env)
        child.close()
        self.received = b""
        self.mark = 0  # expect() searches from here on

    def _read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return False
        try:
            data = self.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            return None
        self.received += data
        return True

    def expect(self, text, timeout=15):
        """Waits until text (str in code page 437, or bytes) arrives after the mark."""
        want = text.encode("cp437") if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while True:
            at = self.received.find(want, self.mark)
            if at >= 0:
                self.mark = at + len(want)
                return
            left = deadline - time.monotonic()
            if left <= 0 or self._read(left) is None:
                tail = self.received[self.mark:][-600:]
                raise AssertionError(f"never saw {want!r}; after the mark: {tail!r}")

    def send(self, text):
        self.sock.sendall(text.encode("cp437") if isinstance(text, str) else text)

    def answer(self, question, text):
        self.expect(question)
        self.send(text)

    def hang_up(self):
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def finish(self, timeout=30):
        """Reads until the door ends; returns its exit status."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            try:
                if self._read(0.2) is None:
                    break
            except (OSError, ValueError):
                break
        try:
            status = self.proc.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the door did not end")
        self.stderr = self.proc.stderr.read().decode("latin-1")
        self.proc.stderr.close()
        try:
            self.sock.close()
        except OSError:
            pass
        return status


def read_table(path):
    """The member table read back by an independent dBASE reader."""
    import dbfread
    return list(dbfread.DBF(path, load=True, char_decode_errors="replace"))
