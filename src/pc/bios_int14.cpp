#include "pc/bios_int14.h"

namespace quill {

namespace {
Int14Handler* installed = nullptr;
}

void call_int14(Int14Registers& regs) {
    if (installed != nullptr) installed->call(regs);
}

void install_int14_handler(Int14Handler* handler) {
    installed = handler;
}

Int14Handler* int14_handler() {
    return installed;
}

}  // namespace quill
