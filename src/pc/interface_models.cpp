#include "pc/interface_models.h"

#include "host/idle.h"
#include "model/port_settings.h"
#include "pc/adapter_memory.h"
#include "pc/bios_int14.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// Plain pointers, given back only by remove_interface_models: a model left
// installed at exit is not destroyed after the idle wait's own tables are.
DigiBoardModel* digiboard = nullptr;
EbiosModel* ebios = nullptr;
FossilModel* fossil = nullptr;
bool fossil_extended = true;
HostLine* wired_line = nullptr;  // the line the installed model serves

// Before every wait and at exit the line is flushed; what the resident
// hardware still holds to send goes with it, as it would keep going out on
// a real machine after the door has ended.
void send_pending_output() {
    if (digiboard != nullptr) digiboard->send_pending();
    if (ebios != nullptr) ebios->send_pending();
    if (fossil != nullptr) fossil->send_pending();
    if (wired_line != nullptr) wired_line->flush();
}

}  // namespace

void install_interface_models(HostLine* line, const PortSettings& settings) {
    remove_interface_models();
    add_flush_hook(send_pending_output);
    wired_line = settings.com_interface != IFACE_STANDARD ? line : nullptr;
    switch (settings.com_interface) {
        case IFACE_DIGIBOARD: {
            DigiBoardConfig config;
            config.segment = settings.digiboard_address;
            config.io_port = settings.digiboard_io_port;
            // The configured channel counts from 1; a channel the adapter
            // does not have leaves every channel without a caller.
            config.line_channel = settings.digiboard_channel - 1;
            digiboard = new DigiBoardModel(config, line);
            attach_device(digiboard);
            attach_memory(digiboard);
            return;
        }
        case IFACE_INT14:
            ebios = new EbiosModel(settings.digiboard_channel, line);
            attach_device(ebios);
            install_int14_handler(ebios);
            return;
        case IFACE_FOSSIL:
            fossil =
                new FossilModel(static_cast<uint16_t>(settings.com_port), line, fossil_extended);
            attach_device(fossil);
            install_int14_handler(fossil);
            return;
        default:
            return;
    }
}

void remove_interface_models() {
    wired_line = nullptr;
    if (digiboard) {
        detach_device(digiboard);
        detach_memory(digiboard);
        delete digiboard;
        digiboard = nullptr;
    }
    if (ebios || fossil) install_int14_handler(nullptr);
    if (ebios) {
        detach_device(ebios);
        delete ebios;
        ebios = nullptr;
    }
    if (fossil) {
        detach_device(fossil);
        delete fossil;
        fossil = nullptr;
    }
}

DigiBoardModel* installed_digiboard() {
    return digiboard;
}
EbiosModel* installed_ebios() {
    return ebios;
}
FossilModel* installed_fossil() {
    return fossil;
}

void set_fossil_model_extended(bool extended) {
    fossil_extended = extended;
}

}  // namespace quill
