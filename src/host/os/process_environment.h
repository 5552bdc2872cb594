// The process's environment read into the run's settings: the one place the
// program asks for an environment variable.
#pragma once

#include "model/run_settings.h"

namespace quill {

// Each setting's variable asked once through lookup (the process's own
// environment unless a test gives another), which the record keeps for the
// configuration's %NAME%s.
RunSettings read_run_settings(EnvironmentLookup lookup);
RunSettings read_run_settings();

}  // namespace quill
