#include "host/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace quill {

bool lock_file_for_reading(std::FILE* file) {
    if (file == nullptr) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    if (fcntl(fileno(file), F_SETLK, &lock) == 0) return true;
    return errno != EACCES && errno != EAGAIN;
}

}  // namespace quill
