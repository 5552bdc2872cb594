/*
 * Settles which directory holds the doors' sockets, vets it, and builds and parses the names
 * inside it. A BBS directory passes through resolved_bbs_directory and bbs_key, and the key with a
 * node number makes the base path. served_nodes takes those names apart again, so a change to the
 * name format must be made in both places. Nothing is kept between calls.
 */
#include "host/os/run_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/dos_path.h"
#include "host/os/file_probe.h"

namespace quill {

namespace {

// The first failed test gives the reason, and *owner is written only when all of them pass.
std::string check(const std::string& path, uid_t allowed, bool root_may_use_any, uid_t* owner) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and the symlink test below could never
    // match.
    if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
    if (st.st_uid != allowed && !(root_may_use_any && allowed == 0))
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    // Mode 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
    if ((st.st_mode & 077) != 0) return path + " is open to group or others (it must be mode 0700)";
    if (owner != nullptr) *owner = st.st_uid;
    return std::string();
}

}  // namespace

std::string run_directory_path(const std::string& run_dir, const std::string& runtime_dir) {
    if (!run_dir.empty()) return run_dir;
    if (!runtime_dir.empty()) return runtime_dir + "/quill";
    return "/tmp/quill-" + std::to_string(geteuid());
}

bool run_directory_missing(const std::string& path) {
    return access(path.c_str(), F_OK) != 0;
}

std::string prepare_run_directory(const std::string& path) {
    if (path.empty()) return "no run directory";
    // An existing entry is no error here, since check() then judges whatever is there.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + path + ": " + std::strerror(errno);
    return check(path, geteuid(), false, nullptr);
}

std::string check_run_directory(const std::string& path, uid_t* owner) {
    return check(path, geteuid(), true, owner);
}

std::string resolved_bbs_directory(const std::string& bbs_directory) {
    std::string path = real_path_of(resolve_dos_path(bbs_directory));
    // A path that could not be resolved may keep its trailing slash, which would give the same
    // directory another key. The size test keeps "/" itself.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string bbs_key(const std::string& resolved_directory) {
    // FNV-1a: short, stable across builds and machines.
    uint32_t hash = 2166136261U;
    // Unsigned, so bytes above 127 hash alike whether plain char is signed or not.
    for (unsigned char c : resolved_directory) {
        hash ^= c;
        hash *= 16777619U;
    }
    // Zero padding fixes the key at eight digits, the length served_nodes counts on.
    char key[9];
    std::snprintf(key, sizeof key, "%08x", static_cast<unsigned>(hash));
    return key;
}

std::string node_base_path(const std::string& dir, int node, const std::string& key) {
    return dir + "/node" + std::to_string(node) + "-" + key;
}

std::string node_socket_path(const std::string& dir, int node, const std::string& key) {
    return node_base_path(dir, node, key) + ".sock";
}

std::vector<ServedNode> served_nodes(const std::string& dir, const std::string& key) {
    std::vector<ServedNode> nodes;
    for (const std::string& name : directory_names(dir)) {
        const std::size_t dash = name.find('-');
        // After the dash's index come the dash, eight key digits and five characters of ".sock",
        // 14 in all: "node12-0a1b2c3d.sock" has its dash at 6 and 20 characters. Testing the size
        // first keeps size() - 5 from wrapping on short names.
        if (name.compare(0, 4, "node") != 0 || dash == std::string::npos ||
            name.size() != dash + 14 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string digits = name.substr(4, dash - 4);
        const std::string named_key = name.substr(dash + 1, 8);
        // Five digits at most keep atoi within int.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            named_key.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        if (!key.empty() && named_key != key) continue;
        const int node = std::atoi(digits.c_str());
        nodes.push_back({node, named_key, node_base_path(dir, node, named_key)});
    }
    // Compared as numbers, so node 2 comes before node 10.
    std::sort(nodes.begin(), nodes.end(), [](const ServedNode& a, const ServedNode& b) {
        return a.node != b.node ? a.node < b.node : a.key < b.key;
    });
    return nodes;
}

}  // namespace quill
