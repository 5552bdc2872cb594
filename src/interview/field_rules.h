// The acceptance rules of the check form's fields (FieldValidator functions:
// 0 accepts, non-zero rejects).
#pragma once

namespace quill {

int rule_not_blank(const char* text);
int rule_state_code(const char* text);
int rule_zip_code(const char* text);
int rule_phone_number(const char* text);
int rule_routing_number(const char* text);
int rule_account_length(const char* text);
int rule_licence_number(const char* text);

}  // namespace quill
