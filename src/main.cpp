#include <algorithm>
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
    const auto named = [argc, argv]() {
        return std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
                            [argc, argv](const Command& c) {
                                return argc >= 2 && std::strcmp(argv[1], c.name) == 0;
                            });
    };
    // A wrapper passes its further arguments after the configuration file:
    // "start.sh 1 --check" checks, wherever --check stands.
    char** check = std::find_if(argv + 1, argv + argc,
                                [](const char* a) { return std::strcmp(a, "--check") == 0; });
    if (check != argv + argc && named() == std::end(COMMANDS))
        std::rotate(argv + 1, check, check + 1);
    if (const Command* command = named(); command != std::end(COMMANDS)) {
        const int status = command->run(argc, argv);
        quill::run_restore_hooks();
        return status;
    }
    const int status = quill::run_door(argc, argv);
    quill::run_flush_hooks();
    quill::run_restore_hooks();
    return quill::exit_status_byte(status);
}
