/*
 * Picks one drop file for the run and turns it into the caller's record. A single DropFileReading
 * is passed through the whole search: candidates are tried in a fixed order, and the first one
 * taken ends the search even when it is then refused. Notes on files passed over stay in it beside
 * those of the file taken. The environment's settings go through the same number checks twice,
 * once to word a problem for the sysop and once to fill the search, where a wrong value becomes 0.
 */
#include "dropfile/drop_file_search.h"

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "model/door_session.h"

namespace quill {

namespace {

// True means the file was there and could be read, not that its content was accepted: a refusal
// shows only in out.refused, and the search must stop either way. False leaves kind, path and name
// as they were, with at most a note added.
bool read_bbsdev(const std::string& path, std::string_view shown_as, const DropFileSearch& search,
                 DropFileReading& out) {
    std::string text;
    if (!read_drop_text_noted(path, text, out.notes)) return false;
    out.kind = DropFileKind::bbsdev_drp;
    out.path = path;
    out.name = shown_as;
    const BbsDevContext context{search.now_unix_seconds, search.line_named};
    if (std::optional<BbsDevDrp> r = parse_bbsdev_drp(text, context, shown_as, out.notes))
        out.record = drop_file_record_of(*r);
    else
        out.refused = true;
    return true;
}

// A file found, with what it says of its caller; one whose name lines name nobody is refused
// instead: a draft without its caller is credited to nobody.
template <typename Record>
void found(DropFileReading& out, DropFileKind kind, std::string path, std::string_view name,
           const Record& record, int name_line, std::initializer_list<std::string_view> names) {
    out.kind = kind;
    out.path = std::move(path);
    out.name = name;
    const std::string why = nameless_caller(name_line, record.lines_read, names);
    if (why.empty()) {
        out.record = drop_file_record_of(record);
        return;
    }
    out.notes.add(name, name_line, "refused: " + why, DropNoteKind::refusal);
    out.refused = true;
}

// A number setting of the environment: true with *value 0 when unset.
bool number_setting(const std::string& text, int low, int high, int16_t* value) {
    *value = 0;
    if (text.empty()) return true;
    long long n = 0;
    // The range is checked before the cast to 16 bits, so low and high must themselves fit
    // int16_t. A refused text leaves *value at 0.
    if (!whole_number(text, n) || n < low || n > high) return false;
    *value = static_cast<int16_t>(n);
    return true;
}

}  // namespace

bool read_node_number(std::string_view text, int16_t& node) {
    // whole_number would also take a sign or blanks around the number, so only digits are let
    // through to it. Five characters are enough for 32767: 00012 reads as 12, while 000012 is
    // refused. On failure node keeps its old value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        text.size() > 5)
        return false;
    long long n = 0;
    if (!whole_number(text, n) || n < 1 || n > NODE_MAX) return false;
    node = static_cast<int16_t>(n);
    return true;
}

int minutes_line(DropFileKind kind) {
    // Without a default case, a compiler that warns about unhandled enum values points here when a
    // kind is added.
    switch (kind) {
        case DropFileKind::door_sys:
            return 19;
        case DropFileKind::door32_sys:
            return 9;
        case DropFileKind::bbsdev_drp:
            return 11;
        case DropFileKind::dorinfo:
            return 12;
        case DropFileKind::chain_txt:
            return 16;
        case DropFileKind::none:
            break;
    }
    return 0;
}

std::string drop_file_settings_problem(const RunSettings& settings) {
    int16_t value = 0;
    // read_node_number refuses empty text, so an unset node needs its own test; number_setting
    // accepts an unset value by itself.
    if (!settings.node.empty() && !read_node_number(settings.node, value))
        return "QUILL_NODE=" + settings.node + ": expected a node number from 1 to " +
               std::to_string(NODE_MAX);
    if (!number_setting(settings.minutes, 1, MINUTES_MAX, &value))
        return "QUILL_MINUTES=" + settings.minutes + ": expected the caller's minutes, from 1 to " +
               std::to_string(MINUTES_MAX);
    return "";
}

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

DropFileSearch drop_file_search_from_environment(const RunSettings& settings,
                                                 int64_t now_unix_seconds,
                                                 int16_t command_line_node) {
    DropFileSearch search;
    // The pointer is borrowed, so settings must outlive the search and this string must not change
    // meanwhile.
    if (!settings.bbsdev_drp.empty()) search.bbsdev_path = settings.bbsdev_drp.c_str();
    search.line_named = !settings.line.empty();
    search.now_unix_seconds = now_unix_seconds;
    search.node = command_line_node;
    // A node from the command line skips the setting altogether: with 3 given, QUILL_NODE is not
    // looked at.
    if (search.node == 0 && !read_node_number(settings.node, search.node)) search.node = 0;
    if (!number_setting(settings.minutes, 1, MINUTES_MAX, &search.minutes)) search.minutes = 0;
    return search;
}

DropFileReading read_drop_files(const DoorSession& config, const DropFileSearch& search) {
    DropFileReading out;
    const std::string_view dir = config.bbs_directory.view();

    // The BBS names this one for this run alone: it wins over whatever else
    // the directory holds. Named but missing is told, and the search goes on.
    if (search.bbsdev_path != nullptr) {
        if (read_bbsdev(search.bbsdev_path, search.bbsdev_path, search, out)) return out;
        out.notes.add(search.bbsdev_path, 0, "BBSDEV_DRP names a file that is not there",
                      DropNoteKind::named_absent);
    }
    if (std::optional<DoorSys> r = read_door_sys(dir, out.notes)) {
        // An absent caller name becomes empty text, which nameless_caller turns into a refusal.
        const std::string name = r->caller_name.value_or("");
        found(out, DropFileKind::door_sys, drop_file_path(dir, "DOOR.SYS"), "DOOR.SYS", *r, 10,
              {name});
        return out;
    }
    Door32Sys door32;
    if (read_door32_sys(dir, door32, out.notes)) {
        found(out, DropFileKind::door32_sys, drop_file_path(dir, "DOOR32.SYS"), "DOOR32.SYS",
              door32, 6, {door32.real_name, door32.alias});
        return out;
    }
    if (read_bbsdev(drop_file_path(dir, BBSDEV_FILE_NAME), BBSDEV_FILE_NAME, search, out))
        return out;

    std::string text;
    // The node's own file first: a BBS may leave the other nodes' beside it.
    std::vector<int> nodes;
    // Node 5 tries 5 and then 1; nodes 0 and 1 try only 1, so the same file is not opened twice.
    if (search.node > 1) nodes.push_back(search.node);
    nodes.push_back(1);
    for (const int node : nodes) {
        const std::string dorinfo_name = dorinfo_file_name(node);
        const std::string dorinfo = drop_file_path(dir, dorinfo_name);
        // text is used again for the chain file below, which works because read_drop_text clears
        // it before each read.
        if (!read_drop_text_noted(dorinfo, text, out.notes)) continue;
        const DorInfo r = parse_dorinfo(text, dorinfo_name, out.notes);
        found(out, DropFileKind::dorinfo, dorinfo, dorinfo_name, r, 7, {r.first_name, r.last_name});
        return out;
    }
    const std::string chain = drop_file_path(dir, CHAIN_FILE_NAME);
    if (read_drop_text_noted(chain, text, out.notes)) {
        const ChainTxt r = parse_chain_txt(text, out.notes);
        found(out, DropFileKind::chain_txt, chain, CHAIN_FILE_NAME, r, 2, {r.handle, r.real_name});
        return out;
    }
    // No candidate was taken: kind is still none and record is empty, but the notes may tell of
    // files that could not be read.
    return out;
}

}  // namespace quill
