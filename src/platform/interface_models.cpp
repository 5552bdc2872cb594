/*
 * Builds the one interface model that the session's com_interface selects and connects it to the
 * emulated machine. The models are owned here, while the bus, the adapter memory and the INT 14h
 * hook are handed plain pointers. Removal therefore disconnects a model before destroying it.
 */
#include "platform/interface_models.h"

#include <memory>

#include "door/door_session.h"
#include "platform/adapter_memory.h"
#include "platform/bios_int14.h"
#include "platform/pc_bus.h"

namespace quill {

namespace {

std::unique_ptr<DigiBoardModel> digiboard;
std::unique_ptr<EbiosModel> ebios;
std::unique_ptr<FossilModel> fossil;
bool fossil_extended = true;

}  // namespace

void install_interface_models(HostLine* line) {
    // Clearing first means a repeated install never leaves two models attached, and an interface
    // without a model here ends with none.
    remove_interface_models();
    switch (g_session.com_interface) {
        case IFACE_DIGIBOARD: {
            DigiBoardConfig config;
            config.segment = g_session.digiboard_address;
            config.io_port = g_session.digiboard_io_port;
            // The configured channel counts from 1; a channel the adapter
            // does not have leaves every channel without a caller.
            config.line_channel = g_session.digiboard_channel - 1;
            digiboard = std::make_unique<DigiBoardModel>(config, line);
            attach_device(digiboard.get());
            attach_memory(digiboard.get());
            return;
        }
        case IFACE_INT14:
            ebios = std::make_unique<EbiosModel>(g_session.digiboard_channel, line);
            attach_device(ebios.get());
            install_int14_handler(ebios.get());
            return;
        case IFACE_FOSSIL:
            fossil = std::make_unique<FossilModel>(static_cast<uint16_t>(g_session.com_port), line,
                                                   fossil_extended);
            attach_device(fossil.get());
            install_int14_handler(fossil.get());
            return;
        default:
            return;
    }
}

void remove_interface_models() {
    if (digiboard) {
        detach_device(digiboard.get());
        detach_memory(digiboard.get());
        digiboard.reset();
    }
    // The handler is dropped before either model that may be behind it is destroyed; with neither
    // present, the hook is left alone.
    if (ebios || fossil) install_int14_handler(nullptr);
    if (ebios) {
        detach_device(ebios.get());
        ebios.reset();
    }
    if (fossil) {
        detach_device(fossil.get());
        fossil.reset();
    }
}

// Null unless this model is the one installed; the pointer is good only until the next install or
// removal.
DigiBoardModel* installed_digiboard() {
    return digiboard.get();
}
EbiosModel* installed_ebios() {
    return ebios.get();
}
FossilModel* installed_fossil() {
    return fossil.get();
}

// Read only when a FossilModel is constructed, so a change takes effect at the next install, not
// on a model already running.
void set_fossil_model_extended(bool extended) {
    fossil_extended = extended;
}

}  // namespace quill
