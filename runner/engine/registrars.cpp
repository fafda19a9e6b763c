/*
 * Makes a plug-in's registrar on the first request and returns the same one afterwards; its
 * pluginName points into the string stored beside it.
 */
#include "engine/registrars.h"

namespace engine {

EnginePluginRegistrar *PluginRegistrars::registrarFor(const std::string &pluginName) {
    auto &slot = registrars_[pluginName];
    if (!slot) {
        slot = std::make_unique<Registrar>();
        slot->name = pluginName;
        slot->registrar.pluginName = slot->name.c_str();
    }
    return &slot->registrar;
}

} // namespace engine
