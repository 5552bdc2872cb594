// ncurses, loaded when a sysop's terminal is first drawn rather than at every
// start: most runs have no console, and the library's relocated pages were a
// tenth of an idle door's memory (docs/ARCHITECTURE.md, "What an idle door
// costs"). Only the sysop terminal's files include this (through
// sysop_terminal_record.h): each name below then calls through the loaded
// library.
#pragma once

#include <curses.h>

// clang-format off
#define QUILL_CURSES_CALLS(X)                                                                    \
    X(assume_default_colors) X(beep) X(clearok) X(curs_set) X(define_key) X(delscreen) X(delwin) \
    X(doupdate) X(endwin) X(has_colors) X(init_pair) X(key_defined) X(keypad) X(leaveok)         \
    X(newpad) X(newterm) X(nodelay) X(noecho) X(nonl) X(notimeout) X(raw) X(resize_term)         \
    X(scrollok) X(set_escdelay) X(set_term) X(setcchar) X(start_color) X(tigetstr) X(tiparm)     \
    X(typeahead) X(wadd_wch) X(werase) X(wget_wch) X(wmove) X(wnoutrefresh)
#define QUILL_CURSES_DATA(X)                                                                     \
    X(COLORS, int) X(COLOR_PAIRS, int) X(COLS, int) X(LINES, int) X(curscr, WINDOW*)             \
    X(stdscr, WINDOW*)
// clang-format on

namespace quill {

struct CursesLibrary {
#define QUILL_CURSES_CALL_FIELD(name) decltype(&::name) name = nullptr;
    QUILL_CURSES_CALLS(QUILL_CURSES_CALL_FIELD)
#undef QUILL_CURSES_CALL_FIELD
#define QUILL_CURSES_DATA_FIELD(name, type) type* name = nullptr;
    QUILL_CURSES_DATA(QUILL_CURSES_DATA_FIELD)
#undef QUILL_CURSES_DATA_FIELD
};

// Loads the library on the first call; false (and a note for the sysop, once)
// when it or one of its names is missing. Until then nothing below may be used.
bool curses_loaded();
// The loaded library's calls and variables.
const CursesLibrary& curses_library();

}  // namespace quill

#ifndef QUILL_CURSES_LIBRARY_CPP
#define assume_default_colors ::quill::curses_library().assume_default_colors
#define beep ::quill::curses_library().beep
#define clearok ::quill::curses_library().clearok
#define curs_set ::quill::curses_library().curs_set
#define define_key ::quill::curses_library().define_key
#define delscreen ::quill::curses_library().delscreen
#define delwin ::quill::curses_library().delwin
#define doupdate ::quill::curses_library().doupdate
#define endwin ::quill::curses_library().endwin
#define has_colors ::quill::curses_library().has_colors
#define init_pair ::quill::curses_library().init_pair
#define key_defined ::quill::curses_library().key_defined
#define keypad ::quill::curses_library().keypad
#define leaveok ::quill::curses_library().leaveok
#define newpad ::quill::curses_library().newpad
#define newterm ::quill::curses_library().newterm
#define nodelay ::quill::curses_library().nodelay
#define noecho ::quill::curses_library().noecho
#define nonl ::quill::curses_library().nonl
#define notimeout ::quill::curses_library().notimeout
#define raw ::quill::curses_library().raw
#define resize_term ::quill::curses_library().resize_term
#define scrollok ::quill::curses_library().scrollok
#define set_escdelay ::quill::curses_library().set_escdelay
#define set_term ::quill::curses_library().set_term
#define setcchar ::quill::curses_library().setcchar
#define start_color ::quill::curses_library().start_color
#define tigetstr ::quill::curses_library().tigetstr
#define tiparm ::quill::curses_library().tiparm
#define typeahead ::quill::curses_library().typeahead
#define wadd_wch ::quill::curses_library().wadd_wch
#define werase ::quill::curses_library().werase
#define wget_wch ::quill::curses_library().wget_wch
#define wmove ::quill::curses_library().wmove
#define wnoutrefresh ::quill::curses_library().wnoutrefresh
#define COLORS (*::quill::curses_library().COLORS)
#define COLOR_PAIRS (*::quill::curses_library().COLOR_PAIRS)
#define COLS (*::quill::curses_library().COLS)
#define LINES (*::quill::curses_library().LINES)
#define curscr (*::quill::curses_library().curscr)
#define stdscr (*::quill::curses_library().stdscr)
#endif
