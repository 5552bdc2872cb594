"""The sysop's guide stays navigable: its contents list every section in
order, every link to a section lands on one, and every picture it shows is
there. Usage: check_guide.py GUIDE [OTHER.md ...] (links are checked in all)."""

import os
import re
import sys


def headings(text):
    """(level, title) of the ## and ### headings outside code blocks."""
    found, fence = [], False
    for line in text.splitlines():
        if line.startswith("```"):
            fence = not fence
        m = None if fence else re.match(r"^(#{2,3}) (.*)$", line)
        if m:
            found.append((len(m.group(1)), m.group(2)))
    return found


def anchor(title):
    """The anchor GitHub gives a heading."""
    return re.sub(r"[^\w\- ]", "", title.strip().lower()).replace(" ", "-")


def main():
    guide, others = sys.argv[1], sys.argv[2:]
    faults = []
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    sections = [(level, title) for level, title in headings(text) if title != "Contents"]
    contents = re.search(r"^## Contents\n\n((?:\s*- \[.*\n)+)", text, re.M)
    if not contents:
        faults.append("%s has no contents list" % guide)
    else:
        listed = re.findall(r"^( *)- \[(.*)\]\(#(.*)\)$", contents.group(1), re.M)
        want = [("  " if level == 3 else "", title.replace("`", ""), anchor(title))
                for level, title in sections]
        if listed != want:
            missing = [w for w in want if w not in listed]
            extra = [entry for entry in listed if entry not in want]
            faults.append("the contents differ from the headings; missing %s, extra %s"
                          % (missing[:5], extra[:5]))
    anchors = {anchor(title) for _, title in headings(text)}
    for path in [guide, *others]:
        with open(path, encoding="utf-8") as f:
            body = f.read()
        here = os.path.dirname(os.path.abspath(path))
        own = anchors if path == guide else {anchor(t) for _, t in headings(body)}
        for target in re.findall(r"\]\(#([^)]+)\)", body):
            if target not in own:
                faults.append("%s links to #%s, which no heading has" % (path, target))
        for picture in re.findall(r"!\[[^\]]*\]\(([^)#]+)\)", body):
            if not os.path.isfile(os.path.join(here, picture)):
                faults.append("%s shows %s, which is not there" % (path, picture))
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
