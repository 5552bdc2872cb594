// What writing one of a draft's files came to: done, or which file and why
// not, in words for the sysop.
#pragma once

#include <cstring>
#include <string>

#include "host/os/dos_path.h"

namespace quill {

struct RecordOutcome {
    bool ok = true;
    std::string path;
    std::string reason;
};

// A failure on a path whose look-up stopped short is that directory's: the
// path below it is the door's upper-cased spelling, which never existed.
inline void name_where_look_up_stopped(std::string& path, std::string& reason) {
    const DosPathStop stop = dos_path_stop(path);
    if (stop.error == 0) return;
    path = stop.directory;
    reason = "cannot be looked in for " + stop.rest + ": " + std::strerror(stop.error);
}

}  // namespace quill
