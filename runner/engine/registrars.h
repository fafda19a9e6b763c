#pragma once
// The registrars an engine hands out, one for each plug-in name, where they stay while the
// engine runs.
#include "engine/plugin_registrar.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class PluginRegistrars {
public:
    EnginePluginRegistrar *registrarFor(const std::string &pluginName);

private:
    struct Registrar {
        std::string name;
        EnginePluginRegistrar registrar{};
    };

    std::map<std::string, std::unique_ptr<Registrar>> registrars_;
};

} // namespace engine
