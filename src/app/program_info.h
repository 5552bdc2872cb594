// What `quill --help` and `quill --version` print. The help text is the one
// list of the door's switches, environment settings and exit statuses.
#pragma once

#include <optional>
#include <string>

namespace quill {

// "quill 1.1.0\n", from the project version the build was configured with.
std::string version_text();

// The short usage for standard output.
std::string help_text();

// The text to print (and exit 0 with) when the first argument is exactly
// --help, -h or --version; nothing otherwise, when it is a configuration file.
std::optional<std::string> information_request(int argc, char** argv);

}  // namespace quill
