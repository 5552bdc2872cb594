// The run directory, where each door that serves its console keeps its
// socket, named by its node and its BBS directory: QUILL_RUN_DIR, else $XDG_RUNTIME_DIR/quill, else
// /tmp/quill-<uid>. It is used only when it is a real directory (not a symlink) owned by the door's
// user, with no access for group or others.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quill {

// The run directory: QUILL_RUN_DIR when set, else XDG_RUNTIME_DIR's quill,
// else /tmp/quill-UID (the settings as the run read them).
std::string run_directory_path(const std::string& run_dir, const std::string& runtime_dir);

// True when nothing can be found at path: no door has served there yet.
bool run_directory_missing(const std::string& path);

// Creates the directory with mode 0700 when it is missing (its parent must
// exist), then checks it. "" when it may be used, else why not.
std::string prepare_run_directory(const std::string& path);

// The same checks without creating it, for the watcher: the owner must be
// this user, or anyone when this user is root. *owner gets the owner.
std::string check_run_directory(const std::string& path, uid_t* owner);

// A BBS directory as its doors name it in the run directory: resolved as the
// door opens its files (DOS spelling, case), then through symbolic links, so
// one directory named two ways is one BBS.
std::string resolved_bbs_directory(const std::string& bbs_directory);
// Eight hex digits of a hash of the resolved directory: two BBSes of one user
// never share node N's socket.
std::string bbs_key(const std::string& resolved_directory);

// Node n's files of the BBS with that key in dir, without the extension:
// dir/node<n>-<key> (".sock" the socket, ".lock" its lock).
std::string node_base_path(const std::string& dir, int node, const std::string& key);
std::string node_socket_path(const std::string& dir, int node, const std::string& key);

// A door's socket found in the run directory: node<N>-<key>.sock.
struct ServedNode {
    int node = 0;
    std::string key;   // of its BBS directory
    std::string base;  // the path without ".sock"
};
// The sockets in dir of the BBS with key (any when it is empty), by node
// and then key; names that are not a node's socket are passed over.
std::vector<ServedNode> served_nodes(const std::string& dir, const std::string& key);

}  // namespace quill
