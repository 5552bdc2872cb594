"""Scripted callers for the real quill binary.

A test builds a BBS directory (configuration, DOOR.SYS, screen files, user
files), starts the door with the caller's line on a socketpair as its standard
input and output, the way Linux BBS software runs native doors, and then waits
for each question's text and answers it as a caller would. Afterwards it reads
what the door left behind: the exit status, the member table (through
python3-dbfread, a reader that shares nothing with the door), the log and the
success marker.

QUILL_BINARY names the door to run (CTest passes the sanitized build's).
"""

import atexit
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time

QUILL = os.environ.get("QUILL_BINARY", "")
CRLF = "\r\n"

# DOOR.SYS line 20 for each terminal mode.
GRAPHICS = {"ascii": "NG", "ansi": "GR", "rip": "RIP"}

# What the sanitizers print when they find something; a door that prints one
# of these has failed whatever its exit status.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer", "SUMMARY: ")

# The sanitizers must not hide behind the door's own statuses 0 and 1.
SANITIZER_ENV = {
    "ASAN_OPTIONS": "exitcode=86:abort_on_error=0:detect_leaks=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=87",
}

KEEP_DIRS = os.environ.get("QUILL_E2E_KEEP") == "1"

_reachable_copy = None


def binary_for_other_users():
    """The door copied into a 0755 folder of its own, for runs as another
    user: the build tree may sit below a 0700 folder (root's home) that such
    a user cannot pass. One copy per test process, removed at its exit."""
    global _reachable_copy
    if _reachable_copy is None:
        folder = tempfile.mkdtemp(prefix="quill-e2e-bin-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, "quill")
        shutil.copy2(QUILL, copy)
        os.chmod(copy, 0o755)
        _reachable_copy = copy
    return _reachable_copy


def as_bytes(text):
    """Texts in the tests are byte strings spelt as str: "\\xb3" is the byte 0xB3."""
    return text.encode("latin-1") if isinstance(text, str) else text


def crlf(lines):
    return "".join(line + CRLF for line in lines)


def today():
    """The run's date as the door writes it: MM/DD/YY."""
    return time.strftime("%m/%d/%y")


def config_lines(bbs_dir, table="MEMBERS", source="N", id_req="E",
                 payee="Harbourlight Online Services", interface="Standard",
                 bbs_name="Harbourlight BBS"):
    return [bbs_dir, bbs_name, "4", "3F8", interface, "0", "0", "0",
            "; QUILL's own section", "QUILL check drafts", source, table, id_req, "-",
            payee, "-", "-"]


def door_sys_lines(port="COM1:", graphics="GR", name="JOHN Q PUBLIC", minutes=60,
                   page_length=24, birth="07/04/76", record=5, node=1, security=50):
    return [port, "14400", "8", str(node), "38400", "Y", "N", "Y", "Y", name, "SPRINGFIELD, IL",
            "217-555-0100", "217-555-0199", "SECRET", str(security), "12", "11/30/26", "3600",
            str(minutes), graphics, str(page_length), "N", "1,2,3", "1", "12/31/27",
            str(record), "Z", "3", "10", "0", "9999", birth, "C:\\BBS", "C:\\BBS\\GEN",
            "Ray Sysop", "JQP", "00:00", "Y", "Y", "Y", "14", "0", "11/30/26", "10:00",
            "09:00", "999", "0", "100", "200", "No comment", "5", "2"]


# DOOR32.SYS line 10 for each terminal mode (2 Avatar and 4 Max Graphics read as ANSI).
EMULATION = {"ascii": 0, "ansi": 1, "rip": 3}


def door32_sys_lines(comm=2, handle=-1, baud=38400, bbs_name="Harbourlight BBS", record=5,
                     name="JOHN Q PUBLIC", alias="JQP", security=50, minutes=60, emulation=1,
                     node=1):
    return [str(comm), str(handle), str(baud), bbs_name, str(record), name, alias,
            str(security), str(minutes), str(emulation), str(node)]


def counted(text, room):
    """A length-prefixed text in a field of room bytes (length byte included)."""
    data = as_bytes(text)
    return bytes([len(data)]) + data.ljust(room - 1, b"\0")


def userrec_bin(phone="", work_phone="", seclev="", company="", address="", address2="",
                city="", state="", zipcode="", birth_days=65535):
    """One 733-byte caller record as the W source reads it."""
    rec = bytearray(733)
    for offset, text, room in ((80, phone, 16), (96, work_phone, 16), (144, seclev, 11),
                               (210, company, 31), (241, address, 31), (272, address2, 31),
                               (303, city, 31), (334, state, 16), (350, zipcode, 11)):
        rec[offset:offset + room] = counted(text, room)
    rec[624:626] = struct.pack("<H", birth_days)
    return bytes(rec)


def user_dat_record(phone="", work_phone="", security=0, birth="", address="", address2="",
                    city="", state="", zipcode=""):
    """One 414-byte record of a G source's user file."""
    rec = bytearray(414)

    def put(offset, text, room):
        data = as_bytes(text)[:room - 1]
        rec[offset:offset + len(data)] = data

    rec[62:74] = as_bytes(phone).ljust(12)[:12]
    rec[78:90] = as_bytes(work_phone).ljust(12)[:12]
    rec[102:104] = struct.pack("<h", security)
    put(198, birth, 9)
    put(258, address, 26)
    put(284, address2, 26)
    put(310, city, 26)
    put(336, state, 11)
    put(347, zipcode, 11)
    return bytes(rec)


class Bbs:
    """A BBS directory in a temporary folder.

    The configuration file and the screen files sit in the root (the door's
    working directory); the BBS directory (DOOR.SYS, SUCCESS.QLD, USERREC.BIN)
    is bbs_subdir below it, and the member table goes into the BBS directory
    unless a table is given.
    """

    def __init__(self, graphics="GR", line_end=CRLF, screens=True, bbs_subdir="bbs",
                 door_sys=None, **config):
        self.root = tempfile.mkdtemp(prefix="quill-e2e-")
        self.run_dir = tempfile.mkdtemp(prefix="quill-e2e-run-")
        self.dir = os.path.join(self.root, bbs_subdir)
        os.makedirs(self.dir)
        self.line_end = line_end
        self.write_config(**config)
        self.write_door_sys(graphics=graphics, **(door_sys or {}))
        if screens:
            self.write(os.path.join(self.root, "WELCOME.SCR"), crlf(["Welcome to the check door"]))
            self.write(os.path.join(self.root, "THANKS.SCR"), crlf(["Thank you for your draft"]))
            self.write(os.path.join(self.root, "GOODBYE.SCR"), crlf(["No draft taken, goodbye"]))

    def cleanup(self):
        if not KEEP_DIRS:
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.run_dir, ignore_errors=True)

    def write(self, path, text, mode="w"):
        with open(path, mode + "b") as f:
            f.write(as_bytes(text))

    def write_config(self, lines=None, **config):
        """The configuration file; table may be a path relative to the root."""
        if lines is None:
            config.setdefault("table", os.path.join(self.dir, "MEMBERS"))
            if not os.path.isabs(config["table"]):
                config["table"] = os.path.join(self.root, config["table"])
            self.table = config["table"]
            lines = config_lines(self.dir, **config)
        self.config_path = os.path.join(self.root, "QUILL.CFG")
        self.write(self.config_path, "".join(line + self.line_end for line in lines))

    def write_door_sys(self, lines=None, **fields):
        if lines is None:
            lines = door_sys_lines(**fields)
        self.write(os.path.join(self.dir, "DOOR.SYS"),
                   "".join(line + self.line_end for line in lines))

    def write_door32_sys(self, lines=None, file_name="DOOR32.SYS", **fields):
        if lines is None:
            lines = door32_sys_lines(**fields)
        self.write(os.path.join(self.dir, file_name),
                   "".join(line + self.line_end for line in lines))

    def remove_door_sys(self):
        os.remove(os.path.join(self.dir, "DOOR.SYS"))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    # What a run leaves behind. The door upper-cases the table name and finds
    # each component case-insensitively, so look the files up the same way.
    def _find(self, path):
        resolved = "/"
        for part in [p for p in path.split("/") if p]:
            names = os.listdir(resolved) if os.path.isdir(resolved) else []
            match = [n for n in names if n == part] or \
                [n for n in names if n.lower() == part.lower()]
            if not match:
                return None
            resolved = os.path.join(resolved, match[0])
        return resolved

    def table_file(self):
        return self._find(self.table.upper() + ".dbf")

    def log_file(self):
        return self._find(self.table.upper() + ".LOG")

    def marker_file(self):
        return self._find(os.path.join(self.dir, "SUCCESS.QLD"))

    def records(self):
        path = self.table_file()
        return read_table(path) if path else []

    def log_lines(self):
        path = self.log_file()
        if not path:
            return []
        with open(path, "rb") as f:
            return f.read().decode("cp437").splitlines(True)

    def marker(self):
        path = self.marker_file()
        if not path:
            return None
        with open(path, "rb") as f:
            return f.read().decode("cp437")

    def nothing_written(self):
        return self.table_file() is None and self.log_file() is None and self.marker_file() is None


class Door:
    """One run of the door with a scripted caller on its standard input and output."""

    def __init__(self, bbs, *switches, env=None, cwd=None, argv=None, packets=False, wrapper=(),
                 door32=None, console=False, binary=None, line_buffer=None, hand_over=None,
                 extra_fds=(), early=b""):
        """packets: the line is a SOCK_SEQPACKET pair, so every write() of the
        door arrives as one packet (self.packets holds their sizes).
        wrapper: a command that runs the door (strace, setpriv, ...).
        binary: the door to run instead of QUILL (binary_for_other_users()
        when the wrapper drops to another user).
        door32: the caller's socket is handed over as DOOR32.SYS says, with
        these fields and its descriptor as the handle; standard input and
        output are /dev/null then.
        console: the caller's line is passed as QUILL_LINE=fd:N and the door's
        standard input and output are an 80 x 25 pty, so the door runs the
        sysop's terminal there (what it draws is read into console_output).
        line_buffer: the kernel's buffer for the caller's line, in bytes (a
        small one fills soon after the caller stops reading).
        hand_over: as door32, for any drop file: called with the BBS and the
        socket's descriptor, it writes the file that names it.
        extra_fds: more descriptors the door inherits.
        early: bytes the caller's side sent before the door started (a telnet
        client's window size, say); they wait on the line."""
        self.bbs = bbs
        parent, child = socket.socketpair(
            socket.AF_UNIX, socket.SOCK_SEQPACKET if packets else socket.SOCK_STREAM)
        if early:
            parent.sendall(early)
        if line_buffer is not None:
            # A stream socketpair counts what is in flight against the
            # sender's buffer: the door's end decides when the line is full.
            child.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, line_buffer)
            parent.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, line_buffer)
        stdio = child
        pass_fds = ()
        if door32 is not None:
            hand_over = lambda b, fd: b.write_door32_sys(**dict(door32, handle=fd))
        if hand_over is not None:
            hand_over(bbs, child.fileno())
            stdio = subprocess.DEVNULL
            pass_fds = (child.fileno(),)
        run_env = dict(os.environ)
        run_env.pop("QUILL_LINE", None)
        run_env.update(SANITIZER_ENV)
        # Each BBS's doors serve their consoles in a run directory of its own.
        run_env["QUILL_RUN_DIR"] = bbs.run_dir
        if env:
            run_env.update(env)
        self.errfile = tempfile.TemporaryFile()
        args = argv if argv is not None else [bbs.config_path, *switches]
        self.console, self.console_bytes, self.console_output = None, 0, b""
        if console:
            self.console, stdio = pty.openpty()
            fcntl.ioctl(stdio, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            run_env.update({"QUILL_LINE": "fd:%d" % child.fileno(), "TERM": "xterm"})
            pass_fds = (child.fileno(),)
            threading.Thread(target=self._drop_console_output, daemon=True).start()
        self.proc = subprocess.Popen([*wrapper, binary or QUILL, *args], stdin=stdio, stdout=stdio,
                                     stderr=self.errfile, cwd=cwd or bbs.root, env=run_env,
                                     pass_fds=(*pass_fds, *extra_fds))
        child.close()
        if console:
            os.close(stdio)
        self.read_from(parent)

    def read_from(self, line):
        """The caller's side of the door's line, read from nothing yet."""
        self.sock = line
        self.received = b""
        self.packets = []  # sizes of what each read brought
        self.mark = 0  # expect() searches from here on
        self.stderr = ""
        self.status = None

    def _drop_console_output(self):
        try:
            while True:
                data = os.read(self.console, 65536)
                if not data:
                    break
                self.console_bytes += len(data)
                self.console_output += data
        except OSError:
            pass  # EIO: the door has closed the pty
        os.close(self.console)

    def _read(self, timeout):
        try:
            ready, _, _ = select.select([self.sock], [], [], timeout)
        except (OSError, ValueError):
            return None
        if not ready:
            return False
        try:
            data = self.sock.recv(1 << 20)
        except OSError:
            data = b""
        if not data:
            return None
        self.received += data
        self.packets.append(len(data))
        return True

    def expect(self, text, timeout=15):
        """Waits until text (str in code page 437, or bytes) arrives after the mark."""
        want = as_bytes(text)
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

    def settle(self, quiet=0.4, timeout=10):
        """Reads until the door has sent nothing for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self._read(quiet):
                return

    def send(self, text):
        self.sock.sendall(as_bytes(text))

    def answer(self, question, text):
        self.expect(question)
        self.send(text)

    def hang_up(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def finish(self, timeout=30):
        """Reads until the door ends; returns its exit status."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            if self.sock.fileno() < 0 or self._read(0.2) is None:
                break
        try:
            self.status = self.proc.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the door did not end; it last sent: %r"
                                 % self.received[-300:])
        # Whatever was still in flight when it ended.
        while self.sock.fileno() >= 0 and self._read(0.05):
            pass
        self.errfile.seek(0)
        self.stderr = self.errfile.read().decode("latin-1")
        self.errfile.close()
        try:
            self.sock.close()
        except OSError:
            pass
        return self.status

    def sanitizer_report(self):
        """The sanitizers' complaint on standard error, or None."""
        for mark in SANITIZER_MARKS:
            if mark in self.stderr:
                return self.stderr
        return None


# Draft answers -------------------------------------------------------------

class Draft:
    """What a caller types into the check form, as plain values."""

    def __init__(self, **values):
        self.kind = "P"            # P personal, B business
        self.joint = None          # (first, last) of a joint holder
        self.company = "ACME TOOL WORKS"
        self.first = "JOHN"
        self.last = "PUBLIC"
        self.check_no = "1001"
        self.address = "12 ELM STREET"
        self.city = "SPRINGFIELD"
        self.state = "IL"
        self.zipcode = "62701-1234"
        self.phone = "217-321-4567"
        self.dollars = "12"
        self.cents = "50"
        self.routing = "031234560"
        self.account = "987654321"
        for name, value in values.items():
            if not hasattr(self, name):
                raise TypeError("no draft field " + name)
            setattr(self, name, value)

    def amount(self):
        return float("%d.%02d" % (int(self.dollars), int(self.cents.ljust(2, "0"))))


class Identity:
    """The identity step's answers: the document choice, then the documents."""

    def __init__(self, choice="D", state=None, licence="N1357924", ssn="123-45-6789",
                 final="Y"):
        self.choice = choice
        self.state = state       # None: keep the STATE offered
        self.licence = licence
        self.ssn = ssn
        self.final = final


def documents_asked(setting, choice):
    """(licence, ssn) that the identity step asks for."""
    licence = (choice == "D" or setting in "DB") and setting != "S"
    ssn = (choice == "S" or setting in "SB") and setting != "D"
    return licence, ssn


def digits(text):
    return "".join(c for c in text if c.isdigit())


# The questions, by terminal mode. Each is what the caller waits for before
# typing the answer.
QUESTIONS = {
    "ascii": {
        "welcome_file_end": "Press [ENTER] key to continue...",
        "welcome": "Press [Y] to continue or any other key to quit: ",
        "kind": "Is this a [P]ersonal or [B]usiness checking account? ",
        "joint": "Is this a joint account? [y/N] ",
        "joint_first": "First name of joint account holder : ",
        "joint_last": "Last name of joint account holder  : ",
        "first": " First name : ",
        "last": " Last name  : ",
        "company": "Business name (as shown on check) : ",
        "signer_first": "First name of authorized signer : ",
        "signer_last": "Last name of authorized signer : ",
        "check_no": " Check No.: ",
        "address": " Addr     : ",
        "city": " City     : ",
        "state": " State    : ",
        "zipcode": " Zip      : ",
        "phone": " Daytime phone number : ",
        "dollars": " Please enter the dollar portion of this draft: $",
        "cents": " Please enter the cents portion of this draft : .",
        "routing": " Routing No. (9 digits and usually surrounded by marks similar to \xde|)",
        "account": " Account No. (Make sure you don't include your Check No. in this number.)",
        "cross_check": "Press [ENTER] To Re-enter Your Information...",
        "confirm": "Is all the information above correct ? [Y/n] : ",
        "doc_either": " Please enter [D]rivers Lic., [S]oc. Sec. or [A]bort: ",
        "doc_fixed": " [C]ontinue or [A]bort: ",
        "dl_state": "State Driver's License was issued in: ",
        "dl_number": "Driver's License No. (ex: N1234567) : ",
        "ssn": "Social Security # (ie: 999-99-9999) : ",
        "final": "Did you answered all questions completely and accurately? [y/N]: ",
        "closing_end": "Press [ENTER] key to continue...",
    },
    "ansi": {
        "welcome_file_end": "Press [ENTER] key to continue...",
        "welcome": "   Press [Y] to continue or any other to quit: ",
        "kind": "Is this a [P]ersonal or [B]usiness checking account? ",
        "joint": "Is this a joint account? [y/N] :  ",
        "joint_first": "Please enter joint account holder's First name",
        "joint_last": "Please enter joint account holder's Last name",
        "first": "Please enter your first name",
        "last": "Please enter your last name",
        "company": "Please enter your company name (as it appears on the check)",
        "signer_first": "Please enter first name of person authorized to sign on this account",
        "signer_last": "Please enter last name of person authorized to sign on this account",
        "check_no": "Please enter the check number for this transaction",
        "address": "Please enter your street address",
        "city": "Please enter your city",
        "state": "Please enter your state",
        "zipcode": "Please enter your zipcode",
        "phone": "Please enter your daytime phone number",
        "dollars": "Please enter the dollar portion of this draft",
        "cents": "Please enter the cents portion of this draft",
        "routing": "Routing No. (9 digits and usually surrounded by marks similar to \xde|)",
        "account": "Account No. (Make sure you don't include your Check No. in this number.)",
        "cross_check": "Press [ENTER] To Re-enter Your Information...",
        "confirm": "Is all the information above correct ? [Y/n] :  ",
        "doc_either": "Choose [D]rivers Lic., [S]oc. Sec. or [A]bort: ",
        "doc_fixed": "[C]ontinue or [A]bort: ",
        "dl_state": "State Driver's License was issued in: ",
        "dl_number": "Driver's License No. (ex: N1234567) : ",
        "ssn": " Social Security # (ie: 999-99-9999) :",
        "final": "Did you answered all questions completely and accurately? [y/N]: ",
        "closing_end": "Press [ENTER] key to continue...",
    },
    "rip": {
        "welcome_file_end": "<>Click Here To Continue...<>^M\r\n!|###",
        "welcome": "<>No, I don't want this option<>^M\r\n!|###",
        "kind": "<>Business checking account<>B^M\r\n!|###",
        "joint": "<>No, this is a sole account<>N^M\r\n!|###",
        "joint_first": "<>Please enter the joint account holder's first name<>",
        "joint_last": "<>Please enter the joint account holder's last name<>",
        "first": "<>Please enter your first name as shown on the account<>",
        "last": "<>Please enter your last name as shown on the account<>",
        "company": "<>Business name (as shown on check)<>",
        "check_no": "<>Please enter the check number for this transaction<>",
        "address": "<>Please enter your street address<>",
        "city": "<>Please enter your city<>",
        "state": "<>Please enter your state<>",
        "zipcode": "<>Please enter your zipcode<>",
        "phone": "<>Please enter your daytime phone number<>",
        "dollars": "<>Please enter the dollar portion of this draft<>",
        "cents": "<>Please enter the cents portion of this draft<>",
        "routing": "<>Routing No. (9 digits and usually surrounded by marks similar to \xde\\|)<>",
        "account": "<>Account No. (Make sure you don't include your Check No. in this number.)<>",
        "cross_check": "<>Click Here To Re-enter Your Information...<>^M\r\n!|###",
        "confirm": "<>No, I wish to correct it<>N^M\r\n!|###",
        "doc_either": "<>Abort!<>A^M|###",
        "doc_fixed": "<>Abort!<>A^M|###",
        "dl_state": "<>State Driver's License was issued in :\\",
        "dl_number": "<>Driver's License No. (ex: N1234567) :\\",
        "ssn": "<>Social Security Number :\\",
        "final": "<>No, I didn't<>^M\r\n!|###",
        "closing_end": "<>Click Here To Continue...<>^M\r\n!|###",
    },
}


class Caller:
    """A caller in one terminal mode, answering the door's questions."""

    def __init__(self, door, mode):
        self.door = door
        self.mode = mode
        self.q = QUESTIONS[mode]

    def ask(self, key, text):
        self.door.answer(self.q[key], text)

    def line(self, key, text):
        """A line input: the text and Enter."""
        self.ask(key, text + "\r")

    def field(self, key, value, width=None):
        """A masked field: the value, blank-filled to the field's width so that
        it covers what the field showed, and Enter. None keeps what the field
        offers (Enter alone)."""
        if value is None:
            value = ""
        elif width:
            value = value.ljust(width)
        self.ask(key, value + "\r")

    def through_screen_file(self, answer="\r"):
        self.ask("welcome_file_end", answer)

    def welcome(self, answer="Y"):
        self.line("welcome", answer)

    def kind(self, answer):
        if self.mode == "ansi":
            self.field("kind", answer)
        else:
            self.line("kind", answer)

    def form(self, draft, forced=False, confirm="Y"):
        """One pass of the check form, up to and including the confirmation
        (or the cross-check's explanation, when the numbers trip it). With
        confirm None it stops when the confirmation is asked."""
        self.kind(draft.kind)
        if draft.kind == "P":
            if self.mode == "rip":
                self.line("joint", "J" if draft.joint else "N")
            elif self.mode == "ansi":
                self.field("joint", "Y" if draft.joint else "N")
            else:
                self.line("joint", "Y" if draft.joint else "")
            if draft.joint:
                self.field("joint_first", draft.joint[0], 20)
                self.field("joint_last", draft.joint[1], 20)
            self.field("first", draft.first, 20)
            self.field("last", draft.last, 20)
        else:
            self.field("company", draft.company, 40)
            if self.mode != "rip":
                self.field("signer_first", draft.first, 20)
                self.field("signer_last", draft.last, 20)
        self.field("check_no", draft.check_no)
        self.field("address", draft.address, 40)
        self.field("city", draft.city, 30)
        self.field("state", draft.state, 2)
        # The ANSI mask holds the ZIP's dash itself.
        if self.mode == "ansi" and draft.zipcode is not None:
            self.field("zipcode", digits(draft.zipcode))
        else:
            self.field("zipcode", draft.zipcode, 10)
        self.field("phone", None if draft.phone is None else digits(draft.phone))
        if not forced:
            self.field("dollars", draft.dollars)
            self.field("cents", draft.cents)
        self.field("routing", draft.routing)
        self.field("account", draft.account)
        if draft.account.lstrip("0").startswith(draft.check_no.lstrip("0")) or \
                draft.account.endswith(draft.check_no.lstrip("0")):
            if draft.check_no.lstrip("0"):
                self.line("cross_check", "")
                return "restart"
        if confirm is None:
            self.door.expect(self.q["confirm"])
            return "asked"
        self.field("confirm", confirm)
        return "confirmed" if confirm == "Y" else "restart"

    def identity(self, setting, ident):
        """The identity step until its final question is answered; returns
        "abort", "done" or "again"."""
        while True:
            self.line("doc_either" if setting == "E" else "doc_fixed", ident.choice)
            if ident.choice == "A":
                return "abort"
            licence, ssn = documents_asked(setting, ident.choice)
            if licence or ssn:
                break
            raise AssertionError("a choice that asks no document loops; script it yourself")
        if licence:
            if ident.state is None:
                self.ask("dl_state", "\r")
            else:
                self.field("dl_state", ident.state, 2)
            self.field("dl_number", ident.licence, 26)
        if ssn:
            self.field("ssn", digits(ident.ssn))
        self.line("final", ident.final)
        return "done" if ident.final.upper().startswith("Y") else "again"

    def closing(self, text):
        self.door.expect(text)
        self.ask("closing_end", "\r")

    def at_kind_question(self):
        """Through the screen file and the welcome screen to the first
        question of the form, with the door gone quiet there."""
        self.through_screen_file()
        self.welcome()
        self.door.expect(self.q["kind"])
        self.door.settle()

    def at_closing_prompt(self):
        """Declines at the welcome screen and waits at the closing screen's
        last prompt, the door gone quiet."""
        self.through_screen_file()
        self.welcome("N")
        self.door.expect(self.q["closing_end"])
        self.door.settle(quiet=0.2)


def wakeups(pid):
    """Voluntary context switches of every thread of pid: each ended sleep is one."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def press_any_key(door, then, tries=5):
    """Answers "Press [Any Key] To Continue" until the text that follows it
    arrives: the door drops keys typed before its prompt, so a key that
    crossed the prompt on the line is sent again."""
    door.expect("To Continue")
    for attempt in range(tries):
        door.send(" ")
        try:
            door.expect(then, timeout=2 if attempt < tries - 1 else 15)
            return
        except AssertionError:
            if attempt == tries - 1:
                raise


def read_table(path):
    """The member table read back by an independent dBASE reader."""
    import dbfread
    return list(dbfread.DBF(path, load=True, char_decode_errors="strict", encoding="cp437"))


def table_header(path):
    """(version, record count, header length, record length) from the file itself."""
    with open(path, "rb") as f:
        head = f.read(12)
    return head[0], struct.unpack("<I", head[4:8])[0], struct.unpack("<H", head[8:10])[0], \
        struct.unpack("<H", head[10:12])[0]
