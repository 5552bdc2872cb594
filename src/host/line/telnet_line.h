// Telnet (RFC 854/855) on the caller's line, for a line that a BBS hands over
// with the client's telnet stream on it. The door takes no part in the
// protocol: it neither answers nor asks, since the BBS has negotiated the
// session and a refusal from the door could undo what the BBS agreed. It only
// listens: a window size the client reports (NAWS, RFC 1073) is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/line/layered_line.h"

struct telnet_t;

namespace quill {

// The protocol on a byte stream: commands out of what the caller sends, IAC
// doubled in what the door sends.
class TelnetFilter {
public:
    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // The caller's bytes in (any split), the data bytes appended to out: every
    // command and subnegotiation removed, IAC IAC as 0xFF, CR LF and CR NUL as
    // one CR.
    void receive(const uint8_t* data, std::size_t n, std::string& out);
    // The door's bytes, with every 0xFF doubled, appended to out.
    void send(const uint8_t* data, std::size_t n, std::string& out);
    // The last window size the client reported; 0 for what it did not know.
    ScreenSize window_size() const { return window_; }

private:
    struct Events;
    void data(const char* bytes, std::size_t n);
    void window(const char* bytes, std::size_t n);

    telnet_t* telnet_ = nullptr;
    std::string* sink_ = nullptr;
    bool after_cr_ = false;
    bool skipping_ = false;              // inside a subnegotiation too long for the parser
    bool after_subnegotiation_ = false;  // the parser's last event delivered one
    ScreenSize window_;
};

class TelnetLine : public LayeredLine {
public:
    explicit TelnetLine(std::unique_ptr<HostLine> inner) : LayeredLine(std::move(inner)) {}

    std::size_t read(uint8_t* buf, std::size_t max) override;
    void write(const uint8_t* data, std::size_t n) override;
    // The client's window size once it has reported one, else the line's below.
    ScreenSize screen_size() override;

private:
    TelnetFilter filter_;
    std::string out_;
};

}  // namespace quill
