// The drop file, the local-mode defaults and the door opening.
#pragma once

namespace quill {

void open_door();
int read_drop_file();  // 0 read, 1 the file cannot be opened
void load_local_defaults();
// Opens the caller's port. A port that will not open prints "Cannot Open
// Communications Port!\r\n" on the sysop's console stream and leaves the door
// with status 1.
void open_door_port();

}  // namespace quill
