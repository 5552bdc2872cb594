#include "host/os/shell_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/os/whole_io.h"

namespace quill {

namespace {

// Gives the terminal's foreground to a process group; SIGTTOU is held off
// so that this works from a group that is not (or no longer) in front.
void give_foreground(int fd, pid_t group) {
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

[[noreturn]] void exec_shell(const std::string& program, int in_fd, int out_fd, bool foreground,
                             int report_fd) {
    setpgid(0, 0);
    if (foreground) give_foreground(in_fd, getpid());
    if (in_fd != 0) dup2(in_fd, 0);
    if (out_fd != 1) dup2(out_fd, 1);
    dup2(out_fd, 2);
    // The shell gets the terminal and nothing else of the door's: not the
    // caller's line, not the door's files.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != report_fd) close(fd);
    }
    const int defaults[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM};
    for (int sig : defaults)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    int why = errno;
    ssize_t ignored = write(report_fd, &why, sizeof why);
    (void)ignored;
    _exit(127);
}

}  // namespace

std::string command_processor(const std::string& comspec, const std::string& shell) {
    if (!comspec.empty()) return comspec;
    if (!shell.empty()) return shell;
    return "/bin/sh";
}

int run_interactive_shell(const std::string& program, int in_fd, int out_fd) {
    // The child reports a failed exec through this pipe; a successful exec
    // closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    bool foreground = isatty(in_fd) && tcgetpgrp(in_fd) == getpgrp();

    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) exec_shell(program, in_fd, out_fd, foreground, report[1]);

    close(report[1]);
    setpgid(pid, pid);
    if (foreground) give_foreground(in_fd, pid);
    int exec_errno = 0;
    ssize_t got;
    do {
        got = read(report[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (foreground) give_foreground(in_fd, getpgrp());
    if (got > 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// getcwd rather than std::filesystem: the latter drags the whole of the
// C++ locale machinery into the door, and with it pages every run dirties.
std::string current_directory() {
    std::string path(256, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE || path.size() >= (1u << 20)) return std::string();
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

bool change_directory(const std::string& path) {
    return !path.empty() && chdir(path.c_str()) == 0;
}

void write_terminal_bytes(int fd, const char* text) {
    write_all(fd, text, std::strlen(text));
}

}  // namespace quill
