// The one in-memory check draft of the run. Fields bear the names of the
// member-table columns they feed.
#pragma once

#include <cstdio>
#include <string>

#include "model/calendar_date.h"
#include "model/fixed_text.h"

namespace quill {

struct DraftRecord {
    // The caller as a member (pre-filled from the BBS's data).
    FixedText<20> FIRST_NAME;
    FixedText<20> LAST_NAME;
    FixedText<8> BIRTHDATE;       // MM/DD/YY
    CalendarDate BIRTHDATE_FULL;  // the full date behind BIRTHDATE when a source gave one
    double SEC_LEVEL = 0.0;
    FixedText<10> SECLEV_STR;
    FixedText<40> ADDRESS;
    FixedText<40> ADDRESS2;
    FixedText<30> CITY;
    FixedText<2> STATE;
    FixedText<10> ZIPCODE;
    FixedText<15> HPHONE;
    FixedText<15> WPHONE;
    FixedText<40> COMPANY;
    // The day the draft was taken, kept once: the form and the log show it
    // as entry_date_text, the table stores the date.
    CalendarDate ENTRY_DATE;
    float TOTAL_DUE = 0.0F;

    // The check itself (filled by the interview).
    char CK_ACCT = '\0';  // C personal, B business
    FixedText<40> CK_COMPANY;
    FixedText<20> CK_F_NAME2;
    FixedText<20> CK_L_NAME2;
    FixedText<6> CK_CK_NO;
    FixedText<9> CK_ROUTING;
    FixedText<18> CK_ACCTNO;
    FixedText<28> CK_DLNO;
    FixedText<9> CK_SSNO;
};

// The draft's entry date as MM/DD/YY, as the check form and the log show
// it; "" when the draft has none.
inline std::string entry_date_text(const DraftRecord& draft) {
    const CalendarDate& d = draft.ENTRY_DATE;
    if (!d.valid()) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month % 100, d.day % 100,
                  (d.year % 100 + 100) % 100);
    return text;
}

}  // namespace quill
