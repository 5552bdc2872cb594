#include "host/line/terminal_profile.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "host/os/clock.h"
#include "model/code_page_437.h"

namespace quill {

namespace {

constexpr char CLEAR[] = "\x1b[2J";
// Without the terminating zero that sizeof counts; with it, a match would need a zero byte after
// the J.
constexpr std::size_t CLEAR_LEN = sizeof CLEAR - 1;
// What a VT terminal needs after a clear to stand where an ANSI-BBS one does.
constexpr char HOME_AFTER_CLEAR[] = "\x1b[H";
constexpr char RESET_ATTRIBUTES[] = "\x1b[0m";
// The largest screen side taken from the probe's corner: a terminal clamps
// 999 to its last row and column.
constexpr int LARGEST_SIDE = 999;

int64_t now_ms() {
    return clock().monotonic_ms();
}

// Digits from text[at]; false when there are none or too many for a position.
bool read_digits(std::string_view text, std::size_t& at, int& value) {
    const std::size_t start = at;
    value = 0;
    // Five digits keep value at 99999 or less, so it cannot overflow; a sixth stays unread and
    // fails the caller's check for ';' or 'R'.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start;
}

}  // namespace

// The cursor is first moved off the top left: a BBS that cleared and homed
// before the door would otherwise pass the clear's test for any terminal.
const char TERMINAL_PROBE[] =
    "\x1b[2;2H\x1b[2J\x1b[6n\x1b[H\xc3\xa9\x1b[6n\x1b[999;999H\x1b[6n\x1b[H";

bool ClearWatch::ends_clear(uint8_t b) {
    if (b == static_cast<uint8_t>(CLEAR[matched_])) {
        if (++matched_ == static_cast<int>(CLEAR_LEN)) {
            matched_ = 0;
            return true;
        }
    } else {
        // ESC occurs only at the start of the sequence, so a mismatching ESC may begin a new one:
        // ESC [ ESC [ 2 J still counts as a clear.
        matched_ = b == 0x1B ? 1 : 0;
    }
    return false;
}

bool parse_terminal_profile(const char* value, TerminalProfile& out) {
    if (value == nullptr || value[0] == '\0' || std::strcmp(value, "cp437") == 0) {
        out = TerminalProfile::CP437;
    } else if (std::strcmp(value, "utf8") == 0) {
        out = TerminalProfile::UTF8;
    } else if (std::strcmp(value, "auto") == 0) {
        out = TerminalProfile::AUTO;
    } else {
        // out keeps its old value here.
        return false;
    }
    return true;
}

void Utf8Encoder::encode(const uint8_t* data, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        // Control bytes and ASCII stay themselves; the PC's upper half becomes
        // the characters its font shows.
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            append_utf8(cp437_glyph(b), out);
        }
        // The watcher sees the PC byte, not its encoded form, and the home follows the J directly,
        // before any text after the clear.
        if (clears_.ends_clear(b)) out += HOME_AFTER_CLEAR;
    }
}

void Utf8Decoder::decode(const uint8_t* data, std::size_t n, std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        if (left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                // Six bits per continuation byte: C3 A9 starts with code_ 3 and gives 3 * 64 +
                // 0x29 = 0xE9, which is the PC byte 0x82.
                code_ = (code_ << 6) | (b & 0x3F);
                if (--left_ == 0) {
                    // least_ catches overlong forms: E0 80 AF yields 0x2F, below the 0x800 a
                    // three-byte sequence must reach.
                    const bool valid = code_ >= least_ && code_ <= 0x10FFFF &&
                                       !(code_ >= 0xD800 && code_ <= 0xDFFF);
                    const int pc = valid ? cp437_from_unicode(code_) : -1;
                    // Results below 0x80 are dropped too, so a multi-byte sequence never turns
                    // into an ASCII or control byte.
                    if (pc >= 0x80) out.push_back(static_cast<char>(pc));
                }
                continue;
            }
            // A sequence cut short: it is dropped, and this byte starts anew.
            left_ = 0;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0xC2 && b <= 0xDF) {
            code_ = b & 0x1F;
            least_ = 0x80;
            left_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            code_ = b & 0x0F;
            least_ = 0x800;
            left_ = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            code_ = b & 0x07;
            least_ = 0x10000;
            left_ = 3;
        }
        // Stray continuation bytes and bytes that never start UTF-8: dropped.
    }
}

// A report cut off at the end of text gives false and leaves out alone, so a caller that keeps the
// text can search again once more has arrived.
bool find_cursor_report(std::string_view text, std::size_t from, CursorReport& out) {
    for (std::size_t at = text.find('\x1b', from); at != std::string_view::npos;
         at = text.find('\x1b', at + 1)) {
        std::size_t p = at + 1;
        if (p >= text.size() || text[p] != '[') continue;
        ++p;
        int row = 0;
        int column = 0;
        if (!read_digits(text, p, row)) continue;
        if (p >= text.size() || text[p] != ';') continue;
        ++p;
        if (!read_digits(text, p, column)) continue;
        if (p >= text.size() || text[p] != 'R') continue;
        out = CursorReport{row, column, at, p + 1};
        return true;
    }
    return false;
}

ProfileLine::ProfileLine(std::unique_ptr<HostLine> inner, const ProfileSettings& settings)
    : LayeredLine(std::move(inner)), settings_(settings) {}

std::size_t ProfileLine::read(uint8_t* buf, std::size_t max) {
    return read_filtered(buf, max, [this](const uint8_t* raw, std::size_t n, std::string& out) {
        if (settings_.utf8) {
            decoder_.decode(raw, n, out);
        } else {
            out.append(reinterpret_cast<const char*>(raw), n);
        }
        CursorReport report;
        // Each erase shifts the text, so the search restarts at 0. Once reports_due reaches zero,
        // the same bytes pass through as ordinary input.
        while (settings_.reports_due > 0 && find_cursor_report(out, 0, report)) {
            out.erase(report.begin, report.end - report.begin);
            --settings_.reports_due;
        }
    });
}

void ProfileLine::write(const uint8_t* data, std::size_t n) {
    if (!settings_.utf8 && !settings_.home_after_clear) {
        LayeredLine::write(data, n);
        return;
    }
    out_.clear();
    if (settings_.utf8) {
        encoder_.encode(data, n, out_);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            out_.push_back(static_cast<char>(data[i]));
            // Used only on this path; the encoder has its own watcher, so a clear is not homed
            // twice.
            if (clears_.ends_clear(data[i])) out_ += HOME_AFTER_CLEAR;
        }
    }
    LayeredLine::write(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
}

ScreenSize ProfileLine::screen_size() {
    const ScreenSize below = LayeredLine::screen_size();
    // Columns alone decide: a line below that knows them wins with whatever rows it has, even 0.
    return below.columns != 0 ? below : settings_.size;
}

void ProfileLine::restore() {
    // The reset goes out at most once, and before the layers below are restored. Later calls only
    // pass the restore down.
    if (!restored_ && settings_.utf8 && settings_.ansi && carrier()) {
        LayeredLine::write(reinterpret_cast<const uint8_t*>(RESET_ATTRIBUTES),
                           sizeof RESET_ATTRIBUTES - 1);
        flush();
    }
    restored_ = true;
    LayeredLine::restore();
}

ProbeResult probe_terminal(HostLine& line, int timeout_ms) {
    ProbeResult result;
    line.write(reinterpret_cast<const uint8_t*>(TERMINAL_PROBE), sizeof TERMINAL_PROBE - 1);
    line.flush();
    const int64_t deadline = now_ms() + timeout_ms;
    int64_t slept = 0;
    std::string got;
    CursorReport reports[PROBE_QUESTIONS];
    while (result.answers < PROBE_QUESTIONS) {
        uint8_t buf[256];
        const std::size_t n = line.read(buf, sizeof buf);
        if (n > 0) {
            got.append(reinterpret_cast<const char*>(buf), n);
            std::size_t from = result.answers > 0 ? reports[result.answers - 1].end : 0;
            while (result.answers < PROBE_QUESTIONS &&
                   find_cursor_report(got, from, reports[result.answers]))
                from = reports[result.answers++].end;
            continue;
        }
        if (!line.carrier()) break;
        // The time slept counts too, whatever the clock in use says.
        const int64_t left = std::min<int64_t>(deadline - now_ms(), timeout_ms - slept);
        if (left <= 0) break;
        // A line without a descriptor (a test's) is asked again shortly.
        pollfd p{line.poll_fd(), POLLIN, 0};
        if (p.fd >= 0) {
            if (poll(&p, 1, static_cast<int>(left)) == 0) break;
        } else {
            const int64_t nap = std::min<int64_t>(left, 10);
            poll(nullptr, 0, static_cast<int>(nap));
            slept += nap;
        }
    }
    const CursorReport& cleared = reports[0];
    const CursorReport& after_character = reports[1];
    const CursorReport& corner = reports[2];
    if (result.answers >= 1) result.clear_homes = cleared.row == 1 && cleared.column == 1;
    // From the home position: one column on is UTF-8, two is one byte per
    // glyph.
    if (result.answers >= 2 && after_character.row == 1 && after_character.column == 2)
        result.profile = TerminalProfile::UTF8;
    if (result.answers == PROBE_QUESTIONS && corner.row >= 1 && corner.row <= LARGEST_SIDE &&
        corner.column >= 1 && corner.column <= LARGEST_SIDE)
        result.size = ScreenSize{corner.column, corner.row};
    return result;
}

}  // namespace quill
