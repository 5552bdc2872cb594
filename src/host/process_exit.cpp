#include "host/process_exit.h"

#include "host/idle.h"

#include <vector>

namespace quill {

namespace {

std::vector<void (*)()>& restore_hooks() {
    // Never destroyed: device models and hooks may still use it from static
    // destructors at exit.
    static auto* hooks = new std::vector<void (*)()>();
    return *hooks;
}

}  // namespace

void add_restore_hook(void (*hook)()) {
    restore_hooks().push_back(hook);
}

void run_restore_hooks() {
    // Each hook runs once, newest first; a hook that ends the process again
    // finds the list already shortened.
    auto& hooks = restore_hooks();
    while (!hooks.empty()) {
        auto hook = hooks.back();
        hooks.pop_back();
        hook();
    }
}

void end_process(int status) {
    // Whatever is still queued for the caller or the sysop goes out first.
    run_flush_hooks();
    run_restore_hooks();
    throw DoorExit{status};
}

}  // namespace quill
