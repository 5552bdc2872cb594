#include "host/line/telnet_line.h"

#include <libtelnet.h>

#include <algorithm>
#include <new>

namespace quill {

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char NUL = 0x00;

// No options: in proxy mode the parser reports negotiations and sends nothing.
const telnet_telopt_t NO_OPTIONS[] = {{-1, 0, 0}};

}  // namespace

struct TelnetFilter::Events {
    static void handle(telnet_t* /*telnet*/, telnet_event_t* ev, void* user) {
        auto* self = static_cast<TelnetFilter*>(user);
        const bool after_subnegotiation = self->after_subnegotiation_;
        self->after_subnegotiation_ = ev->type == TELNET_EV_SUBNEGOTIATION;
        switch (ev->type) {
            case TELNET_EV_DATA:
                self->data(ev->data.buffer, ev->data.size);
                break;
            case TELNET_EV_SEND:
                if (self->sink_ != nullptr) self->sink_->append(ev->data.buffer, ev->data.size);
                break;
            case TELNET_EV_WARNING:
                // A recoverable fault. Right after a subnegotiation it is
                // about that one, already over; otherwise the parser gave up
                // on a subnegotiation in the middle (too long, no memory) and
                // goes on as data, so the rest up to IAC SE is dropped here.
                // A fault that ends the subnegotiation delivers it next and
                // stops the dropping. (The error code is no guide: Debian's
                // 0.21 leaves it unset.)
                if (!after_subnegotiation) self->skipping_ = true;
                break;
            case TELNET_EV_IAC:
                if (ev->iac.cmd == TELNET_SE) self->skipping_ = false;
                break;
            case TELNET_EV_SUBNEGOTIATION:
                self->skipping_ = false;
                if (ev->sub.telopt == TELNET_TELOPT_NAWS)
                    self->window(ev->sub.buffer, ev->sub.size);
                break;
            default:
                // Negotiations, other subnegotiations, warnings: the BBS's business.
                break;
        }
    }
};

TelnetFilter::TelnetFilter() {
    telnet_ = telnet_init(NO_OPTIONS, &Events::handle, TELNET_FLAG_PROXY, this);
    if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() {
    telnet_free(telnet_);
}

void TelnetFilter::data(const char* bytes, std::size_t n) {
    if (skipping_ || sink_ == nullptr) return;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Enter comes as CR LF or CR NUL (RFC 854): one CR for the door.
        if (after_cr_ && (b == LF || b == NUL)) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = b == CR;
        sink_->push_back(static_cast<char>(b));
    }
}

void TelnetFilter::window(const char* bytes, std::size_t n) {
    // Width and height, 16 bits each, high byte first; anything else is not
    // a window size. A zero says the client does not know that one.
    if (n != 4) return;
    const auto at = [bytes](std::size_t i) {
        return (static_cast<unsigned char>(bytes[i]) << 8) |
               static_cast<unsigned char>(bytes[i + 1]);
    };
    if (at(0) != 0) window_.columns = at(0);
    if (at(2) != 0) window_.rows = at(2);
}

void TelnetFilter::receive(const uint8_t* data, std::size_t n, std::string& out) {
    if (n == 0) return;
    sink_ = &out;
    telnet_recv(telnet_, reinterpret_cast<const char*>(data), n);
    sink_ = nullptr;
}

void TelnetFilter::send(const uint8_t* data, std::size_t n, std::string& out) {
    if (n == 0) return;
    sink_ = &out;
    telnet_send(telnet_, reinterpret_cast<const char*>(data), n);
    sink_ = nullptr;
}

std::size_t TelnetLine::read(uint8_t* buf, std::size_t max) {
    return read_filtered(buf, max, [this](const uint8_t* raw, std::size_t n, std::string& out) {
        filter_.receive(raw, n, out);
    });
}

ScreenSize TelnetLine::screen_size() {
    ScreenSize below = LayeredLine::screen_size();
    const ScreenSize told = filter_.window_size();
    if (told.columns != 0) below.columns = told.columns;
    if (told.rows != 0) below.rows = told.rows;
    return below;
}

void TelnetLine::write(const uint8_t* data, std::size_t n) {
    out_.clear();
    filter_.send(data, n, out_);
    if (!out_.empty())
        LayeredLine::write(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
}

}  // namespace quill
