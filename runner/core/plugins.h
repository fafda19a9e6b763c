#pragma once
// The native plug-ins the host registers with the engine, in the order of registration.
// Each is a registration function of the application library.
#include "engine/engine.h"

#include <array>
#include <string_view>

namespace runner {

struct PluginKind {
    std::string_view name;                  // the name the plug-in registers under
    std::string_view registrationFunction;  // the symbol the application library exports
};

inline constexpr std::array<PluginKind, 7> kPluginKinds{{
    {"connectivity", "zentora_connectivity_register"},
    {"location", "zentora_location_register"},
    {"printing", "zentora_printing_register"},
    {"share", "zentora_share_register"},
    {"sqlite_carrier", "zentora_sqlite_carrier_register"},
    {"url_launcher", "zentora_url_launcher_register"},
    {"web_view", "zentora_web_view_register"},
}};

// For each kind in order: the engine's registrar of its name, handed to its registration
// function. A function the library lacks is skipped (the engine says so).
void RegisterPlugins(engine::Engine &engine);

} // namespace runner
