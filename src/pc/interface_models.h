// The resident serial hardware of interfaces 1 to 3: a DigiBoard adapter, an
// extended BIOS or a FOSSIL driver, wired to the host line for the port the
// configuration names. The serial hardware installation calls these.
#pragma once

#include <memory>

#include "model/port_settings.h"
#include "pc/digiboard_model.h"
#include "pc/ebios_model.h"
#include "pc/fossil_model.h"

namespace quill {

// The resident interface models' part of the PC (pc/pc_state.h).
struct InterfaceModels {
    std::unique_ptr<DigiBoardModel> digiboard;
    std::unique_ptr<EbiosModel> ebios;
    std::unique_ptr<FossilModel> fossil;
    bool fossil_extended = true;     // set_fossil_model_extended
    HostLine* wired_line = nullptr;  // the line the installed model serves
};

// Attaches the model of the configured interface (nothing for the standard
// UART). A FOSSIL driver is extended (answers 1Ch) unless told otherwise.
void install_interface_models(HostLine* line, const PortSettings& settings);
void remove_interface_models();

DigiBoardModel* installed_digiboard();
EbiosModel* installed_ebios();
FossilModel* installed_fossil();

// Whether the next FOSSIL model installed answers 1Ch (default true).
void set_fossil_model_extended(bool extended);

}  // namespace quill
