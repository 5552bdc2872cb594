// The configuration reader: lines 1 to 8 and the program's own section.
#include <cstring>

#include "core/config_file.h"
#include "fuzz_machine.h"
#include "platform/console_stream.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_local_door();
    std::string path = fuzz::temp_dir() + "/QUILL.CFG";
    fuzz::write_file(path, data, size);
    choose_console_stream(true);  // the messages go to stdout, which the runs close
    fuzz::run_guarded([&] {
        DosTextReader& file = read_door_config_lines(path.c_str());
        read_site_settings(file);
    });
    // Whatever was read must fit its field.
    if (g_session.bbs_directory.size() > 99 || g_session.bbs_name.size() > 97 ||
        g_site.member_table_name.size() > 79 || g_site.payee_name.size() > 40 ||
        g_site.user_file_path.size() > 79)
        __builtin_trap();
    return 0;
}
