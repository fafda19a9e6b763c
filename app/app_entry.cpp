// The symbols the host program resolves when the engine loads the library: one
// registration function per plug-in kind, the entry point and the engine's error report.
#include "build_settings.h"
#include "engine/plugin_registrar.h"
#include "main.h"
#include "platform/image_editor.h"
#include "platform/network_monitor.h"
#include "platform/platform_services.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/url_launcher.h"

#include <QWidget>
#include <string>

#if defined(_WIN32)
#define APP_EXPORT __declspec(dllexport)
#else
#define APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Plug-ins: the host registers them in this order before the entry point runs. The
// services reach the application through the platform registry, not the registrar.
APP_EXPORT void zentora_connectivity_register(EnginePluginRegistrar *) {
    platform::Registry::setNetworkMonitor(platform::makeQtNetworkMonitor());
}
APP_EXPORT void zentora_location_register(EnginePluginRegistrar *) {}
APP_EXPORT void zentora_printing_register(EnginePluginRegistrar *) {
    platform::Registry::setPrintService(platform::makeQtPrintService());
}
APP_EXPORT void zentora_share_register(EnginePluginRegistrar *) {}
APP_EXPORT void zentora_sqlite_carrier_register(EnginePluginRegistrar *) {}
APP_EXPORT void zentora_url_launcher_register(EnginePluginRegistrar *) {
    platform::Registry::setUrlLauncher(platform::makeQtUrlLauncher());
}
APP_EXPORT void zentora_web_view_register(EnginePluginRegistrar *) {}

// The entry point: the application fills the engine's view. The arguments after the
// program path are handed over and ignored.
APP_EXPORT int zentora_app_main(QWidget *view, int argc, const char *const *argv) {
    (void)argc;
    (void)argv;
    // The keyring and the image editor are the application's own services, not host plug-ins.
    platform::Registry::setSecretStore(platform::makeKeychainSecretStore(QString::fromUtf8(build_settings::kProductName)));
    platform::Registry::setImageEditor(platform::makeQtImageEditor());
    app_main::main(view);
    return 0;
}

// An exception that escaped an event handler of the engine's event loop, with the stack
// of the dispatch that caught it.
APP_EXPORT void zentora_report_engine_error(const char *what, const char *stack) {
    app_main::reportEngineError(what ? what : "unknown error", stack && *stack ? stack : "null");
}
}
