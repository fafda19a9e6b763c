/*
 * Walks kPluginKinds in order; the registrar is requested before the function lookup, even if that
 * finds nothing.
 */
#include "core/plugins.h"

#include <string>

namespace runner {

void RegisterPlugins(engine::Engine &engine) {
    for (const PluginKind &kind : kPluginKinds) {
        EnginePluginRegistrar *registrar = engine.registrarFor(std::string(kind.name));
        if (auto registration = engine.pluginRegistration(std::string(kind.registrationFunction)))
            registration(registrar);
    }
}

} // namespace runner
