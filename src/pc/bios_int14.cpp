/*
 * Passes interrupt 14h calls to the one installed handler; installing another replaces it, with no
 * chaining to the old.
 */
#include "pc/bios_int14.h"

#include "pc/pc_state.h"

namespace quill {

void call_int14(Int14Registers& regs) {
    if (Int14Handler* handler = int14_handler()) handler->call(regs);
}

void install_int14_handler(Int14Handler* handler) {
    pc_state().int14.installed = handler;
}

Int14Handler* int14_handler() {
    return pc_state().int14.installed;
}

}  // namespace quill
