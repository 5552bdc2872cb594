/*
 * Defines the global options, which start with every switch off.
 */
#include "model/run_options.h"

namespace quill {
RunOptions g_run_options;
}
