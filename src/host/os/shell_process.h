// The sysop's command shell on the host: which program, starting it on the
// sysop's terminal and waiting for it, and the working directory around it.
#pragma once

#include <string>

namespace quill {

// COMSPEC when it is set, else SHELL, else /bin/sh.
std::string command_processor(const std::string& comspec, const std::string& shell);

// Starts program (no arguments, found on PATH when it has no slash) with its
// standard input on in_fd and its output and errors on out_fd, in a process
// group of its own that has the terminal's foreground while it runs, and
// waits until it ends. Returns its exit status, or -1 when it could not be
// started; either way the terminal's foreground is the door's again.
int run_interactive_shell(const std::string& program, int in_fd, int out_fd);

// The working directory ("" when it cannot be read), and changing to one
// (false when that fails).
std::string current_directory();
bool change_directory(const std::string& path);

// Writes text to a terminal descriptor as it stands.
void write_terminal_bytes(int fd, const char* text);

}  // namespace quill
