#include "host/idle.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "pc/pc_bus.h"

namespace quill {

namespace {

std::vector<int>& idle_fds() {
    // Never destroyed: device models and hooks may still use it from static
    // destructors at exit.
    static auto* fds = new std::vector<int>();
    return *fds;
}

std::vector<void (*)()>& flush_hooks() {
    // Never destroyed: device models and hooks may still use it from static
    // destructors at exit.
    static auto* hooks = new std::vector<void (*)()>();
    return *hooks;
}

// Sleeps in poll() on the registered descriptors: input wakes it early, and
// with nothing registered it is a plain bounded sleep.
struct PollBackend : IdleBackend {
    void wait(int max_ms) override {
        std::vector<pollfd> fds;
        for (int fd : idle_fds())
            fds.push_back(pollfd{fd, POLLIN, 0});
        poll(fds.data(), fds.size(), std::max(0, max_ms));
    }
    void sleep(int ms) override { poll(nullptr, 0, std::max(0, ms)); }
};

PollBackend poll_backend;
IdleBackend* backend = &poll_backend;

}  // namespace

void set_idle_backend(IdleBackend* b) {
    backend = b != nullptr ? b : &poll_backend;
}

void add_idle_fd(int fd) {
    auto& fds = idle_fds();
    if (fd >= 0 && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void remove_idle_fd(int fd) {
    auto& fds = idle_fds();
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

void add_flush_hook(void (*hook)()) {
    auto& hooks = flush_hooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void run_flush_hooks() {
    for (auto hook : flush_hooks())
        hook();
}

unsigned wait_count = 0;

unsigned idle_wait_count() {
    return wait_count;
}

void idle_wait(int max_ms) {
    run_flush_hooks();
    backend->wait(max_ms);
    ++wait_count;
    // Whatever woke the wait reaches the device models (and their interrupt
    // handlers) now, whoever waited.
    service_devices();
}

void idle_sleep(int ms) {
    run_flush_hooks();
    backend->sleep(ms);
    ++wait_count;
    service_devices();
}

}  // namespace quill
