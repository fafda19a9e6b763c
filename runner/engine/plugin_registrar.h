#pragma once
// What the host hands a plug-in's registration function: plain C, so that the host and
// the application library need to agree on nothing else.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EnginePluginRegistrar {
    const char *pluginName;  // the name under which the plug-in registers
} EnginePluginRegistrar;

typedef void (*EnginePluginRegistrationFunction)(EnginePluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif
