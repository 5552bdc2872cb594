// Which record of the run in progress a layer below the door reaches. The
// door's run object owns each layer's part and binds it when the run begins;
// the layer's one accessor (os_state(), pc_state(), driver_state(), ...)
// reads the binding. The binding is not state of its own: a fresh run rebinds it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quill {

template <typename Part>
class RunBinding {
public:
    // unbound_use names the layer in the message of a use before any run.
    constexpr explicit RunBinding(const char* unbound_use) : unbound_use_(unbound_use) {}

    // Every way into the program begins a run first, so a use with none
    // bound is a fault of the program, not something input can cause.
    Part& get() const {
        if (part_ == nullptr) {
            std::fprintf(stderr, "quill: %s before a run began\n", unbound_use_);
            std::abort();
        }
        return *part_;
    }
    Part* bound() const { return part_; }
    void bind(Part* part) { part_ = part; }
    // Only when it is still this part: the next run binds before the last ends.
    void unbind(const Part* part) {
        if (part_ == part) part_ = nullptr;
    }

private:
    Part* part_ = nullptr;
    const char* unbound_use_;
};

}  // namespace quill
