#include "pc/interface_models.h"

#include "host/os/idle.h"
#include "model/port_settings.h"
#include "pc/adapter_memory.h"
#include "pc/bios_int14.h"
#include "pc/pc_bus.h"
#include "pc/pc_state.h"

namespace quill {

namespace {

InterfaceModels& models() {
    return pc_state().interfaces;
}

// Before every wait and at exit the line is flushed; what the resident
// hardware still holds to send goes with it, as it would keep going out on
// a real machine after the door has ended.
void send_pending_output() {
    InterfaceModels& m = models();
    if (m.digiboard) m.digiboard->send_pending();
    if (m.ebios) m.ebios->send_pending();
    if (m.fossil) m.fossil->send_pending();
    if (m.wired_line != nullptr) m.wired_line->flush();
}

}  // namespace

void install_interface_models(HostLine* line, const PortSettings& settings) {
    remove_interface_models();
    add_flush_hook(send_pending_output);
    InterfaceModels& m = models();
    m.wired_line = settings.com_interface != IFACE_STANDARD ? line : nullptr;
    switch (settings.com_interface) {
        case IFACE_DIGIBOARD: {
            DigiBoardConfig config;
            config.segment = settings.digiboard_address;
            config.io_port = settings.digiboard_io_port;
            // The configured channel counts from 1; a channel the adapter
            // does not have leaves every channel without a caller.
            config.line_channel = settings.digiboard_channel - 1;
            m.digiboard = std::make_unique<DigiBoardModel>(config, line);
            attach_device(m.digiboard.get());
            attach_memory(m.digiboard.get());
            return;
        }
        case IFACE_INT14:
            m.ebios = std::make_unique<EbiosModel>(settings.digiboard_channel, line);
            attach_device(m.ebios.get());
            install_int14_handler(m.ebios.get());
            return;
        case IFACE_FOSSIL:
            m.fossil = std::make_unique<FossilModel>(static_cast<uint16_t>(settings.com_port), line,
                                                     m.fossil_extended);
            attach_device(m.fossil.get());
            install_int14_handler(m.fossil.get());
            return;
        default:
            return;
    }
}

void remove_interface_models() {
    InterfaceModels& m = models();
    m.wired_line = nullptr;
    if (m.digiboard) {
        detach_device(m.digiboard.get());
        detach_memory(m.digiboard.get());
        m.digiboard.reset();
    }
    if (m.ebios || m.fossil) install_int14_handler(nullptr);
    if (m.ebios) {
        detach_device(m.ebios.get());
        m.ebios.reset();
    }
    if (m.fossil) {
        detach_device(m.fossil.get());
        m.fossil.reset();
    }
}

DigiBoardModel* installed_digiboard() {
    return models().digiboard.get();
}
EbiosModel* installed_ebios() {
    return models().ebios.get();
}
FossilModel* installed_fossil() {
    return models().fossil.get();
}

void set_fossil_model_extended(bool extended) {
    models().fossil_extended = extended;
}

}  // namespace quill
