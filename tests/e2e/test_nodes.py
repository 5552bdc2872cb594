"""Several nodes of one BBS finishing drafts at the same moment on one member
table and one log: every record arrives whole, the header counts them all,
and every node's log line is there."""

import os
import shutil
import tempfile
import threading
import unittest

import door_harness as h
from door_case import DoorCase

NODES = 8
MODES = ("ascii", "ansi", "rip")


CALLSIGNS = ("ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL")


def node_draft(round_no, node):
    # Every node's values differ, so a record made of two nodes' bytes shows.
    # (Names take letters only.)
    return h.Draft(first=CALLSIGNS[node], last="ROUND" + "AB"[round_no - 1],
                   check_no="%d%d0" % (round_no, node), city="CITY%d" % node,
                   dollars=str(100 * round_no + node), cents="%02d" % (10 + node),
                   account="77%d%d%d4321" % (round_no, node, node))


class SeveralNodes(DoorCase):
    def test_eight_doors_append_at_the_same_moment(self):
        shared = tempfile.mkdtemp(prefix="quill-e2e-shared-")
        if not h.KEEP_DIRS:
            self.addCleanup(shutil.rmtree, shared, True)
        table = os.path.join(shared, "MEMBERS")
        bbses = [self.bbs(MODES[n % 3], table=table, door_sys={"node": n + 1, "record": n + 1})
                 for n in range(NODES)]
        expected = {}
        for round_no in (1, 2):
            doors = [self.door(bbs) for bbs in bbses]
            callers = [h.Caller(door, MODES[n % 3]) for n, door in enumerate(doors)]
            errors = []

            def up_to_the_final_question(n):
                try:
                    caller = callers[n]
                    caller.through_screen_file()
                    caller.welcome()
                    self.assertEqual(caller.form(node_draft(round_no, n)), "confirmed")
                    caller.line("doc_either", "S")
                    caller.field("ssn", "12345%04d" % (round_no * 10 + n))
                    caller.door.expect(caller.q["final"])
                    caller.door.settle(quiet=0.2)
                except Exception as e:  # reported below, in the test's thread
                    errors.append((n, e))

            threads = [threading.Thread(target=up_to_the_final_question, args=(n,))
                       for n in range(NODES)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(errors, [])
            # All eight confirm at once: the records, log lines and markers
            # are written in the same instant.
            for door in doors:
                door.send("Y\r")
            for caller in callers:
                caller.closing("Thank you for your draft")
            for n, door in enumerate(doors):
                self.finish(door, 1)
                draft = node_draft(round_no, n)
                expected[(draft.first, draft.last)] = (n, draft)
                self.assertEqual(bbses[n].marker(), "%.2f" % draft.amount())

        records = h.read_table(table + ".dbf")
        version, count, header_length, record_length = h.table_header(table + ".dbf")
        self.assertEqual((version, count, header_length, record_length),
                         (3, 2 * NODES, 1185, 592))
        self.assertIn(os.path.getsize(table + ".dbf"),
                      (1185 + 2 * NODES * 592, 1185 + 2 * NODES * 592 + 1))
        self.assertEqual(len(records), 2 * NODES)
        seen = set()
        for record in records:
            key = (record["FIRST_NAME"], record["LAST_NAME"])
            self.assertIn(key, expected)
            self.assertNotIn(key, seen, "a draft was written twice")
            seen.add(key)
            n, draft = expected[key]
            round_no = " AB".index(draft.last[-1])
            self.assertEqual(record["USER_ID"], n + 1)
            self.assertEqual(record["CITY"], draft.city)
            self.assertEqual(record["CK_CK_NO"], draft.check_no)
            self.assertEqual(record["CK_ACCTNO"], draft.account)
            self.assertEqual(record["CK_SSNO"], "12345%04d" % (round_no * 10 + n))
            self.assertAlmostEqual(record["TOTAL_DUE"], draft.amount(), places=2)
        with open(table + ".LOG", "rb") as f:
            lines = f.read().decode("cp437").splitlines(True)
        self.assertEqual(len(lines), 2 * NODES)
        logged = set()
        for line in lines:
            self.assertRegex(line, r"^\*\*\* \d\d/\d\d/\d\d [A-Z]+ +ROUND[AB] +\d+\.\d\d\n$")
            words = line.split()
            logged.add((words[2], words[3], words[4]))
        self.assertEqual(logged, {(d.first, d.last, "%.2f" % d.amount())
                                  for _, d in expected.values()})


if __name__ == "__main__":
    unittest.main()
