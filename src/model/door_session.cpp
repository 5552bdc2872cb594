/*
 * Defines the global session record, which starts with DoorSession's default values.
 */
#include "model/door_session.h"

namespace quill {
DoorSession g_session;
}
