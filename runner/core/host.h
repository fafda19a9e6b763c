#pragma once
// The start-up of the host program over the services of its platform, the same for the
// Windows and the Linux host.
#include "core/engine_start.h"
#include "engine/engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace runner {

inline constexpr std::string_view kDataFolder = "data";
inline constexpr Point kMainWindowOrigin{10, 10};  // logical pixels
inline constexpr Size kMainWindowSize{1280, 720};  // logical pixels
inline constexpr int kExitWindowFailed = 1;

// The main window's title: the product name of the build.
std::string mainWindowTitle();

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    // The console: on Linux the inherited one is all there is.
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual void attachDebugConsole() = 0;
    // A single-threaded COM apartment on the main thread; nothing on Linux.
    virtual void initializeCom() = 0;
    virtual void uninitializeCom() = 0;
    virtual engine::Project makeProject(std::string_view dataFolder) = 0;
    virtual std::vector<std::string> collectArguments() = 0;
    // Constructs the main window object with the project and creates its window, which
    // starts the engine and shows it; false when the window, engine or view failed.
    virtual bool createWindow(engine::Project project, const std::string &title, Point origin, Size size) = 0;
    virtual void setQuitOnClose(bool quit) = 0;
    // Runs until the main window is gone; its result is the exit code (0 on Windows).
    virtual int runMessageLoop() = 0;
    virtual void destroyWindow() = 0;  // destroys the main window object
};

// Console, COM, project, arguments, the main window, the loop; 1 when the window could
// not be created (no message, and COM is left as it is).
int runHost(HostPlatform &platform);

} // namespace runner
