#define QUILL_CURSES_LIBRARY_CPP
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "host/console/curses_library.h"

#include <dlfcn.h>

#include <string>

#include "host/console/console_stream.h"

namespace quill {

namespace {

// The soname the door was built against: the same ABI, whatever Debian's
// updates have put behind it.
constexpr const char* SONAME = "libncursesw.so.6";

struct Loaded {
    CursesLibrary library;
    bool complete = false;
};

Loaded load() {
    Loaded loaded;
    void* handle = dlopen(SONAME, RTLD_NOW | RTLD_LOCAL);
    std::string missing;
    if (handle == nullptr) {
        const char* why = dlerror();
        missing = why != nullptr ? why : SONAME;
    }
    CursesLibrary& l = loaded.library;
    // tigetstr and friends live in libtinfo, which libncursesw needs: dlsym
    // on its handle looks through both.
    auto find = [&](const char* name) -> void* {
        if (handle == nullptr) return nullptr;
        void* p = dlsym(handle, name);
        if (p == nullptr && missing.empty())
            missing = std::string(name) + " not found in " + SONAME;
        return p;
    };
#define QUILL_CURSES_FIND_CALL(name) l.name = reinterpret_cast<decltype(l.name)>(find(#name));
    QUILL_CURSES_CALLS(QUILL_CURSES_FIND_CALL)
#undef QUILL_CURSES_FIND_CALL
#define QUILL_CURSES_FIND_DATA(name, type) l.name = static_cast<type*>(find(#name));
    QUILL_CURSES_DATA(QUILL_CURSES_FIND_DATA)
#undef QUILL_CURSES_FIND_DATA
    loaded.complete = missing.empty();
    if (!loaded.complete)
        sysop_note("QUILL: the sysop's terminal cannot be drawn: %s\n", missing.c_str());
    return loaded;
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

}  // namespace

bool curses_loaded() {
    return loaded().complete;
}

const CursesLibrary& curses_library() {
    return loaded().library;
}

}  // namespace quill
