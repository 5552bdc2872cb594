// The drop file, the local-mode defaults and the door opening.
#pragma once

namespace quill {

void open_door();
int read_drop_file();  // 0 read, 1 the file cannot be opened
void load_local_defaults();

}  // namespace quill
