// The door opening: the drop file (dropfile/drop_file_search.h) or the local
// defaults, the console, the port and the status line.
#pragma once

namespace quill {

struct DropFileNotes;

void open_door();
// DOOR.SYS alone into the session: 0 read, 1 the file cannot be opened; what
// is wrong goes to the sysop (or is kept in notes).
int read_drop_file();
int read_drop_file(DropFileNotes& notes);
void load_local_defaults();
// Opens the caller's port. A port that will not open prints "Cannot Open
// Communications Port!\r\n" on the sysop's console stream and leaves the door
// with status 1.
void open_door_port();

}  // namespace quill
