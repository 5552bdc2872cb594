#include "host/os/fatal_signals.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace quill {

namespace {

constexpr int FATAL_SIGNALS[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int ACTIONS_MAX = 4;

// Signal-shared: the process's handlers and what they do. The actions are
// plain atomics, written before the handlers go in; the handler re-raises
// with the saved dispositions, which stay paired with the installed marks
// (a run of its own must not save this file's handler as the one to go back
// to).
namespace signal_shared {
std::atomic<void (*)()> actions[ACTIONS_MAX];
struct sigaction saved[std::size(FATAL_SIGNALS)];
bool installed[std::size(FATAL_SIGNALS)] = {};
}  // namespace signal_shared

using signal_shared::actions;
using signal_shared::installed;
using signal_shared::saved;

extern "C" void on_fatal_signal(int sig) {
    for (auto& a : actions) {
        void (*action)() = a.load();
        if (action != nullptr) action();
    }
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
        if (FATAL_SIGNALS[i] == sig) sigaction(sig, &saved[i], nullptr);
    raise(sig);
}

bool any_action() {
    for (auto& a : actions)
        if (a.load() != nullptr) return true;
    return false;
}

void install() {
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        if (installed[i]) continue;
        struct sigaction act {};
        act.sa_handler = on_fatal_signal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND;
        sigaction(FATAL_SIGNALS[i], &act, &saved[i]);
        if (saved[i].sa_handler != SIG_DFL) {
            sigaction(FATAL_SIGNALS[i], &saved[i], nullptr);
            continue;
        }
        installed[i] = true;
    }
}

void uninstall() {
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        if (!installed[i]) continue;
        struct sigaction now {};
        sigaction(FATAL_SIGNALS[i], nullptr, &now);
        if (now.sa_handler == on_fatal_signal) sigaction(FATAL_SIGNALS[i], &saved[i], nullptr);
        installed[i] = false;
    }
}

}  // namespace

void add_fatal_signal_action(void (*action)()) {
    for (auto& a : actions)
        if (a.load() == action) return;
    for (auto& a : actions) {
        void (*empty)() = nullptr;
        if (a.compare_exchange_strong(empty, action)) break;
    }
    install();
}

void remove_fatal_signal_action(void (*action)()) {
    for (auto& a : actions) {
        void (*mine)() = action;
        a.compare_exchange_strong(mine, nullptr);
    }
    if (!any_action()) uninstall();
}

}  // namespace quill
