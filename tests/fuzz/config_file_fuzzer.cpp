// The configuration file: lines 1 to 8 and the program's own section, as any
// bytes a sysop's editor (or a broken disk) may leave in it.
#include <cstdlib>

#include "app/config_file.h"
#include "door/door_run.h"
#include "fuzz_door.h"
#include "model/door_session.h"
#include "model/site_settings.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_door();
    std::string path = fuzz::scratch_file("QUILL.CFG", data, size);
    ConfigFile config;
    // The site section is read from the same config object, and only when reading the door lines
    // returned an empty result.
    if (read_door_config_lines(path.c_str(), door_run().settings, config, door_run().session)
            .empty()) {
        const SiteSettingsReading reading = read_site_settings(config);
        // The site is replaced whole or not at all: after any problem it keeps the values it had
        // before this reading.
        if (reading.problem == SiteSettingsProblem::none) door_run().site = reading.site;
        // Stopping for too few lines must leave a count of 0 to 7; a count of 8 aborts.
        if (reading.problem == SiteSettingsProblem::too_few_lines &&
            (reading.lines_taken < 0 || reading.lines_taken >= 8))
            std::abort();
    }
    // From here on the checks also run after a refused file, so a half-filled session must keep
    // these limits too.
    if (door_run().session.com_interface > IFACE_FOSSIL) std::abort();
    if (door_run().session.bbs_directory.size() > 99 || door_run().session.bbs_name.size() > 97)
        std::abort();
    if (door_run().site.member_table_name.size() > 79 || door_run().site.payee_name.size() > 40 ||
        door_run().site.user_file_path.size() > 79)
        std::abort();
    // Lower case fails here: 'b' aborts, 'B' passes.
    if (door_run().site.id_requirement != 'B' && door_run().site.id_requirement != 'D' &&
        door_run().site.id_requirement != 'S' && door_run().site.id_requirement != 'E')
        std::abort();
    return 0;
}
