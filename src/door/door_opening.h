// The drop file, the local-mode defaults and the door opening.
#pragma once

namespace quill {

struct DoorSession;
struct DropFileNotes;

void open_door();
int read_drop_file();  // 0 read, 1 the file cannot be opened; what is wrong goes to the sysop
int read_drop_file(DropFileNotes& notes);  // the same, what is wrong kept in notes
void load_local_defaults();
// Opens the caller's port. A port that will not open prints "Cannot Open
// Communications Port!\r\n" on the sysop's console stream and leaves the door
// with status 1.
void open_door_port();
void load_local_defaults_into(DoorSession& session);
// caller_name's first two words into first_name and last_name.
void split_caller_name(DoorSession& session);

}  // namespace quill
