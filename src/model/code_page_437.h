// The PC's character set (code page 437) as Unicode, for showing the cell
// screen on a terminal and for taking typed characters back to PC bytes.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

// The glyph a PC screen shows for byte b (0x00 shows as a blank, the control
// range as the PC's symbols: faces, suits, arrows).
char32_t cp437_glyph(uint8_t b);
// The PC byte for a typed Unicode character: ASCII as it is, other
// characters by the table; -1 when the PC has no such character.
int cp437_from_unicode(char32_t c);
// Appends c to out in UTF-8.
void append_utf8(char32_t c, std::string& out);
// PC text (a caller's name, a path from a BBS's file) in its glyphs as UTF-8
// for the sysop's terminal: no byte of it can reach that terminal as a control.
std::string shown_pc_text(const std::string& pc_text);

}  // namespace quill
