#include "host/local_keyboard.h"

namespace quill {

namespace {
LocalKeyboard* current = nullptr;
}

LocalKeyboard* local_keyboard() {
    return current;
}
void set_local_keyboard(LocalKeyboard* keyboard) {
    current = keyboard;
}

}  // namespace quill
