#include "host/idle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quill {

namespace {

// Never destroyed: device models and hooks may still use these from static
// destructors at exit.
std::vector<int>& idle_fds() {
    static auto* fds = new std::vector<int>();
    return *fds;
}

std::vector<WaitSource*>& wait_sources() {
    static auto* sources = new std::vector<WaitSource*>();
    return *sources;
}

std::vector<void (*)()>& flush_hooks() {
    static auto* hooks = new std::vector<void (*)()>();
    return *hooks;
}

std::vector<void (*)()>& wake_hooks() {
    static auto* hooks = new std::vector<void (*)()>();
    return *hooks;
}

void add_hook(std::vector<void (*)()>& hooks, void (*hook)()) {
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// The self-pipe that signal handlers write to: a signal that arrives just
// before poll() still ends it.
int wake_read = -1;
volatile int wake_write = -1;

void drain_wake_pipe() {
    char buf[64];
    while (read(wake_read, buf, sizeof buf) > 0) {
    }
}

int shorter(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// One poll() on the wake pipe, the plain descriptors and every source that
// wants something now.
struct PollBackend : IdleBackend {
    void wait(int max_ms) override {
        std::vector<pollfd> fds;
        std::vector<WaitSource*> asked;  // the source of each entry past the plain ones
        if (wake_read >= 0) fds.push_back(pollfd{wake_read, POLLIN, 0});
        for (int fd : idle_fds())
            fds.push_back(pollfd{fd, POLLIN, 0});
        const std::size_t first_source = fds.size();
        int timeout = max_ms;
        for (WaitSource* s : wait_sources()) {
            timeout = shorter(timeout, s->longest_wait_ms());
            const int fd = s->wait_fd();
            const short events = s->wait_events();
            if (fd < 0 || events == 0) continue;
            fds.push_back(pollfd{fd, events, 0});
            asked.push_back(s);
        }
        if (poll(fds.data(), fds.size(), timeout < 0 ? -1 : timeout) <= 0) return;
        for (std::size_t i = 0; i < first_source; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == wake_read) {
                drain_wake_pipe();
            } else if (fds[i].revents & POLLNVAL) {
                // A descriptor closed under the wait would end every poll at once.
                remove_idle_fd(fds[i].fd);
            }
        }
        for (std::size_t i = first_source; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            WaitSource* s = asked[i - first_source];
            // An earlier ready() may have removed this source.
            auto& live = wait_sources();
            if (std::find(live.begin(), live.end(), s) != live.end()) s->ready(fds[i].revents);
        }
    }
    void sleep(int ms) override { poll(nullptr, 0, std::max(0, ms)); }
};

PollBackend poll_backend;
IdleBackend* backend = &poll_backend;

unsigned wait_count = 0;
bool skip_sleep = false;

void after_wait() {
    ++wait_count;
    // By index: a hook may add another.
    auto& hooks = wake_hooks();
    for (std::size_t i = 0; i < hooks.size(); ++i)
        hooks[i]();
}

}  // namespace

void set_idle_backend(IdleBackend* b) {
    backend = b != nullptr ? b : &poll_backend;
}

void add_wait_source(WaitSource* source) {
    auto& list = wait_sources();
    if (source != nullptr && std::find(list.begin(), list.end(), source) == list.end())
        list.push_back(source);
}

void remove_wait_source(WaitSource* source) {
    auto& list = wait_sources();
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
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
    add_hook(flush_hooks(), hook);
}

void run_flush_hooks() {
    for (auto hook : flush_hooks())
        hook();
}

void skip_next_sleep() {
    skip_sleep = true;
}

void add_wake_hook(void (*hook)()) {
    add_hook(wake_hooks(), hook);
}

void open_signal_wake() {
    if (wake_read >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wake_read = fds[0];
    wake_write = fds[1];
}

void wake_from_signal() {
    const int saved = errno;
    const int fd = wake_write;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

unsigned idle_wait_count() {
    return wait_count;
}

void idle_wait(int max_ms) {
    // Only what this wait's own flush took counts.
    skip_sleep = false;
    run_flush_hooks();
    backend->wait(skip_sleep ? 0 : max_ms);
    after_wait();
}

void idle_sleep(int ms) {
    run_flush_hooks();
    backend->sleep(ms);
    after_wait();
}

}  // namespace quill
