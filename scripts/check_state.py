#!/usr/bin/env python3
"""Fails on mutable state at file scope in the door's library.

Reads the symbol table of the built archive (objdump) and lists every data
object in a writable section: namespace-scope variables, class statics and
function-local statics alike. One run's state belongs in the run object
(door/door_run.h); what may stay outside is listed below with the reason,
and an entry that is no longer there fails too, so the list stays true.

usage: check_state.py LIBRARY.a [OBJECT.o ...]
"""

import re
import subprocess
import sys

# (object file, symbol) -> why it may live at file scope.
NS = "quill::(anonymous namespace)::"
SIGNAL = NS + "signal_shared::"
ALLOWED = {
    ("door_run.cpp.o", NS + "current_run()::run"):
        "the holder of the one run object",
    ("os_state.cpp.o", NS + "binding"):
        "the binding to the run's OsState, set by the run object",
    ("line_state.cpp.o", NS + "binding"):
        "the binding to the run's LineState, set by the run object",
    ("console_state.cpp.o", NS + "binding"):
        "the binding to the run's ConsoleState, set by the run object",
    ("pc_state.cpp.o", NS + "binding"):
        "the binding to the run's PcState, set by the run object",
    ("driver_state.cpp.o", NS + "binding"):
        "the binding to the run's DriverState, set by the run object",
    ("signals.cpp.o", SIGNAL + "hangup_flag"):
        "signal flag: the hang-up handler sets it",
    ("sysop_terminal.cpp.o", SIGNAL + "resize_flag"):
        "signal flag: the window-change handler sets it",
    ("idle.cpp.o", SIGNAL + "wake_write"):
        "the self-pipe a signal handler writes to wake the idle wait",
    ("fatal_signals.cpp.o", SIGNAL + "actions"):
        "what the fatal-signal handler runs before it re-raises",
    ("fatal_signals.cpp.o", SIGNAL + "saved"):
        "the dispositions the fatal-signal handler puts back to re-raise",
    ("fatal_signals.cpp.o", SIGNAL + "installed"):
        "which fatal signals have the handler, so it is installed once",
    ("sysop_terminal.cpp.o", SIGNAL + "exit_sequence"):
        "the bytes a fatal signal writes to put the sysop's terminal back",
    ("sysop_terminal.cpp.o", SIGNAL + "exit_sequence_len"):
        "their length",
    ("sysop_terminal.cpp.o", SIGNAL + "terminal"):
        "the terminal's descriptors and modes a fatal signal or exit restores",
    ("sysop_terminal.cpp.o", SIGNAL + "at_exit_registered"):
        "the terminal's exit handler is registered with the C library once",
    ("curses_library.cpp.o", NS + "loaded()::once"):
        "ncurses as the process loaded it, once: the same for every run",
    ("watch_socket.cpp.o", SIGNAL + "fatal_path"):
        "the socket a fatal signal unlinks",
    ("watch_socket.cpp.o", SIGNAL + "fatal_path_armed"):
        "whether that path is whole: cleared while it is rewritten",
}

# Symbols the compiler and the sanitizers add: not ours.
TOOLCHAIN = re.compile(
    r"^(DW\.ref\.|__asan|___asan|__odr_asan|__ubsan|__sancov|__gcov|\.L|_GLOBAL__"
    r"|guard variable for )")
WRITABLE = re.compile(r"^\.(bss|data|tbss|tdata)(\..*)?$")
ENTRY = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ (?:\.hidden )?(.*)$")


def writable_objects(files):
    listing = subprocess.run(["objdump", "-t", "-C", "-w", *files], check=True,
                             capture_output=True, text=True).stdout
    found = set()
    member = None
    for line in listing.splitlines():
        head = re.match(r"^(\S+\.o):\s+file format", line)
        if head:
            member = head.group(1).rsplit("/", 1)[-1]
            continue
        entry = ENTRY.match(line)
        if not entry or member is None:
            continue
        flags, section, name = entry.groups()
        if "O" not in flags or section.startswith(".data.rel.ro"):
            continue
        if WRITABLE.match(section) and not TOOLCHAIN.match(name):
            found.add((member, name))
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    found = writable_objects(sys.argv[1:])
    if not found:
        sys.exit(f"no symbols read from {sys.argv[1]}: is it the built library?")
    unexpected = sorted(found - ALLOWED.keys())
    stale = sorted(ALLOWED.keys() - found)
    for member, name in unexpected:
        print(f"mutable at file scope: {member}: {name}")
    for member, name in stale:
        print(f"allowed but no longer there (drop it from the list): {member}: {name}")
    if unexpected or stale:
        sys.exit(1)
    print(f"{len(found)} file-scope objects, each with its reason:")
    for (member, name), why in sorted(ALLOWED.items()):
        print(f"  {member}: {name}: {why}")


if __name__ == "__main__":
    main()
