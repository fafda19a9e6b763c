// The symbols the host program resolves when it loads the library.
#include "build_settings.h"
#include "main.h"
#include "platform/network_monitor.h"
#include "platform/platform_services.h"
#include "platform/secret_store.h"
#include "platform/url_launcher.h"

#include <QMainWindow>
#include <string>

#if defined(_WIN32)
#define APP_EXPORT __declspec(dllexport)
#else
#define APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Registers the platform services of this machine; the host calls it before the entry point.
APP_EXPORT void zentora_register_plugins() {
    platform::Registry::setNetworkMonitor(platform::makeQtNetworkMonitor());
    platform::Registry::setSecretStore(platform::makeKeychainSecretStore(QString::fromUtf8(build_settings::kProductName)));
    platform::Registry::setUrlLauncher(platform::makeQtUrlLauncher());
}

// The entry point. The arguments after the program path are handed over and ignored.
APP_EXPORT int zentora_app_main(QMainWindow *window, int argc, const char *const *argv) {
    (void)argc;
    (void)argv;
    app_main::main(window);
    return 0;
}

// An exception that escaped an event handler of the host's event loop.
APP_EXPORT void zentora_report_engine_error(const char *what) {
    app_main::reportEngineError(what ? what : "unknown error", "null");
}
}
