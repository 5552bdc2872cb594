/*
 * Calls the field rules directly with text as the field editor leaves it and checks the number
 * they return, 0 for accepted or the step that refused. One table drives a single parameterised
 * test, which also listens for the warning sound. A second test runs the letter pairs through
 * rule_state_code to fix the size of the accepted set. Since the step number is compared, the
 * order of the checks inside a rule is tested too: swapping two of them can fail a row although
 * the text is still refused.
 */
#include "interview/field_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "support/door_fixture.h"

namespace quill {
namespace {

struct RuleCase {
    const char* rule_name;
    // The rules share this signature, which is what lets one table and one test body serve them.
    int (*rule)(const char*);
    std::string text;  // as the field editor leaves it
    int result;        // 0 accepted, else the step that refused
    // Compared both ways: a sound where false stands here fails the row just as a missing one
    // does.
    bool beeps;        // the warning sound reaches the caller
};

// The quotes make trailing blanks visible in a failure message, and many rows differ in little
// else.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.rule_name << "(\"" << c.text << "\")";
}

// Fills the first two members from one word, so the printed name cannot differ from the function
// that is called.
#define RULE(name) #name, name

// Routing rows fit the 3-7-1 weighting of the check digit: 031234560 gives 22 + 31 + 57 = 110, a
// multiple of ten, while 031234561 gives 111 and stops at step 8. 123123123 sums to 60 and is
// still refused, at step 7. For states, two equal characters stop at step 1, two blanks included,
// and an unlisted pair at step 2. A phone number with a digit missing sounds the warning at step
// 1; the refusals at its later steps are silent.
const RuleCase RULE_CASES[] = {
    // Not blank; the social security field's dashes do not count.
    {RULE(rule_not_blank), "", 1, false},
    {RULE(rule_not_blank), "          ", 1, false},
    {RULE(rule_not_blank), "SMITH     ", 0, false},
    {RULE(rule_not_blank), "   X", 0, false},
    {RULE(rule_not_blank), "   -  -    ", 1, false},
    {RULE(rule_not_blank), "123-45-6789", 0, false},
    {RULE(rule_not_blank), "1  -  -    ", 0, false},
    {RULE(rule_not_blank), "Y", 0, false},

    // State codes.
    {RULE(rule_state_code), "AA", 1, false},
    {RULE(rule_state_code), "DC", 0, false},
    {RULE(rule_state_code), "PR", 0, false},
    {RULE(rule_state_code), "GU", 0, false},
    {RULE(rule_state_code), "XY", 2, false},
    {RULE(rule_state_code), "AL", 0, false},
    {RULE(rule_state_code), "WY", 0, false},
    {RULE(rule_state_code), "AP", 0, false},
    {RULE(rule_state_code), "MP", 0, false},
    {RULE(rule_state_code), "PW", 0, false},
    {RULE(rule_state_code), "VI", 0, false},
    {RULE(rule_state_code), "TT", 1, false},
    {RULE(rule_state_code), "  ", 1, false},
    {RULE(rule_state_code), "N ", 2, false},
    {RULE(rule_state_code), "YT", 2, false},
    {RULE(rule_state_code), "CN", 2, false},
    {RULE(rule_state_code), "", 1, false},

    // ZIP codes: only a missing digit among the first five matters.
    {RULE(rule_zip_code), "1234      ", 1, true},
    {RULE(rule_zip_code), "12345     ", 0, false},
    {RULE(rule_zip_code), "12345-6789", 0, false},
    {RULE(rule_zip_code), "12345ABCDE", 0, false},
    {RULE(rule_zip_code), "1234A-6789", 1, true},
    {RULE(rule_zip_code), "          ", 1, true},

    // Phone numbers.
    {RULE(rule_phone_number), "312-321-4567", 0, false},
    {RULE(rule_phone_number), "312-555-1234", 5, false},
    {RULE(rule_phone_number), "900-321-4567", 4, false},
    {RULE(rule_phone_number), "222-321-4567", 2, false},
    {RULE(rule_phone_number), "312-222-2222", 3, false},
    {RULE(rule_phone_number), "180-321-4567", 6, false},
    {RULE(rule_phone_number), "080-321-4567", 6, false},
    {RULE(rule_phone_number), "312-321-456 ", 1, true},
    {RULE(rule_phone_number), "   -   -    ", 1, true},
    {RULE(rule_phone_number), "31 -321-4567", 1, true},
    {RULE(rule_phone_number), "312-321-45", 1, true},

    // Routing numbers.
    {RULE(rule_routing_number), "031234560", 0, false},
    {RULE(rule_routing_number), "031234561", 8, false},
    {RULE(rule_routing_number), "123123123", 7, false},
    {RULE(rule_routing_number), "041234560", 8, false},
    {RULE(rule_routing_number), "03123456 ", 1, false},
    {RULE(rule_routing_number), "         ", 1, false},
    {RULE(rule_routing_number), "03123456", 1, false},
    {RULE(rule_routing_number), "001234567", 2, false},
    {RULE(rule_routing_number), "431234560", 3, false},
    {RULE(rule_routing_number), "030234560", 4, false},
    {RULE(rule_routing_number), "031254560", 5, false},
    {RULE(rule_routing_number), "031264560", 5, false},
    {RULE(rule_routing_number), "031000001", 6, false},
    {RULE(rule_routing_number), "011000015", 0, false},

    // Account length (trailing blanks not counted).
    {RULE(rule_account_length), "1234              ", 1, false},
    {RULE(rule_account_length), "12345             ", 0, false},
    {RULE(rule_account_length), "12 34             ", 0, false},
    {RULE(rule_account_length), "                  ", 1, false},

    // Licence numbers.
    {RULE(rule_licence_number), "N1234567                  ", 3, false},
    {RULE(rule_licence_number), "N1357924                  ", 0, false},
    {RULE(rule_licence_number), "N111                      ", 2, false},
    {RULE(rule_licence_number), "N1111234                  ", 1, false},
    {RULE(rule_licence_number), "ABCDE123                  ", 3, false},
    {RULE(rule_licence_number), " 1357924                  ", 2, false},
    {RULE(rule_licence_number), "N1243567                  ", 0, false},
    {RULE(rule_licence_number), "                          ", 1, false},
};

class FieldRuleTest : public testing::DoorFixture,
                      public ::testing::WithParamInterface<RuleCase> {};

TEST_P(FieldRuleTest, AcceptsOrRefusesAtTheRightStep) {
    // A session has to be open even for a plain function call, because the warning sound goes out
    // to the caller.
    remote_session(false);
    const RuleCase& c = GetParam();
    EXPECT_EQ(c.rule(c.text.c_str()), c.result);
    // Only the presence of the bell character counts, not how often it was sent.
    EXPECT_EQ(caller_received().find('\x07') != std::string::npos, c.beeps)
        << "sent: " << caller_received();
}

INSTANTIATE_TEST_SUITE_P(Table, FieldRuleTest, ::testing::ValuesIn(RULE_CASES));

// Of all 676 letter pairs exactly the 61 codes pass: none of two equal letters,
// none beginning after W.
TEST(StateCodeTable, AcceptsExactlyTheSixtyOneCodes) {
    int accepted = 0;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            // The rule takes a C string, so the pair needs its terminator.
            const char code[3] = {a, b, '\0'};
            if (rule_state_code(code) == 0) {
                ++accepted;
                EXPECT_NE(a, b);
                EXPECT_LE(a, 'W') << code;
            }
        }
    }
    // The count fixes how many codes there are; which ones they are is sampled by table rows such
    // as DC, PR and GU.
    EXPECT_EQ(accepted, 61);
}

}  // namespace
}  // namespace quill
