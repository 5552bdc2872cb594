/*
 * Finds the drop file for a run and returns its kind, path, record and notes in one
 * DropFileReading. The candidates are tried in a fixed order, and the first that can be read ends
 * the search, even a BBSDEV.DRP that is then refused. Every attempt writes to the same notes, so
 * remarks on files passed over stay beside those on the chosen one.
 */
#include "dropfile/drop_file_search.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/door_session.h"

namespace quill {

namespace {

// True means the file was read, not that it was accepted. A refused one has its kind and path set
// too, but the record stays std::monostate, and the caller stops there instead of falling back to
// another file. On false only the notes may have changed.
bool read_bbsdev(const std::string& path, std::string_view shown_as, const DropFileSearch& search,
                 DropFileReading& out) {
    std::string text;
    if (!read_drop_text_noted(path, text, out.notes)) return false;
    out.kind = DropFileKind::bbsdev_drp;
    out.path = path;
    const BbsDevContext context{search.now_unix_seconds, search.line_named};
    if (std::optional<BbsDevDrp> r = parse_bbsdev_drp(text, context, shown_as, out.notes))
        out.record = std::move(*r);
    else
        out.refused = true;
    return true;
}

}  // namespace

const char* drop_file_kind_name(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::door_sys:
            return "DOOR.SYS";
        case DropFileKind::door32_sys:
            return "DOOR32.SYS";
        case DropFileKind::bbsdev_drp:
            return BBSDEV_FILE_NAME;
        case DropFileKind::dorinfo:
            return "DORINFOx.DEF";
        case DropFileKind::chain_txt:
            return CHAIN_FILE_NAME;
        case DropFileKind::none:
            break;
    }
    return "none";
}

DropFileSearch drop_file_search_from_environment(int64_t now_unix_seconds) {
    DropFileSearch search;
    const char* bbsdev = std::getenv("BBSDEV_DRP");
    // An empty variable counts as unset. The pointer is kept without copying the text, so the
    // environment must not change until the search is done.
    if (bbsdev != nullptr && bbsdev[0] != '\0') search.bbsdev_path = bbsdev;
    const char* line = std::getenv("QUILL_LINE");
    search.line_named = line != nullptr && line[0] != '\0';
    search.now_unix_seconds = now_unix_seconds;
    return search;
}

DropFileReading read_drop_files(const DoorSession& config, const DropFileSearch& search) {
    DropFileReading out;
    const std::string_view dir = config.bbs_directory.view();

    // The BBS names this one for this run alone: it wins over whatever else
    // the directory holds. Named but missing is told, and the search goes on.
    if (search.bbsdev_path != nullptr) {
        if (read_bbsdev(search.bbsdev_path, search.bbsdev_path, search, out)) return out;
        out.notes.add(search.bbsdev_path, 0, "BBSDEV_DRP names a file that is not there");
    }
    if (std::optional<DoorSys> r = read_door_sys(dir, out.notes)) {
        out.kind = DropFileKind::door_sys;
        // read_door_sys does not hand back the path it opened, so it is built again from the same
        // parts.
        out.path = drop_file_path(dir, "DOOR.SYS");
        out.record = std::move(*r);
        return out;
    }
    Door32Sys door32;
    if (read_door32_sys(dir, door32, out.notes)) {
        out.kind = DropFileKind::door32_sys;
        out.path = drop_file_path(dir, "DOOR32.SYS");
        out.record = std::move(door32);
        return out;
    }
    if (read_bbsdev(drop_file_path(dir, BBSDEV_FILE_NAME), BBSDEV_FILE_NAME, search, out))
        return out;

    std::string text;
    // Node 3 looks for DORINFO3.DEF, node 12 for DORINFO1.DEF; the bare name also labels the
    // notes.
    const std::string dorinfo_name = dorinfo_file_name(config.node);
    const std::string dorinfo = drop_file_path(dir, dorinfo_name);
    if (read_drop_text_noted(dorinfo, text, out.notes)) {
        out.kind = DropFileKind::dorinfo;
        out.path = dorinfo;
        out.record = parse_dorinfo(text, dorinfo_name, out.notes);
        return out;
    }
    const std::string chain = drop_file_path(dir, CHAIN_FILE_NAME);
    if (read_drop_text_noted(chain, text, out.notes)) {
        out.kind = DropFileKind::chain_txt;
        out.path = chain;
        out.record = parse_chain_txt(text, out.notes);
        return out;
    }
    // Nothing could be read: kind is none and refused is false, which tells this from a refused
    // file.
    return out;
}

}  // namespace quill
