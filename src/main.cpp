#include <cstring>

#include "app/check_setup.h"
#include "app/run_sequence.h"
#include "app/table_commands.h"
#include "app/watch_client.h"
#include "door/door_run.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"

namespace {

// The sysop's commands, each named by the first argument.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};
constexpr Command COMMANDS[] = {
    {"--watch", quill::run_watch_command},
    {"--check", quill::run_check_command},
    {"--verify", quill::run_verify_command},
    {"--export", quill::run_export_command},
};

}  // namespace

int main(int argc, char** argv) {
    // Every layer reaches its state through the run object, whichever way the
    // program goes; its holder outlives main for the hooks that run at exit.
    quill::begin_door_run();
    for (const Command& command : COMMANDS) {
        if (argc >= 2 && std::strcmp(argv[1], command.name) == 0) {
            const int status = command.run(argc, argv);
            quill::run_restore_hooks();
            return status;
        }
    }
    const int status = quill::run_door(argc, argv);
    quill::run_flush_hooks();
    quill::run_restore_hooks();
    return quill::exit_status_byte(status);
}
