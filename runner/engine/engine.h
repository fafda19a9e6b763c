#pragma once
// The engine-embedding layer: what a host program needs of the user-interface engine
// that runs the application library. No toolkit and no windows.h here; each build links
// one implementation of `ViewController::create` and `monitorDpi`.
#include "engine/plugin_registrar.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A native window handle: a HWND on Windows; the view's QWidget in the Qt build on Linux.
using NativeWindow = void *;
// A monitor handle: a HMONITOR on Windows; a QScreen in the Qt build (none: the primary).
using MonitorHandle = void *;

// What the engine is started from.
struct Project {
    std::filesystem::path dataPath;        // the data folder, absolute
    std::filesystem::path assetsPath;      // the engine's assets inside it
    std::filesystem::path icuDataPath;     // kept for the layout of the folder; unused
    std::filesystem::path appLibraryPath;  // the application library
    std::string entryPoint;                // empty: the library's default entry
    std::vector<std::string> entryArguments;

    // A relative folder lies in the program's own folder, never in the working folder:
    // a library planted in the working folder must not be the one that runs.
    static Project fromDataFolder(const std::filesystem::path &folder);
};

// The folder that holds the running program file.
std::filesystem::path programFolder();

// A message of the host's top-level window, as the system delivered it.
struct WindowMessage {
    NativeWindow window = nullptr;
    unsigned message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // The registrar of one named plug-in; owned by the engine and valid while it runs.
    virtual EnginePluginRegistrar *registrarFor(const std::string &pluginName) = 0;
    // A plug-in registration function that the application library exports, or none.
    virtual EnginePluginRegistrationFunction pluginRegistration(const std::string &symbol) = 0;
    // Runs `callback` once, after the next frame has been drawn; a later call replaces it.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void reloadSystemFonts() = 0;
};

class View {
public:
    virtual ~View() = default;
    virtual NativeWindow nativeWindow() = 0;
};

class ViewController {
public:
    virtual ~ViewController() = default;  // ends the view, then the engine

    // Starts the engine from `project` with a view of the given size. Never null; when
    // the engine cannot start, `engine()` or `view()` is null.
    static std::unique_ptr<ViewController> create(int width, int height, const Project &project);

    virtual Engine *engine() = 0;
    virtual View *view() = 0;
    virtual void forceRedraw() = 0;
    // The engine sees each top-level window message first: a result when it handled it.
    virtual std::optional<std::intptr_t> handleTopLevelWindowMessage(const WindowMessage &message) = 0;
};

// Dots per inch of a monitor; 96 is 100 %.
int monitorDpi(MonitorHandle monitor);

// The engine's own output streams follow standard output and error again, after the host
// reopened them on a new console.
void resyncOutputStreams();

} // namespace engine
