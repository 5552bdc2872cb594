// The run directory, where each door that serves its console keeps its
// socket: QUILL_RUN_DIR, else $XDG_RUNTIME_DIR/quill, else /tmp/quill-<uid>.
// It is used only when it is a real directory (not a symlink) owned by the
// door's user, with no access for group or others.
#pragma once

#include <sys/types.h>
#include <string>

namespace quill {

std::string run_directory_path();

// Creates the directory with mode 0700 when it is missing (its parent must
// exist), then checks it. "" when it may be used, else why not.
std::string prepare_run_directory(const std::string& path);

// The same checks without creating it, for the watcher: the owner must be
// this user, or anyone when this user is root. *owner gets the owner.
std::string check_run_directory(const std::string& path, uid_t* owner);

// The socket of node n in dir.
std::string node_socket_path(const std::string& dir, int node);

}  // namespace quill
