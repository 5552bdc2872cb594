// Fixed-capacity, zero-terminated 8-bit text. Every text the door keeps lives
// in one of these: a value longer than the capacity is cut, never overflowed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quill {

// A borrowed view of a writable text buffer: the operations that edit texts in
// place (line input, field editor, centring) take one of these so that they
// always know how many characters the buffer can hold.
struct TextRef {
    char* data;
    std::size_t capacity;  // characters, not counting the terminating zero

    std::size_t size() const { return std::strlen(data); }
    const char* c_str() const { return data; }
    // Replace the contents, cut to the capacity.
    void assign(std::string_view text) const {
        std::size_t n = text.size() < capacity ? text.size() : capacity;
        if (n > 0) std::memmove(data, text.data(), n);
        data[n] = '\0';
    }
    // Cut to at most n characters (no effect when shorter).
    void truncate(std::size_t n) const {
        if (n < capacity && std::strlen(data) > n) data[n] = '\0';
    }
};

template <std::size_t N>
struct FixedText {
    static constexpr std::size_t capacity = N;
    char buf[N + 1] = {};

    FixedText() = default;
    FixedText(std::string_view text) { assign(text); }  // NOLINT: texts convert freely

    FixedText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    void assign(std::string_view text) { ref().assign(text); }
    void clear() { buf[0] = '\0'; }

    const char* c_str() const { return buf; }
    char* data() { return buf; }
    std::size_t size() const { return std::strlen(buf); }
    bool empty() const { return buf[0] == '\0'; }
    std::string_view view() const { return std::string_view(buf, size()); }

    char& operator[](std::size_t i) { return buf[i <= N ? i : N]; }
    char operator[](std::size_t i) const { return buf[i <= N ? i : N]; }

    TextRef ref() { return TextRef{buf, N}; }
    operator TextRef() { return ref(); }  // NOLINT: edit operations take any text

    bool operator==(std::string_view other) const { return view() == other; }
};

}  // namespace quill
