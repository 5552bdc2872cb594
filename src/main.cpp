#include <algorithm>
#include <cstring>

#include "app/check_setup.h"
#include "app/run_sequence.h"
#include "app/watch_client.h"
#include "door/door_run.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"

int main(int argc, char** argv) {
    // Every layer reaches its state through the run object, whichever way the
    // program goes; its holder outlives main for the hooks that run at exit.
    quill::begin_door_run();
    if (argc >= 2 && std::strcmp(argv[1], "--watch") == 0) {
        const int watched = quill::run_watch_command(argc, argv);
        quill::run_restore_hooks();
        return watched;
    }
    // A wrapper passes its further arguments after the configuration file:
    // "start.sh 1 --check" checks, wherever --check stands.
    char** check = std::find_if(argv + 1, argv + argc,
                                [](const char* a) { return std::strcmp(a, "--check") == 0; });
    if (check != argv + argc) std::rotate(argv + 1, check, check + 1);
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
        const int checked = quill::run_check_command(argc, argv);
        quill::run_restore_hooks();
        return checked;
    }
    const int status = quill::run_door(argc, argv);
    quill::run_flush_hooks();
    quill::run_restore_hooks();
    return quill::exit_status_byte(status);
}
