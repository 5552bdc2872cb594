// The peer of the door's start-to-first-byte figure (bench/quill_bench.py): a
// C++ program as the toolchain makes one by default, writing as many bytes as
// the door's first write in one write and then waiting for its line to close.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    const std::string bytes(count > 0 ? static_cast<std::size_t>(count) : 1u, 'x');
    if (write(1, bytes.data(), bytes.size()) < 0) return 1;
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
