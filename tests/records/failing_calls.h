// The host's system-call table with one call made to fail: the nth call
// through the table (counted from install) fails with EIO and is named,
// every other goes to the system. A failed close still closes, as Linux's
// does, so a test leaks no descriptor.
#pragma once

#include <cerrno>
#include <string>

#include "host/os/system_calls.h"

namespace quill::testing {

struct CallFault {
    int fail_at = 0;     // 1-based; 0: none fails
    int calls = 0;       // made through the table since install
    std::string failed;  // the call that was made to fail, "" when none was
    int err = EIO;

    bool hit(const char* call) {
        if (++calls != fail_at) return false;
        failed = call;
        return true;
    }
};

// The one fault the replaced table counts against (the table holds plain
// function pointers).
inline CallFault& call_fault() {
    static CallFault fault;
    return fault;
}

#define QUILL_FAULTY_CALL(calls, entry)                              \
    (calls).entry = [](auto... args) {                               \
        using Result = decltype(real_system_calls().entry(args...)); \
        if (call_fault().hit(#entry)) {                              \
            errno = call_fault().err;                                \
            return static_cast<Result>(-1);                          \
        }                                                            \
        return real_system_calls().entry(args...);                   \
    }

// Installs, for as long as it lives, a table whose nth call fails.
class FailingCalls {
public:
    explicit FailingCalls(int fail_at) {
        call_fault() = CallFault{};
        call_fault().fail_at = fail_at;
        SystemCalls calls = real_system_calls();
        QUILL_FAULTY_CALL(calls, open);
        QUILL_FAULTY_CALL(calls, mkostemp);
        QUILL_FAULTY_CALL(calls, pread);
        QUILL_FAULTY_CALL(calls, pwrite);
        QUILL_FAULTY_CALL(calls, write);
        QUILL_FAULTY_CALL(calls, fsync);
        QUILL_FAULTY_CALL(calls, fdatasync);
        QUILL_FAULTY_CALL(calls, ftruncate);
        QUILL_FAULTY_CALL(calls, fchmod);
        QUILL_FAULTY_CALL(calls, fstat);
        QUILL_FAULTY_CALL(calls, lstat);
        QUILL_FAULTY_CALL(calls, stat);
        QUILL_FAULTY_CALL(calls, access);
        QUILL_FAULTY_CALL(calls, readlinkat);
        QUILL_FAULTY_CALL(calls, renameat2);
        QUILL_FAULTY_CALL(calls, rename);
        QUILL_FAULTY_CALL(calls, linkat);
        QUILL_FAULTY_CALL(calls, link);
        QUILL_FAULTY_CALL(calls, unlink);
        QUILL_FAULTY_CALL(calls, fcntl_lock);
        QUILL_FAULTY_CALL(calls, fcntl_flags);
        calls.close = [](int fd) {
            const int closed = real_system_calls().close(fd);
            if (!call_fault().hit("close")) return closed;
            errno = call_fault().err;
            return -1;
        };
        set_system_calls(calls);
    }
    ~FailingCalls() { set_system_calls(real_system_calls()); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

    const CallFault& fault() const { return call_fault(); }
};

#undef QUILL_FAULTY_CALL

}  // namespace quill::testing
