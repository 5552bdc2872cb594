/*
 * Turns the text of a drop file into a checked record, and that into the door's common drop file
 * record. The whole text is tested first for its encoding and its number of lines; then a reader
 * goes through the lines in order and fills the record. A fault that makes the file unusable ends
 * the reading with one refusal, while a lesser one leaves a note and a fallback value. The
 * encoding test has to come first, because the later conversion to code page 437 stops at a
 * malformed sequence.
 */
#include "dropfile/bbsdev_file.h"

#include <initializer_list>
#include <vector>

#include "model/ascii_case.h"
#include "model/code_page_437.h"
#include "model/port_settings.h"

namespace quill {

namespace {

// Why a file is refused, by line; the first reason ends the reading.
struct Refusal {
    int line = 0;
    std::string what;
};

// The length of the UTF-8 sequence at text[i], or 0 when it is not a
// well-formed one (overlong forms, surrogates and values past U+10FFFF
// included); its value in *c.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t* c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        *c = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t v = 0;
    char32_t least = 0;
    // The first byte's high bits give the length, and least is the smallest value that needs that
    // length. A continuation byte in first place, such as 0x80, matches no pattern and is refused.
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, v = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, v = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, v = b0 & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    // Each further byte adds six bits. For C3 A9, v starts at 3 and becomes 3 * 64 + 0x29 = 0xE9,
    // a sequence of two. C0 80 comes out as 0, below least, and is refused as overlong.
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        v = (v << 6) | (b & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return n;
}

// The first line (from 1) whose bytes are not UTF-8, or 0.
int first_bad_utf8_line(std::string_view text) {
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = utf8_sequence(text, i, &c);
        if (n == 0) return line;
        if (c == '\n') ++line;
        i += n;
    }
    return 0;
}

// UTF-8 text as the door keeps text: code page 437, a character the PC has
// no byte for as "?" (counted in *missing). A sequence cut at the end of a
// long line is dropped.
std::string as_cp437(std::string_view text, int* missing) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = utf8_sequence(text, i, &c);
        if (n == 0) break;
        i += n;
        // Control characters count as lacking, so an ESC in a name becomes "?" and can't act as a
        // control code later. The count is added to, not set, so callers zero it first.
        const int b = c < 0x20 ? -1 : cp437_from_unicode(c);
        if (b < 0) ++*missing;
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

// Exact on purpose of the format's two letters: "y", "Y " and an empty line all fail, and out is
// then left as it was.
bool yes_no(const std::string& text, bool& out) {
    if (text == "Y" || text == "N") {
        out = text == "Y";
        return true;
    }
    return false;
}

// Blanks around the number, overflow and values outside low to high all fail. For the screen
// columns "80" passes, while " 80" and "40000" do not. Use out only after a true answer.
bool small_number(const std::string& text, long long low, long long high, long long& out) {
    bool range_error = false;
    return whole_number(text, out, &range_error) && trimmed(text) == text && !range_error &&
           out >= low && out <= high;
}

// Compares whole names without regard to ASCII case: "Local" matches "local", but "locals" does
// not.
bool is_named(std::string_view text, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        bool same = name.size() == text.size();
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = ascii_lower(name[i]) == ascii_lower(text[i]);
        if (same) return true;
    }
    return false;
}

// Checks the lines one by one and fills the record. It owns the lines but only refers to the
// context and the notes, so both must outlive it. Line numbers are used as in the file, from 1,
// and are not checked against the size: the caller must supply all 19 lines.
class BbsDevReader {
public:
    BbsDevReader(std::vector<std::string> lines, const BbsDevContext& context,
                 std::string_view shown_as, DropFileNotes& notes)
        : lines_(std::move(lines)), context_(context), file_(shown_as), notes_(notes) {}

    // After a refusal the record is only partly filled and must be dropped, though notes added
    // before that point remain. The order of the checks decides which reason is reported when
    // several lines are wrong.
    std::optional<Refusal> read(BbsDevDrp& r) {
        if (auto refused = version(r)) return refused;
        if (auto refused = line_kind(r)) return refused;
        if (at(4).empty()) return Refusal{4, "the user alias is empty"};
        int missing = 0;
        r.alias = as_cp437(at(4), &missing);
        if (missing > 0)
            note(4, "the alias has " + std::to_string(missing) +
                        " character(s) code page 437 lacks; kept as \"?\"");
        if (at(5).empty()) return Refusal{5, "the user key is empty"};
        r.user_key = at(5);
        // The key is kept as text in either case. A number is set only when the key fits 0 to
        // 2147483647; otherwise user_number stays empty and drop_file_record_of turns it into 0.
        long long n = 0;
        if (small_number(at(5), 0, INT32_MAX, n)) {
            r.user_number = static_cast<int32_t>(n);
        } else {
            note(5, "the user key " + shown(at(5)) +
                        " is no user number; the draft gets user number 0");
        }
        if (!small_number(at(6), 0, INT16_MAX, n))
            return Refusal{6, "expected the screen columns (a number), got " + shown(at(6))};
        r.columns = static_cast<int16_t>(n);
        if (!small_number(at(7), 0, INT16_MAX, n))
            return Refusal{7, "expected the screen rows (a number), got " + shown(at(7))};
        r.rows = static_cast<int16_t>(n);
        if (!yes_no(at(8), r.ansi)) return Refusal{8, "expected Y or N, got " + shown(at(8))};
        if (!yes_no(at(9), r.rip)) return Refusal{9, "expected Y or N, got " + shown(at(9))};
        r.cterm_version = at(10);
        if (auto refused = logoff(r)) return refused;
        encoding(r);
        r.language = at(13);
        r.bbs_software = at(14);
        if (at(15).empty()) return Refusal{15, "the board name is empty"};
        r.board_name = at(15);
        // Reset because the alias used the same counter. Characters lacking in the sysop's name
        // become "?" without a note, and an empty name is accepted.
        missing = 0;
        r.sysop_name = as_cp437(at(16), &missing);
        bool range_error = false;
        // Does not use small_number, since a level that is too large must not refuse the file:
        // 99999 becomes 32767. Text that is no number, or a negative one, still does.
        if (!whole_number(at(17), n, &range_error) || n < 0)
            return Refusal{17, "expected the access level (a number), got " + shown(at(17))};
        // As DOOR.SYS's level: past the 16-bit field it is the highest level.
        r.access_level =
            range_error || n > INT16_MAX ? int16_t{INT16_MAX} : static_cast<int16_t>(n);
        if (!small_number(at(18), 0, INT16_MAX, n))
            return Refusal{18, "expected the node number (a number), got " + shown(at(18))};
        r.node = static_cast<int16_t>(n);
        if (!yes_no(at(19), r.operator_display))
            return Refusal{19, "expected Y or N, got " + shown(at(19))};
        if (r.operator_display)
            note(19,
                 "an operator-side display is asked for; the console is served to "
                 "quill --watch");
        return std::nullopt;
    }

private:
    const std::string& at(int n) const { return lines_[static_cast<std::size_t>(n - 1)]; }
    void note(int line, const std::string& what) { notes_.add(file_, line, what); }

    // Splits at the first dot and requires major version 1, with a minor version up to 9999, so
    // "1.7" is read and "2.0" is refused. Signs and blanks are ruled out separately, which refuses
    // "+1.0".
    std::optional<Refusal> version(BbsDevDrp& r) {
        const std::string& v = at(1);
        const std::size_t dot = v.find('.');
        long long major = 0, minor = 0;
        if (dot == std::string::npos || !small_number(v.substr(0, dot), 0, 9999, major) ||
            !small_number(v.substr(dot + 1), 0, 9999, minor) ||
            v.find_first_of("+- ") != std::string::npos)
            return Refusal{1, "expected the format version MAJOR.MINOR, got " + shown(v)};
        if (major != 1) return Refusal{1, "format version " + v + " is not 1.x, which QUILL reads"};
        r.version_minor = static_cast<int>(minor);
        return std::nullopt;
    }

    std::optional<Refusal> line_kind(BbsDevDrp& r) {
        r.line_kind = at(2);
        const std::string& kind = at(2);
        if (is_named(kind, {"local"})) {
            r.line = BbsDevLine::local;
        } else if (is_named(kind, {"stdio"})) {
            r.line = BbsDevLine::stdio;
        } else if (is_named(kind, {"socket"})) {
            r.line = BbsDevLine::socket;
            long long fd = 0;
            if (!small_number(at(3), 0, 1'000'000, fd))
                return Refusal{3, "expected the socket descriptor (a number), got " + shown(at(3))};
            r.socket = static_cast<int>(fd);
        } else if (is_named(kind, {"serial", "uart", "fossil", "int14", "modem"})) {
            // The door drives no serial hardware by name: the sysop names the
            // device the caller is on.
            if (!context_.line_named)
                return Refusal{2, "communications type " + shown(kind) +
                                      " needs the caller's device named in QUILL_LINE"};
            r.line = BbsDevLine::hardware;
        } else {
            return Refusal{2, "communications type " + shown(kind) +
                                  " is none of local, stdio, socket, serial, uart, fossil"};
        }
        return std::nullopt;
    }

    // An empty line means no forced logoff and leaves minutes_left empty, which is different from
    // 0 minutes.
    std::optional<Refusal> logoff(BbsDevDrp& r) {
        if (at(11).empty()) return std::nullopt;
        int64_t when = 0;
        if (!parse_utc_time(at(11), when))
            return Refusal{11,
                           "expected the forced logoff as a UTC time "
                           "(YYYY-MM-DDTHH:MM:SSZ), got " +
                               shown(at(11))};
        if (when <= context_.now_unix_seconds)
            return Refusal{11, "the forced logoff " + at(11) + " has already passed"};
        // Part minutes are dropped: 119 seconds give 1 and 59 seconds give 0, which is still
        // accepted. A logoff too far ahead for 16 bits is held at the largest value.
        r.minutes_left = saturate_to<int16_t>((when - context_.now_unix_seconds) / 60);
        return std::nullopt;
    }

    void encoding(BbsDevDrp& r) {
        const std::string& name = at(12);
        if (is_named(name, {"UTF-8", "UTF8", "csUTF8"})) {
            r.encoding = BbsDevEncoding::utf8;
        } else if (is_named(name, {"IBM437", "CP437", "437", "csPC8CodePage437"})) {
            r.encoding = BbsDevEncoding::cp437;
        } else {
            // An unknown or empty name does not refuse the file, as code page 437 serves as the
            // fallback.
            r.encoding = BbsDevEncoding::cp437;
            note(12, "character encoding " + shown(name) +
                         " is neither IBM437 nor UTF-8; the caller gets code page 437");
        }
    }

    std::vector<std::string> lines_;
    const BbsDevContext& context_;
    std::string file_;
    DropFileNotes& notes_;
};

// Counts years from March, so that a leap day falls at the end of the year and January and
// February belong to the year before. For 1970-01-01 the year becomes 1969, era 4, year 369 of the
// era and day 306 of the year, which adds up to 719468 and so to 0.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Days since 1970-01-01 in the proleptic Gregorian calendar.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The adjustment by 399 rounds down for a negative year,
    // which January of year 0 produces.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The months before this one, counted from March, are turned into days: April gives (153 + 2)
    // / 5 = 31 and May gives (306 + 2) / 5 = 61.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Takes exactly count digits, with no sign or blank, and checks the length before it reads. On
// failure out may hold a partial value.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

bool parse_utc_time(std::string_view t, int64_t& seconds) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test stands before the first direct index, so a short text is refused without
    // reading past its end. 20 is the length of the shortest accepted form, with the Z at index
    // 19.
    if (!digits_at(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits_at(t, 5, 2, month) ||
        t[7] != '-' || !digits_at(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') ||
        !digits_at(t, 11, 2, hour) || t[13] != ':' || !digits_at(t, 14, 2, minute) ||
        t[16] != ':' || !digits_at(t, 17, 2, second))
        return false;
    std::size_t i = 19;
    // A fraction needs at least one digit and is then ignored, without rounding. After it only a
    // final Z may follow, so an offset such as +01:00 is refused.
    if (t[i] == '.') {
        ++i;
        const std::size_t first = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == first) return false;
    }
    if (i + 1 != t.size() || (t[i] != 'Z' && t[i] != 'z')) return false;
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is checked before it indexes DAYS. February has 29 there, and the leap test then
    // refuses that day in other years. Second 60 is allowed for a leap second and counts as the
    // first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > DAYS[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 60)
        return false;
    seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

std::optional<BbsDevDrp> parse_bbsdev_drp(std::string_view text, const BbsDevContext& context,
                                          std::string_view shown_as, DropFileNotes& notes) {
    // A byte-order mark is valid UTF-8, so the next test would let it through and it would end up
    // in front of the version number.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        notes.add(shown_as, 1, "refused: the file begins with a byte-order mark",
                  DropNoteKind::refusal);
        return std::nullopt;
    }
    // Covers the whole text, so a malformed byte after the last line that is read also refuses the
    // file.
    if (const int bad = first_bad_utf8_line(text); bad > 0) {
        notes.add(shown_as, bad, "refused: the line is not UTF-8", DropNoteKind::refusal);
        return std::nullopt;
    }
    // A later minor version may append lines: what is past line 19 is not read.
    std::vector<std::string> lines = split_drop_lines(text, BBSDEV_LINES);
    if (lines.size() < static_cast<std::size_t>(BBSDEV_LINES)) {
        notes.add(shown_as, static_cast<int>(lines.size()) + 1,
                  "refused: the file ends after line " + std::to_string(lines.size()) + " of " +
                      std::to_string(BBSDEV_LINES),
                  DropNoteKind::refusal);
        return std::nullopt;
    }
    BbsDevDrp record;
    BbsDevReader reader(std::move(lines), context, shown_as, notes);
    if (const std::optional<Refusal> refused = reader.read(record)) {
        notes.add(shown_as, refused->line, "refused: " + refused->what, DropNoteKind::refusal);
        return std::nullopt;
    }
    return record;
}

// Copies the checked values into the common record; what is not set here keeps that record's own
// defaults. Standard input and output and a hardware line set neither local mode nor a socket.
DropFileRecord drop_file_record_of(const BbsDevDrp& f) {
    DropFileRecord r;
    r.local_mode = f.line == BbsDevLine::local;
    if (f.line == BbsDevLine::socket) r.line_socket = f.socket;
    r.line_encoding = f.encoding == BbsDevEncoding::utf8 ? LINE_ENCODING_UTF8 : LINE_ENCODING_CP437;
    r.caller_name = f.alias;
    r.user_record_number = f.user_number.value_or(0);
    r.screen_columns = f.columns;
    r.screen_rows = f.rows;
    // Zero rows passes the reader's check, but it must not become a page length, so the default
    // stays.
    if (f.rows > 0) r.page_length = f.rows;
    r.ansi = f.ansi || f.rip;
    r.rip = f.rip;
    // No forced logoff: as long as the door's minutes go.
    r.entry_minutes = f.minutes_left.value_or(int16_t{32767});
    if (!f.sysop_name.empty()) r.sysop_name = f.sysop_name;
    r.security_level = level_of(f.access_level);
    r.node = f.node;
    return r;
}

}  // namespace quill
