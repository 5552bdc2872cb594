// What a caller's client may send on a telnet line with the UTF-8 profile:
// the telnet filter and the UTF-8 decoder, fed in pieces of any size.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_door.h"
#include "host/line/telnet_line.h"
#include "host/line/terminal_profile.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the reads end.
    const std::size_t step = 1 + data[0] % 64;
    TelnetFilter telnet;
    std::string caller_data;
    for (std::size_t at = 1; at < size; at += step)
        telnet.receive(data + at, std::min(step, size - at), caller_data);

    Utf8Decoder whole;
    Utf8Decoder pieces;
    std::string a;
    std::string b;
    const auto* bytes = reinterpret_cast<const uint8_t*>(caller_data.data());
    whole.decode(bytes, caller_data.size(), a);
    for (std::size_t at = 0; at < caller_data.size(); at += step)
        pieces.decode(bytes + at, std::min(step, caller_data.size() - at), b);
    // Where the reads end must not change what the door gets.
    if (a != b) std::abort();

    std::string sent;
    telnet.send(data, size, sent);
    std::size_t iac = 0;
    for (std::size_t i = 0; i < size; ++i)
        iac += data[i] == 0xFF;
    if (sent.size() != size + iac) std::abort();
    return 0;
}
