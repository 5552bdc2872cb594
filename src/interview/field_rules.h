// The acceptance rules of the check form's fields (FieldValidator functions:
// 0 accepts; a refusal answers the number of the step that refused, from 1).
#pragma once

namespace quill {

// Refuses a field holding nothing but blanks (dashes are not counted, so an
// untouched "999-99-9999" field is refused too).
int rule_not_blank(const char* text);
// Two different letters that form one of the accepted state codes.
int rule_state_code(const char* text);
// Five digits first; sounds the warning when one is missing.
int rule_zip_code(const char* text);
// "999-999-9999" with all ten digits (warning when one is missing) and no
// invented number (equal digits, 900, 555, an area code from 0 or 1).
int rule_phone_number(const char* text);
// Nine digits that pass the plausibility steps and the ABA check digit.
int rule_routing_number(const char* text);
// At least five characters, trailing blanks not counted.
int rule_account_length(const char* text);
// A licence number not made of repeated or counting characters.
int rule_licence_number(const char* text);

}  // namespace quill
