/*
 * Turns the text of CHAIN.TXT into a ChainTxt, and that into the DropFileRecord the session takes.
 * The parser splits the text once and then asks for lines by number, so an unusable line does not
 * shift the ones after it. A numeric field is set when its line yields an acceptable number and
 * stays absent otherwise. The conversion passes that absence on instead of filling in a value.
 */
#include "dropfile/chain_file.h"

#include <optional>
#include <string>
#include <vector>

#include "dropfile/numbered_lines.h"

namespace quill {

ChainTxt parse_chain_txt(std::string_view text, DropFileNotes& notes) {
    ChainTxt r;
    std::vector<std::string> lines = split_drop_lines(text, CHAIN_LINES);
    // Counted before the move below, after which the vector's contents can no longer be relied on.
    r.lines_read = static_cast<int>(lines.size());
    NumberedLines in(std::move(lines), CHAIN_FILE_NAME, CHAIN_LINES, notes);
    long long n = 0;
    if (in.leading(1, "the user number", n))
        r.user_number = in.kept<int32_t>(1, "the user number", n);
    in.text(2, r.handle);
    in.text(3, r.real_name);
    // A size below zero says nothing of the screen: it stays unknown.
    const auto screen_side = [&in, &n](int line, const char* what, std::optional<int16_t>& side) {
        if (!in.leading(line, what, n)) return;
        if (n < 0) {
            in.note(line, std::string(what) + " " + std::to_string(n) + " is below zero; ignored");
            return;
        }
        side = in.kept<int16_t>(line, what, n);
    };
    screen_side(9, "the screen columns", r.columns);
    screen_side(10, "the screen rows", r.rows);
    // A level outside 0 to 32767 counts as the highest: -1 and 40000 both give 32767.
    if (in.leading(11, "the security level", n))
        r.security_level = n < 0 || n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
    if (in.leading(14, "the ANSI flag", n)) r.ansi = n != 0;
    if (in.leading(15, "the remote flag", n)) r.remote = n != 0;
    if (in.leading(16, "the seconds left", n))
        r.seconds_left = in.kept<int32_t>(16, "the seconds left", n);
    in.tell_short_file();
    return r;
}

DropFileRecord drop_file_record_of(const ChainTxt& f) {
    DropFileRecord r;
    r.user_record_number = f.user_number;
    r.caller_name = f.real_name.empty() ? f.handle : f.real_name;
    r.screen_columns = f.columns;
    r.screen_rows = f.rows;
    if (f.rows && *f.rows > 0) r.page_length = *f.rows;
    r.security_level = f.security_level;
    r.ansi = f.ansi;
    r.rip = false;
    // Line 15 says whether the caller is remote; local mode is its opposite.
    if (f.remote) r.local_mode = !*f.remote;
    // Whole minutes, rounded toward zero: 3599 seconds give 59. A large 32-bit count can still
    // exceed 16 bits after the division, hence the saturation.
    if (f.seconds_left) r.entry_minutes = saturate_to<int16_t>(*f.seconds_left / 60);
    return r;
}

}  // namespace quill
