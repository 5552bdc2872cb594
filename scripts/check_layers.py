#!/usr/bin/env python3
"""Fail when a source file includes a folder above its own layer.

The folders under src/ are layers, top to bottom; a folder may include its own
headers and those of any folder below it. The host is four layers, one folder
each under src/host (nothing lies directly in src/host). The store and the
drop-file readers stand on the host and the model only. A folder that is not
listed here fails too, so a new one must find its place. Only the host
includes the operating system's headers: everything above it reaches the
system through the host's functions, so it runs against a test machine. The
store (records) calls no file system call itself and never reads errno.
Only host/os/process_environment.cpp reads the environment and only
host/os/clock.cpp the system's clocks, and no two headers (or two sources)
in different folders share a file name.
Usage: check_layers.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

LAYERS = ["app", "interview", "screen", "records", "door", "dropfile", "drivers", "pc",
          "host/console", "host/watch", "host/line", "host/os", "model"]
# Narrower than the order alone: the store writes files and tells the sysop,
# the drop-file readers only read files.
ALLOWED = {"records": {"records", "host/console", "host/os", "model"},
           "dropfile": {"dropfile", "host/os", "model"}}

# Upward includes that wait for their seam, each with the reason. An entry
# whose include has gone fails too, so the list only ever shrinks.
PENDING = {}

# The operating system's interfaces (POSIX, Linux and BSD sockets): a file
# outside src/host that includes one fails.
SYSTEM_HEADERS = {"unistd.h", "fcntl.h", "dirent.h", "poll.h", "termios.h", "signal.h",
                  "csignal", "syslog.h", "netdb.h", "pwd.h", "grp.h", "spawn.h", "sched.h"}
SYSTEM_FOLDERS = ("sys/", "netinet/", "arpa/", "net/", "linux/")


def system_header(name):
    return name in SYSTEM_HEADERS or name.startswith(SYSTEM_FOLDERS)


# "folder/x.h" always names a project header; <folder/x.h> does too when its first
# component is a layer (src is a public include directory), so <sys/x.h> passes.
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)


def layer_of(parts):
    """The layer a path (its components below src/) belongs to, or None."""
    if len(parts) < 2:
        return None
    if parts[0] == "host":
        return "host/" + parts[1] if len(parts) > 2 else "host"
    return parts[0]


def allowed_below(folder):
    if folder in ALLOWED:
        return ALLOWED[folder]
    return set(LAYERS[LAYERS.index(folder):])


def system_includes(path, text, root, folder):
    """The faults of a file outside the host that includes a system header."""
    if folder is not None and folder.startswith("host/"):
        return []
    where = folder if folder is not None else path.name
    faults = []
    for match in INCLUDE.finditer(text):
        if match.group(2) and system_header(match.group(2)):
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{path.relative_to(root)}:{line}: {where} includes <{match.group(2)}>, "
                          f"a system header, which only the host may include")
    return faults


# The store reaches files only through host/os/file_io, whose calls go
# through the table a test replaces and come back as one SysError: a file
# of records that calls one of these itself, or reads errno, fails.
STORE_CALLS = re.compile(
    r"(?<![\w.>])(?:::)?(open|openat|pread|pwrite|write|fsync|fdatasync|ftruncate|fstat|lstat"
    r"|stat|rename|renameat2|link|linkat|unlink|fcntl|close|readlinkat|mkostemp|fchmod|access)"
    r"\s*\(|(?<![\w.>])errno(?!\w)")
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                             re.DOTALL)


def store_calls(path, text, root, folder):
    """The faults of a file of the store that calls the system or reads errno."""
    if folder != "records":
        return []
    code = COMMENT_OR_TEXT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)
    faults = []
    for match in STORE_CALLS.finditer(code):
        line = code.count("\n", 0, match.start()) + 1
        what = match.group(1) + "()" if match.group(1) else "errno"
        faults.append(f"{path.relative_to(root)}:{line}: the store uses {what} itself; "
                      f"its files go through host/os/file_io (one SysError per failure)")
    return faults


# Calls made in one file only, each with its reason: the environment is read
# once, as the run begins, into its settings record (model/run_settings.h);
# the system's clocks are read only behind the host's replaceable clock
# (clock().monotonic_ms()), so a test's clock moves every deadline.
ONE_FILE_CALLS = [
    ("host/os/process_environment.cpp", "reads the environment",
     "take the value from the run's RunSettings",
     re.compile(r"\b(?:secure_)?getenv\s*\(|\benviron\b")),
    ("host/os/clock.cpp", "reads a system clock", "ask the host's clock()",
     re.compile(r"\bclock_gettime\s*\(|\bgettimeofday\s*\(|\bCLOCK_(?:MONOTONIC|REALTIME)"
                r"|\b(?:steady|system|high_resolution)_clock\b|\btime\s*\(\s*(?:nullptr|NULL|0)\s*\)")),
]


def one_file_calls(path, text, root):
    """The faults of a file that makes a call kept to another file."""
    name = path.relative_to(root).as_posix()
    faults = []
    for owner, what, instead, pattern in ONE_FILE_CALLS:
        if name == owner:
            continue
        for match in pattern.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{name}:{line}: {what}, which only {owner} does ({instead})")
    return faults


def same_names(root):
    """The faults of two headers (or two sources) of one name in different folders.

    An include names its folder, but a reader looking for run_end.h should find one.
    """
    faults = []
    for suffix in (".h", ".cpp"):
        seen = {}
        for path in sorted(root.rglob("*" + suffix)):
            seen.setdefault(path.name, []).append(path.relative_to(root).as_posix())
        for name, paths in sorted(seen.items()):
            if len(paths) > 1:
                faults.append(f"{name}: one name in several folders ({', '.join(paths)}); "
                              f"rename all but one")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "src"
    faults = same_names(root)
    pending_seen = set()
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        folder = layer_of(path.relative_to(root).parts)
        text = path.read_text(encoding="utf-8", errors="replace")
        faults += system_includes(path, text, root, folder)
        faults += store_calls(path, text, root, folder)
        faults += one_file_calls(path, text, root)
        if path.parent == root:
            continue  # src/main.cpp stands above every layer
        if folder not in LAYERS:
            faults.append(f"{path.relative_to(root)}: folder '{folder}' has no place in the layer order")
            continue
        for match in INCLUDE.finditer(text):
            target = layer_of((match.group(1) or match.group(2)).split("/"))
            if target is None or (match.group(2) and target not in LAYERS):
                continue  # a header of the same folder, or a system or library header
            name = path.relative_to(root).as_posix()
            if (name, target) in PENDING:
                pending_seen.add((name, target))
                continue
            if target not in allowed_below(folder):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path.relative_to(root)}:{line}: {folder} includes {target}, "
                              f"which is not below it")
    for name, target in sorted(set(PENDING) - pending_seen):
        faults.append(f"{name}: no longer includes {target}; remove its PENDING entry")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the layer order: "
              + " > ".join(LAYERS) + " (records and dropfile: host and model only; system headers: host only; "
              "each file name once; the environment and the clocks read in one file each)")
        return 1
    print("every include runs downward: " + " > ".join(LAYERS)
          + "; only the host includes system headers; the store calls files only through"
          " host/os/file_io; each file name once; the environment and the clocks read in one"
          " file each")
    for (name, target), reason in sorted(PENDING.items()):
        print(f"pending: {name} includes {target} ({reason})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
