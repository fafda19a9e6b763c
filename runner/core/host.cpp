/*
 * Runs the host from console set-up to exit code, with every system call left to HostPlatform.
 */
#include "core/host.h"

#include "build_settings.h"

#include <utility>

namespace runner {

std::string mainWindowTitle() { return build_settings::kProductName; }

int runHost(HostPlatform &platform) {
    // A debug console is attached only when there is no parent console and a debugger is present.
    if (!platform.attachParentConsole() && platform.debuggerPresent()) platform.attachDebugConsole();
    platform.initializeCom();
    engine::Project project = platform.makeProject(kDataFolder);
    project.entryArguments = platform.collectArguments();
    if (!platform.createWindow(std::move(project), mainWindowTitle(), kMainWindowOrigin, kMainWindowSize)) {
        platform.destroyWindow();
        return kExitWindowFailed;
    }
    platform.setQuitOnClose(true);
    const int code = platform.runMessageLoop();
    platform.uninitializeCom();
    platform.destroyWindow();
    return code;
}

} // namespace runner
