#!/usr/bin/env python3
"""How the door waits, beside a plain process blocked on its line.

1. Wake-ups per second at a prompt over a minute, with and without the
   sysop's terminal, counted as voluntary context switches in /proc (each
   sleep that ends is one), beside `cat` blocked on the same kind of line.
2. Key-to-echo latency on a socket line at an ASCII line input, beside `cat`
   echoing the byte back.
3. Time from the closing key to the end of the process on a socket line
   (every byte received first), beside `head -c 1` ending after one byte.

Usage: bench/wait_bench.py [--quick] QUILL [SECONDS]
   (SECONDS at the prompt, default 60; --quick: 2 s at the prompt and a few
   keys and runs, to check that the bench still runs)
"""

import os
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import door_harness as h  # noqa: E402

YELLOW = b"\x1b[0;1;33m"


class Plain:
    """A plain program with a socketpair as its standard input and output."""

    def __init__(self, *argv):
        self.sock, child = socket.socketpair()
        self.proc = subprocess.Popen(list(argv), stdin=child, stdout=child)
        child.close()

    def close(self):
        self.sock.close()
        self.proc.wait(timeout=10)


def ratio(a, b):
    if b:
        return "%.2f" % (a / b)
    return "1 (both 0)" if a == b else "undefined (cat 0)"


def at_prompt(console):
    bbs = h.Bbs(graphics="GR")
    # The pty is the sysop's only when the sysop says so.
    door = h.Door(bbs, console=console, env={"QUILL_CONSOLE": "stdio"} if console else None)
    h.Caller(door, "ansi").at_kind_question()
    return bbs, door


def idle_wakeups(seconds):
    subjects = {"door, no console": at_prompt(False), "door, sysop's terminal": at_prompt(True)}
    cat = Plain("cat")
    time.sleep(0.3)
    pids = {name: door.proc.pid for name, (_, door) in subjects.items()}
    pids["cat blocked on its line"] = cat.proc.pid
    before = {name: h.wakeups(pid) for name, pid in pids.items()}
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    counts = {name: h.wakeups(pid) - before[name] for name, pid in pids.items()}
    console_bytes = subjects["door, sysop's terminal"][1].console_bytes
    for bbs, door in subjects.values():
        door.hang_up()
        door.finish()
        bbs.cleanup()
    cat.close()
    plain = counts["cat blocked on its line"]
    print(f"wake-ups at a prompt over {wall:.0f} s:")
    for name, n in counts.items():
        print(f"  {name}: {n} ({n / wall:.3f}/s; ratio to cat {ratio(n, plain)})")
    print(f"  (the sysop's terminal had drawn {console_bytes} bytes)")
    if console_bytes == 0:
        raise AssertionError("the sysop's terminal drew nothing: its case measured a door "
                             "without a console")


def round_trips(sock, pairs, count):
    """Sends each byte string of pairs in turn and times until its echo is in."""
    times = []
    for i in range(count):
        key, echo = pairs[i % len(pairs)]
        got = b""
        start = time.perf_counter()
        sock.sendall(key)
        while not got.endswith(echo):
            data = sock.recv(4096)
            if not data:
                raise AssertionError("the line closed while waiting for %r" % echo)
            got += data
        times.append((time.perf_counter() - start) * 1000.0)
    return times


def describe(times):
    return "median %.3f ms, 90th percentile %.3f ms, worst %.3f ms" % (
        statistics.median(times), statistics.quantiles(times, n=10)[-1], max(times))


def echo_latency(count=400):
    bbs = h.Bbs(graphics="NG")
    door = h.Door(bbs)
    h.Caller(door, "ascii").at_kind_question()
    door_times = round_trips(door.sock, [(b"p", b"P"), (b"\b", b"\b \b")], count)
    door.hang_up()
    door.finish()
    bbs.cleanup()
    cat = Plain("cat")
    cat_times = round_trips(cat.sock, [(b"p", b"p")], count)
    cat.close()
    print(f"key-to-echo on a socket line ({count} keys):")
    print(f"  door: {describe(door_times)}")
    print(f"  cat:  {describe(cat_times)}")
    print(f"  ratio of the medians {ratio(statistics.median(door_times), statistics.median(cat_times))}")


def closing_to_exit(runs=10):
    door_times = []
    for _ in range(runs):
        bbs = h.Bbs(graphics="GR")
        door = h.Door(bbs)
        h.Caller(door, "ansi").at_closing_prompt()
        start = time.perf_counter()
        door.send("\r")
        while door._read(10) is not None:
            pass
        door.proc.wait(timeout=10)
        door_times.append((time.perf_counter() - start) * 1000.0)
        if not door.received.endswith(YELLOW) or door.proc.returncode != 0:
            raise AssertionError("the run did not end as it should: status %s, last bytes %r"
                                 % (door.proc.returncode, door.received[-40:]))
        door.finish()
        bbs.cleanup()
    plain_times = []
    for _ in range(runs):
        head = Plain("head", "-c", "1")
        start = time.perf_counter()
        head.sock.sendall(b"x")
        got = b""
        while True:
            data = head.sock.recv(4096)
            if not data:
                break
            got += data
        head.proc.wait(timeout=10)
        plain_times.append((time.perf_counter() - start) * 1000.0)
        head.close()
    print(f"closing key to exit on a socket line ({runs} declined runs, every byte received):")
    print(f"  door:      median {statistics.median(door_times):.1f} ms, worst {max(door_times):.1f} ms")
    print(f"  head -c 1: median {statistics.median(plain_times):.1f} ms, "
          f"worst {max(plain_times):.1f} ms")
    print(f"  ratio of the medians "
          f"{ratio(statistics.median(door_times), statistics.median(plain_times))}")


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    h.QUILL = os.path.abspath(args[0] if args else "build/quill")
    seconds = float(args[1]) if len(args) > 1 else 2.0 if quick else 60.0
    failures = []

    def at_the_prompt():
        try:
            idle_wakeups(seconds)
        except BaseException as e:  # noqa: B902 - reported by the main thread
            failures.append(e)

    waiting = threading.Thread(target=at_the_prompt)
    # The minute at the prompt runs beside the other two: they take other
    # processes, and the waiting doors do not care.
    waiting.start()
    time.sleep(1)
    echo_latency(40 if quick else 400)
    closing_to_exit(3 if quick else 10)
    waiting.join()
    if failures:
        raise failures[0]


if __name__ == "__main__":
    main()
