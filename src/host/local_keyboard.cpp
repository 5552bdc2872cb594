/*
 * Reads and replaces the keyboard pointer in the host state, unchecked for null.
 */
#include "host/local_keyboard.h"

#include "host/host_state.h"

namespace quill {

LocalKeyboard* local_keyboard() {
    return host_state().keyboard;
}
void set_local_keyboard(LocalKeyboard* keyboard) {
    host_state().keyboard = keyboard;
}

}  // namespace quill
