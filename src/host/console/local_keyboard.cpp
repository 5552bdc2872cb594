/*
 * Keeps the run's sysop keyboard as a bare pointer; the setter still owns it.
 */
#include "host/console/local_keyboard.h"

#include "host/console/console_state.h"

namespace quill {

LocalKeyboard* local_keyboard() {
    return console_state().keyboard;
}
void set_local_keyboard(LocalKeyboard* keyboard) {
    console_state().keyboard = keyboard;
}

}  // namespace quill
