#include "app/run_sequence.h"
#include "host/idle.h"
#include "host/process_exit.h"

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = quill::run_door(argc, argv);
    } catch (const quill::DoorExit& exit) {
        status = exit.status;
    }
    quill::run_flush_hooks();
    quill::run_restore_hooks();
    return quill::exit_status_byte(status);
}
