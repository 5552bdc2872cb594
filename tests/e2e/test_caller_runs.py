"""Callers who go through the door the way a BBS runs it: every terminal mode,
every kind of account, the sysop's switches, the restarts of the form and the
identity settings, checked by what the caller saw and what the door wrote."""

import datetime
import os
import unittest

import door_harness as h
from door_case import DoorCase

COLUMNS = [
    "USER_ID", "FIRST_NAME", "LAST_NAME", "ENTRY_DATE", "BIRTHDATE", "SEC_LEVEL", "SECLEV_STR",
    "BILLED_YET", "BILL_CYCLE", "ADDRESS", "ADDRESS2", "CITY", "STATE", "ZIPCODE", "HPHONE",
    "WPHONE", "COMPANY", "PMT_TYPE", "TOTAL_DUE", "FIRST_BILL", "ADDMEMBERS", "CC_TYPE", "CC_NO",
    "CC_EXP", "CC_NAMEON", "CK_ACCT", "CK_F_NAME2", "CK_L_NAME2", "CK_COMPANY", "CK_AUTHNAM",
    "CK_CK_NO", "CK_ROUTING", "CK_ACCTNO", "CK_MEMO", "CK_DLNO", "CK_SSNO",
]

FULL_RECORD = {
    "USER_ID": 5, "FIRST_NAME": "JOHN", "LAST_NAME": "PUBLIC",
    "BIRTHDATE": datetime.date(1976, 7, 4), "SEC_LEVEL": 0, "SECLEV_STR": "",
    "BILLED_YET": False, "BILL_CYCLE": 0, "ADDRESS": "12 ELM STREET", "ADDRESS2": "",
    "CITY": "SPRINGFIELD", "STATE": "IL", "ZIPCODE": "62701-1234", "HPHONE": "217-321-4567",
    "WPHONE": "", "COMPANY": "", "PMT_TYPE": 3, "FIRST_BILL": 0.0, "ADDMEMBERS": 0,
    "CC_TYPE": "", "CC_NO": "", "CC_EXP": "", "CC_NAMEON": "", "CK_ACCT": "C",
    "CK_F_NAME2": "", "CK_L_NAME2": "", "CK_COMPANY": "", "CK_AUTHNAM": "", "CK_CK_NO": "1001",
    "CK_ROUTING": "031234560", "CK_ACCTNO": "987654321", "CK_MEMO": "", "CK_DLNO": "ILN1357924",
    "CK_SSNO": "",
}


class TerminalModes(DoorCase):
    def test_a_personal_draft_in_each_terminal_mode(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.complete(bbs, mode, h.Draft())
                record = self.assert_one_draft(bbs, 12.50, **FULL_RECORD)
                self.assertEqual(list(record.keys()), COLUMNS)
                if mode == "ascii":
                    self.assertNotSent(door, b"\x1b")
                    self.assertNotSent(door, b"!|")
                elif mode == "ansi":
                    self.assertSent(door, b"\x1b[")
                    self.assertNotSent(door, b"!|")
                else:
                    self.assertSent(door, b"!|1U0K6O8M7C0000<>Personal checking account<>P^M")
                # ASCII and ANSI keep the names blank-filled to 20 in the log;
                # the RIP form trims them for the signature.
                log = h.today() + (" JOHN PUBLIC" if mode == "rip" else
                                   " JOHN" + 17 * " " + "PUBLIC" + 14 * " ")
                self.assertEqual(bbs.log_lines(), ["*** %s 12.50\n" % log])

    def test_the_table_file_is_dbase_iii_with_36_columns(self):
        bbs = self.bbs("ascii")
        self.complete(bbs, "ascii", h.Draft(dollars="7", cents="5"))
        path = bbs.table_file()
        self.assertEqual(os.path.basename(path), "MEMBERS.dbf")
        version, count, header_length, record_length = h.table_header(path)
        self.assertEqual((version, count, header_length, record_length), (3, 1, 1185, 592))
        with open(path, "rb") as f:
            data = f.read()
        self.assertIn(len(data), (1185 + 592, 1185 + 592 + 1))
        self.assertEqual(data[1184], 0x0D)
        record = data[1185:1185 + 592]
        self.assertEqual(record[0:1], b" ")
        # Typing 5 over the cents' 00 leaves the second zero: 7.50.
        offset = 1 + 6 + 20 + 20 + 8 + 8 + 6 + 10 + 1 + 1 + 40 + 40 + 30 + 3 + 10 + 15 + 15 + 40 + 1
        self.assertEqual(record[offset:offset + 7], b"   7.50")
        self.assertEqual(record[offset + 7:offset + 14], b"   0.00")
        self.assertEqual(h.read_table(path)[0]["TOTAL_DUE"], 7.5)


class Accounts(DoorCase):
    def test_joint_account(self):
        for mode in ("ansi", "rip", "ascii"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                # Lower-case typing arrives in upper case.
                self.complete(bbs, mode, h.Draft(joint=("mary", "o'neil"), first="john"))
                self.assert_one_draft(bbs, 12.50, CK_ACCT="C", CK_F_NAME2="MARY",
                                      CK_L_NAME2="O'NEIL", FIRST_NAME="JOHN", CK_COMPANY="")

    def test_business_account(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.complete(bbs, mode, h.Draft(kind="B", company="ACME TOOL WORKS",
                                                        first="WILE", last="COYOTE"))
                # The RIP form does not ask for the signer: the drop file's
                # names stay.
                first, last = ("JOHN", "Q") if mode == "rip" else ("WILE", "COYOTE")
                self.assert_one_draft(bbs, 12.50, CK_ACCT="B", CK_COMPANY="ACME TOOL WORKS",
                                      FIRST_NAME=first, LAST_NAME=last, CK_F_NAME2="")
                self.assertNotSent(door, h.QUESTIONS[mode]["joint"].encode("latin-1"))

    def test_a_personal_account_writes_no_company_even_with_a_user_company(self):
        bbs = self.bbs("ascii", source="W")
        h.Bbs.write(bbs, bbs.path("USERREC.BIN"), h.userrec_bin(company="ACME TOOL WORKS"))
        self.complete(bbs, "ascii", h.Draft())
        self.assert_one_draft(bbs, 12.50, CK_ACCT="C", CK_COMPANY="",
                              COMPANY="ACME TOOL WORKS")


class Switches(DoorCase):
    def test_forced_amount_skips_the_amount_questions(self):
        for mode in ("ansi", "ascii", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.complete(bbs, mode, h.Draft(), switches=("/$25.75",), forced=True)
                self.assert_one_draft(bbs, 25.75)
                self.assertNotSent(door, b"dollar portion")
                self.assertNotSent(door, b"cents portion")
                if mode == "ansi":
                    self.assertSent(door, b" Order of : " + b"Harbourlight Online Services".ljust(40) +
                                  b"    Amount:$ 25.75 ")
                elif mode == "rip":
                    self.assertSent(door, b"!|@F944 25.75")

    def test_a_forced_amount_that_is_no_number_lets_the_form_ask(self):
        bbs = self.bbs("ascii")
        self.complete(bbs, "ascii", h.Draft(dollars="3", cents="05"), switches=("/$abc", "/X"))
        self.assert_one_draft(bbs, 3.05)

    def test_dry_run_writes_nothing_and_still_deletes_the_old_marker(self):
        bbs = self.bbs("ascii")
        bbs.write(bbs.path("SUCCESS.QLD"), "99.00")
        door = self.complete(bbs, "ascii", h.Draft(), switches=("-demo",))
        self.assertSent(door, b"Thank you for your draft")
        self.assert_nothing_written(bbs)

    def test_long_options_act_as_the_switches(self):
        bbs = self.bbs("ascii")
        bbs.write(bbs.path("SUCCESS.QLD"), "99.00")
        door = self.complete(bbs, "ascii", h.Draft(), switches=("--dry-run", "--amount=7.25"),
                             forced=True)
        self.assertNotSent(door, b"dollar portion")
        self.assert_nothing_written(bbs)
        bbs = self.bbs("ascii")
        self.complete(bbs, "ascii", h.Draft(), switches=("--amount=25.75",), forced=True)
        self.assert_one_draft(bbs, 25.75)

    def test_an_unknown_long_option_is_named_and_nothing_runs(self):
        bbs = self.bbs("ascii")
        bbs.write(bbs.path("SUCCESS.QLD"), "99.00")
        door = self.door(bbs, "--dryrun")
        self.finish(door, 1)
        self.assertIn("Unknown option --dryrun", door.stderr)
        self.assertEqual(door.received, b"")
        # Status 1 beside the earlier marker would credit that draft again:
        # line 1 is read and the marker deleted before the option is told.
        self.assertIsNone(bbs.marker_file())
        self.assertIsNone(bbs.table_file())


class FormRestarts(DoorCase):
    def test_cross_check_explains_and_restarts_the_form(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.door(bbs)
                caller = h.Caller(door, mode)
                caller.through_screen_file()
                caller.welcome()
                # The check number copied in front of the account number.
                self.assertEqual(caller.form(h.Draft(check_no="0123", account="000123456789")),
                                 "restart")
                self.assertSent(door, b"The account number you entered is [000123456789]")
                self.assertSent(door, b"and the check number you entered is [123].")
                self.assertEqual(caller.form(h.Draft(check_no="0123", account="55123449")),
                                 "confirmed")
                caller.identity("E", h.Identity())
                caller.closing("Thank you")
                self.finish(door, 1)
                self.assert_one_draft(bbs, 12.50, CK_CK_NO="0123", CK_ACCTNO="55123449")

    def test_confirmation_answered_n_asks_everything_again(self):
        for mode in ("ansi", "ascii", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                door = self.door(bbs)
                caller = h.Caller(door, mode)
                caller.through_screen_file()
                caller.welcome()
                self.assertEqual(caller.form(h.Draft(), confirm="N"), "restart")
                # The second pass offers what was typed; change some of it.
                second = h.Draft(kind="P", city="CHAMPAIGN", address=None, dollars="30",
                                 cents="0", account="55512")
                self.assertEqual(caller.form(second), "confirmed")
                caller.identity("E", h.Identity(choice="S"))
                caller.closing("Thank you")
                self.finish(door, 1)
                self.assert_one_draft(bbs, 30.00, CITY="CHAMPAIGN", ADDRESS="12 ELM STREET",
                                      CK_ACCTNO="55512", CK_SSNO="123456789", CK_DLNO="")
                self.assertEqual(door.received.count(h.QUESTIONS[mode]["kind"].encode("latin-1")),
                                 2)

    def test_an_unknown_account_kind_redraws_the_form(self):
        bbs = self.bbs("ascii")
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome()
        caller.kind("X")
        self.assertEqual(caller.form(h.Draft()), "confirmed")
        caller.identity("E", h.Identity())
        caller.closing("Thank you")
        self.finish(door, 1)
        self.assert_one_draft(bbs, 12.50)


class IdentitySettings(DoorCase):
    # setting, the caller's choice, licence column, social security column
    CASES = [
        ("E", "D", "ILN1357924", ""),
        ("E", "S", "", "123456789"),
        ("D", "C", "ILN1357924", ""),
        ("D", "S", "ILN1357924", ""),   # the setting decides, not the answer
        ("S", "C", "", "123456789"),
        ("B", "C", "ILN1357924", "123456789"),
    ]

    def documents_by_setting(self, mode):
        for setting, choice, licence, ssn in self.CASES:
            with self.subTest(mode=mode, setting=setting, choice=choice):
                bbs = self.bbs(mode, id_req=setting)
                door = self.complete(bbs, mode, h.Draft(), h.Identity(choice=choice),
                                     setting=setting)
                self.assert_one_draft(bbs, 12.50, CK_DLNO=licence, CK_SSNO=ssn)
                phrase = {"E": b"driver's license or social security number",
                          "D": b"driver's license number",
                          "S": b"social security number",
                          "B": b"driver's license and social security number"}[setting]
                self.assertSent(door, phrase)

    def test_documents_by_setting_ascii(self):
        self.documents_by_setting("ascii")

    def test_documents_by_setting_ansi(self):
        self.documents_by_setting("ansi")

    def test_documents_by_setting_rip(self):
        self.documents_by_setting("rip")

    def test_rejected_licence_and_other_state_and_continue_not_a_document(self):
        bbs = self.bbs("ansi", id_req="E")
        door = self.door(bbs)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        caller.form(h.Draft())
        # C is no document under setting E: the question comes again.
        caller.line("doc_either", "C")
        caller.line("doc_either", "D")
        caller.field("dl_state", "WI", 2)
        # The prompt's own example counts up and is refused; the field is
        # edited again from its start.
        caller.field("dl_number", "N1234567", 26)
        door.expect("N1234567".ljust(26) + "\x1b[1D" * 26)
        door.send("N7654311".ljust(26) + "\r")
        caller.line("final", "Y")
        caller.closing("Thank you")
        self.finish(door, 1)
        self.assert_one_draft(bbs, 12.50, CK_DLNO="WIN7654311", CK_SSNO="")

    def test_final_answer_n_shows_the_identity_screen_again(self):
        # ANSI and RIP empty the documents before asking again; ASCII keeps
        # the one given in the first pass.
        for mode, kept in (("ansi", ""), ("rip", ""), ("ascii", "ILN1357924")):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode, id_req="E")
                door = self.door(bbs)
                caller = h.Caller(door, mode)
                caller.through_screen_file()
                caller.welcome()
                caller.form(h.Draft())
                self.assertEqual(caller.identity("E", h.Identity(choice="D", final="N")), "again")
                self.assertEqual(caller.identity("E", h.Identity(choice="S")), "done")
                caller.closing("Thank you")
                self.finish(door, 1)
                self.assert_one_draft(bbs, 12.50, CK_DLNO=kept, CK_SSNO="123456789")

    def test_abort_at_the_identity_step(self):
        for mode in ("ascii", "ansi", "rip"):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode, id_req="B")
                door = self.door(bbs, "/$40")
                caller = h.Caller(door, mode)
                caller.through_screen_file()
                caller.welcome()
                caller.form(h.Draft(), forced=True)
                self.assertEqual(caller.identity("B", h.Identity(choice="A")), "abort")
                # The amount is reset: the goodbye screen, not the thanks.
                caller.closing("No draft taken, goodbye")
                self.finish(door, 0)
                self.assertNotSent(door, b"Thank you")
                self.assert_nothing_written(bbs)


class Welcome(DoorCase):
    def test_declined_at_the_welcome_screen(self):
        for mode, answer in (("ascii", "N"), ("ansi", ""), ("rip", "")):
            with self.subTest(mode=mode):
                bbs = self.bbs(mode)
                bbs.write(bbs.path("SUCCESS.QLD"), "1.00")
                door = self.door(bbs)
                caller = h.Caller(door, mode)
                caller.through_screen_file()
                caller.welcome(answer)
                caller.closing("No draft taken, goodbye")
                self.finish(door, 0)
                self.assertNotSent(door, h.QUESTIONS[mode]["kind"].encode("latin-1"))
                self.assert_nothing_written(bbs)

    def test_declined_with_a_forced_amount_shows_the_thanks_but_writes_nothing(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, "/$12.5")
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome("NO")
        caller.closing("Thank you for your draft")
        self.finish(door, 0)
        self.assert_nothing_written(bbs)

    def test_yes_in_lower_case_continues(self):
        bbs = self.bbs("ascii")
        door = self.door(bbs)
        caller = h.Caller(door, "ascii")
        caller.through_screen_file()
        caller.welcome("yes")
        door.expect(h.QUESTIONS["ascii"]["kind"])
        door.hang_up()
        self.finish(door, 157)


class TimeLimit(DoorCase):
    def test_no_minutes_left_sends_the_caller_back_at_once(self):
        bbs = self.bbs("ansi", door_sys={"minutes": 0})
        door = self.door(bbs)
        door.expect("Your Time Has Expired!")
        door.expect("Returning to Harbourlight BBS.")
        self.finish(door, 0)
        self.assertNotSent(door, b"Welcome to Tarnwick")
        self.assert_nothing_written(bbs)

    def test_one_minute_left_warns_and_still_takes_a_quick_draft(self):
        bbs = self.bbs("ascii", door_sys={"minutes": 1})
        door = self.complete(bbs, "ascii", h.Draft())
        self.assertEqual(door.received.count(b"You Have Less Than 5 Minutes Left!"), 1)
        self.assert_one_draft(bbs, 12.50)


class SlowTimeLimit(DoorCase):
    def test_the_last_minute_runs_out_at_a_prompt(self):
        bbs = self.bbs("ansi", door_sys={"minutes": 1})
        door = self.door(bbs)
        caller = h.Caller(door, "ansi")
        caller.through_screen_file()
        caller.welcome()
        door.expect(h.QUESTIONS["ansi"]["kind"])
        started = door.received
        door.expect("Your Time Has Expired!", timeout=75)
        door.expect("Returning to Harbourlight BBS.")
        self.finish(door, 0)
        self.assertIn(b"You Have Less Than 5 Minutes Left!", started)
        self.assert_nothing_written(bbs)


class FileFormats(DoorCase):
    def test_configuration_and_drop_file_line_ends(self):
        for line_end in ("\r\n", "\n"):
            for mode in ("ansi", "ascii"):
                with self.subTest(line_end=repr(line_end), mode=mode):
                    bbs = self.bbs(mode, line_end=line_end)
                    door = self.complete(bbs, mode, h.Draft(first=None, last=None))
                    # No line end survives in the values read from the files.
                    self.assert_one_draft(bbs, 12.50, USER_ID=5, FIRST_NAME="JOHN",
                                          LAST_NAME="Q", BIRTHDATE=datetime.date(1976, 7, 4))
                    self.assertEqual(os.path.basename(bbs.table_file()), "MEMBERS.dbf")
                    self.assertSent(door, b"Harbourlight BBS" + 25 * b" ")
                    if mode == "ansi":
                        self.assertSent(door, b" Order of : " + b"Harbourlight Online Services".ljust(40) +
                                      b"    Amount:$")

    def test_mixed_case_directories_and_dos_paths(self):
        bbs = self.bbs("ascii", bbs_subdir="Bbs/Node1")
        os.makedirs(os.path.join(bbs.root, "Bills"))
        # Line 1 and the table as a DOS-minded sysop writes them.
        bbs.write_config(lines=h.config_lines(bbs.root + "\\BBS\\NODE1", table=bbs.root +
                                              "\\bills\\members"))
        bbs.table = os.path.join(bbs.root, "Bills", "MEMBERS")
        bbs.write(bbs.path("success.qld"), "5.00")
        door = self.complete(bbs, "ascii", h.Draft())
        self.assert_one_draft(bbs, 12.50, USER_ID=5)
        self.assertEqual(sorted(os.listdir(os.path.join(bbs.root, "Bills"))),
                         ["MEMBERS.LOG", "MEMBERS.dbf"])
        self.assertEqual(sorted(os.listdir(bbs.dir)), ["DOOR.SYS", "SUCCESS.QLD"])
        self.assertEqual(sorted(os.listdir(bbs.root)),
                         ["Bbs", "Bills", "GOODBYE.SCR", "QUILL.CFG", "THANKS.SCR", "WELCOME.SCR"])
        self.assertSent(door, b"JOHN")


class UserData(DoorCase):
    def test_userrec_bin_fills_the_draft(self):
        bbs = self.bbs("ascii", source="W")
        days = (datetime.date(1961, 1, 15) - datetime.date(1900, 1, 1)).days
        bbs.write(bbs.path("USERREC.BIN"), h.userrec_bin(
            phone="312-321-4567", work_phone="312-321-\x1b[9999", seclev="GOLD",
            company="ACME TOOL WORKS", address="1 MAIN ST", address2="SUITE\x07 4\x7f\x1b",
            city="PEORIA",
            state="California", zipcode="61602", birth_days=days))
        # The caller keeps every offered value.
        door = self.complete(bbs, "ascii", h.Draft(kind="B", company=None, first=None, last=None,
                                                   address=None, city=None, state="CA",
                                                   zipcode=None, phone=None))
        self.assert_one_draft(bbs, 12.50, CK_COMPANY="ACME TOOL WORKS", COMPANY="ACME TOOL WORKS",
                              ADDRESS="1 MAIN ST", ADDRESS2="SUITE 4", CITY="PEORIA", STATE="CA",
                              ZIPCODE="61602", HPHONE="312-321-4567", WPHONE="312-321-[9999",
                              SECLEV_STR="GOLD", SEC_LEVEL=50,
                              BIRTHDATE=datetime.date(1961, 1, 15))
        self.assertSent(door, b"PEORIA")

    def test_user_dat_record_by_number(self):
        bbs = self.bbs("ansi")
        users = os.path.join(bbs.root, "Users")
        bbs.write_config(source="G " + users.upper())
        blocks = [h.user_dat_record(city="WRONG%d" % i) for i in range(5)]
        blocks.append(h.user_dat_record(phone="805 379 9271", work_phone="805.379.1111",
                                        security=77, birth="02/29/64", address="9 OAK LANE",
                                        city="OJAI", state="CA", zipcode="93023"))
        bbs.write(users + ".DAT", b"".join(blocks))
        self.complete(bbs, "ansi", h.Draft(address=None, city=None, state=None, zipcode=None,
                                           phone=None))
        # ANSI's ZIP mask puts its dash into the offered value.
        self.assert_one_draft(bbs, 12.50, HPHONE="805-379-9271", WPHONE="805-379-1111",
                              SEC_LEVEL=77, BIRTHDATE=datetime.date(1964, 2, 29),
                              ADDRESS="9 OAK LANE", CITY="OJAI", STATE="CA", ZIPCODE="93023-",
                              COMPANY="", SECLEV_STR="")


class StartUp(DoorCase):
    """Runs that end before the caller is asked anything."""

    # With no configuration file there is no BBS directory to take an earlier
    # SUCCESS.QLD from: status 2, never the 1 a BBS reads beside one as a draft.
    def test_no_configuration_named(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, argv=[])
        self.finish(door, 2)
        self.assertIn("Incorrect syntax!", door.stderr)
        self.assertIn("/LOCAL\t  Force the door into LOCAL mode", door.stderr)
        self.assertEqual(door.received, b"", "the caller saw the sysop's usage text")

    def test_unreadable_configuration(self):
        bbs = self.bbs("ansi")
        door = self.door(bbs, argv=[os.path.join(bbs.root, "NOSUCH.CFG")])
        self.finish(door, 2)
        self.assertIn("Could Not Read " + os.path.join(bbs.root, "NOSUCH.CFG"), door.stderr)
        self.assertEqual(door.received, b"")

    def test_bad_interface_line(self):
        bbs = self.bbs("ansi", interface="Modem")
        door = self.door(bbs)
        self.finish(door, 1)
        self.assertIn("Line 5 of Configuration File is Invalid - Need COM Interface\n\n"
                      "    Standard, DigiBoard, INT14/EBIOS, or Fossil", door.stderr)
        self.assertEqual(door.received, b"")

    def test_missing_drop_file_with_nobody_to_answer(self):
        bbs = self.bbs("ansi")
        os.unlink(bbs.path("DOOR.SYS"))
        door = self.door(bbs)
        self.finish(door, 1, timeout=45)
        self.assertIn("Could Not Read", door.stderr)
        self.assertIn("DOOR.SYS", door.stderr)
        # Nobody may answer on the caller's line: the question is not asked,
        # and the sysop is told how to start a local run instead.
        self.assertNotIn("Open door in local mode?", door.stderr)
        self.assertIn("no sysop terminal to ask", door.stderr)
        self.assertEqual(door.received, b"")

    def test_incomplete_program_section(self):
        bbs = self.bbs("ascii")
        bbs.write_config(lines=h.config_lines(bbs.dir)[:12])
        door = self.door(bbs)
        door.expect("Error proccessing configuration file.  Found 3 lines.")
        h.press_any_key(door, "Fatal error occurred.  Error code of 0 returned.")
        h.press_any_key(door, "Returning to Harbourlight BBS.")
        self.finish(door, 0)
        self.assert_nothing_written(bbs)
        # The caller's line is not the sysop's: the sysop hears it too.
        self.assertIn("Door closed: the configuration file %s has only 3 of the 8 lines of the "
                      "program's section" % bbs.config_path, door.stderr)


if __name__ == "__main__":
    unittest.main()
