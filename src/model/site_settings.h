// The program's own section of the configuration file.
#pragma once

#include "model/fixed_text.h"

namespace quill {

enum UserDataSource : int { USER_DATA_NONE = 0, USER_DATA_W = 1, USER_DATA_G = 2 };

struct SiteSettings {
    UserDataSource user_data_source = USER_DATA_NONE;
    FixedText<79> user_file_path;     // G only: the user file without ".DAT"
    FixedText<79> member_table_name;  // upper case; ".dbf" and ".LOG" are added
    char id_requirement = 'E';        // B, D, S or E
    FixedText<40> payee_name;
};

}  // namespace quill
