#!/usr/bin/env python3
"""The door's three numbers that matter to a BBS, measured on the real binary.

1. CPU time while the door waits at a prompt (goal: nothing measurable).
2. Writes on the caller's line per ANSI screen (goal: one per string or fewer).
3. Time to append a record to a table of 100,000 records (goal: independent of
   the table's size), by the append_bench program.
4. Private dirty memory of a door idle at a prompt (caller on a socketpair,
   no console, no watcher), beside `cat` blocked on the same kind of line
   (goal: at most twice cat's).
5. Start to the first byte on the caller's line, beside quill_first_byte_peer,
   a C++ program that writes as many bytes (goal: at most 1.5 times its time).
Without --quick the bench fails when a goal of 4 or 5 is missed.

Usage: bench/quill_bench.py [--quick] BUILD_DIR
   (BUILD_DIR holds quill and quill_append_bench; --quick: a second at the
   prompt and a small table, to check that the bench still runs)
"""

import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import door_harness as h  # noqa: E402


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def cpu_at_prompt(seconds=5.0):
    bbs = h.Bbs(graphics="GR")
    door = h.Door(bbs)
    door.expect("Press [ENTER] key to continue")
    time.sleep(0.2)
    before = cpu_ticks(door.proc.pid)
    start = time.monotonic()
    time.sleep(seconds)
    used = cpu_ticks(door.proc.pid) - before
    wall = time.monotonic() - start
    door.hang_up()
    door.finish()
    bbs.cleanup()
    hz = os.sysconf("SC_CLK_TCK")
    ms = used * 1000.0 / hz
    print(f"CPU while waiting at a prompt: {ms:.0f} ms in {wall:.1f} s "
          f"({100.0 * ms / 1000.0 / wall:.2f} % of a core; one clock tick is {1000 // hz} ms)")


def writes_per_screen():
    if shutil.which("strace") is None:
        print("writes per screen: strace not installed, skipped")
        return
    bbs = h.Bbs(graphics="GR")
    trace = os.path.join(bbs.root, "strace.log")
    real = h.QUILL
    wrapper = os.path.join(bbs.root, "traced-quill")
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nexec strace -f -e trace=write,writev,sendto,sendmsg -o {trace} {real} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    h.QUILL = wrapper
    try:
        door = h.Door(bbs)
        marks = []
        # Screen 1: the screen file's page; 2: the welcome screen; 3: the check picture.
        door.expect("Press [ENTER] key to continue")
        marks.append(len(door.received))
        door.send("\r")
        door.expect("Press [Y] to continue")
        marks.append(len(door.received))
        door.send("Y\r")
        door.expect("Is this a [P]ersonal")
        marks.append(len(door.received))
        time.sleep(0.3)
        door.hang_up()
        door.finish()
    finally:
        h.QUILL = real
    sizes = []
    with open(trace) as f:
        for line in f:
            m = re.search(r"\b(write|sendto|writev|sendmsg)\((\d+),.*= (\d+)$", line.strip())
            if m and m.group(2) == "1":
                sizes.append(int(m.group(3)))
    bbs.cleanup()
    total = 0
    per_screen = []
    count = 0
    bounds = iter(marks)
    bound = next(bounds)
    for size in sizes:
        total += size
        count += 1
        if total >= bound:
            per_screen.append(count)
            count = 0
            bound = next(bounds, None)
            if bound is None:
                break
    names = ["screen-file page", "welcome screen", "check picture"]
    parts = ", ".join(f"{n}: {c} write{'s' if c != 1 else ''}" for n, c in zip(names, per_screen))
    print(f"writes on the caller's line per ANSI screen: {parts} "
          f"({len(sizes)} writes, {sum(sizes)} bytes in all)")


def append_time(build, quick):
    out = subprocess.run([os.path.join(build, "quill_append_bench"), "--quick" if quick else "50"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit("quill_append_bench failed (status %d): %s"
                         % (out.returncode, out.stderr.strip()))
    print(out.stdout.strip())


def private_dirty_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Private_Dirty:"):
                return int(line.split()[1])
    raise AssertionError("no Private_Dirty in smaps_rollup")


def settle_file(path):
    """Writes a just-linked binary's pages back: until then its page-cache
    pages are dirty, and smaps counts them as the process's private dirty
    memory although no run made them so."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def idle_memory():
    settle_file(h.QUILL)
    bbs = h.Bbs(graphics="GR")
    door = h.Door(bbs)
    h.Caller(door, "ansi").at_kind_question()
    mine, theirs = socket.socketpair()
    cat = subprocess.Popen(["cat"], stdin=theirs, stdout=theirs)
    theirs.close()
    time.sleep(0.3)
    door_kib, cat_kib = private_dirty_kib(door.proc.pid), private_dirty_kib(cat.pid)
    door.hang_up()
    door.finish()
    bbs.cleanup()
    mine.close()
    cat.wait(timeout=10)
    ratio = door_kib / cat_kib
    print(f"private dirty memory idle at a prompt: door {door_kib} KiB, "
          f"cat blocked on its line {cat_kib} KiB (ratio {ratio:.2f}; goal 2)")
    return ratio <= 2.0 or f"idle private dirty memory {ratio:.2f} times cat's"


def first_byte_ms(**door_args):
    bbs = h.Bbs(graphics="GR")  # each run on a BBS of its own, as a caller finds it
    start = time.perf_counter()
    door = h.Door(bbs, packets=True, **door_args)
    ready = door._read(10)
    took = (time.perf_counter() - start) * 1000.0
    if not ready:
        raise AssertionError("nothing arrived on the line within 10 s")
    size = door.packets[0]
    door.hang_up()
    door.finish()
    bbs.cleanup()
    return took, size


def start_to_first_byte(build, runs):
    peer = os.path.abspath(os.path.join(build, "quill_first_byte_peer"))
    for binary in (h.QUILL, peer):
        settle_file(binary)
    _, size = first_byte_ms()  # the door's first write, and a warm cache
    first_byte_ms(binary=peer, argv=[str(size)])
    door_times, peer_times = [], []
    for _ in range(runs):  # side by side, so that a busy moment costs both
        door_times.append(first_byte_ms()[0])
        peer_times.append(first_byte_ms(binary=peer, argv=[str(size)])[0])
    door_ms, peer_ms = statistics.median(door_times), statistics.median(peer_times)
    ratio = door_ms / peer_ms
    print(f"start to the first byte ({size} bytes, median of {runs}): door {door_ms:.2f} ms, "
          f"a C++ program writing as many {peer_ms:.2f} ms (ratio {ratio:.2f}; goal 1.5)")
    return ratio <= 1.5 or f"start to the first byte {ratio:.2f} times the C++ program's"


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    build = args[0] if args else "build"
    h.QUILL = os.path.abspath(os.path.join(build, "quill"))
    cpu_at_prompt(1.0 if quick else 5.0)
    writes_per_screen()
    append_time(build, quick)
    verdicts = [idle_memory(), start_to_first_byte(build, 3 if quick else 30)]
    missed = [v for v in verdicts if v is not True]
    if missed and not quick:
        raise SystemExit("goal missed: " + "; ".join(missed))


if __name__ == "__main__":
    main()
