#include "host/os/process_exit.h"

#include "host/os/idle.h"
#include "host/os/os_state.h"

#include <vector>

namespace quill {

void add_restore_hook(void (*hook)()) {
    os_state().restore_hooks.push_back(hook);
}

void run_restore_hooks() {
    // Each hook runs once, newest first; a hook that ends the process again
    // finds the list already shortened.
    auto& hooks = os_state().restore_hooks;
    while (!hooks.empty()) {
        auto hook = hooks.back();
        hooks.pop_back();
        hook();
    }
}

void close_process() {
    // Whatever is still queued for the caller or the sysop goes out first.
    run_flush_hooks();
    run_restore_hooks();
}

}  // namespace quill
