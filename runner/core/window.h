#pragma once
// The rules of the host's top-level window that need no windows.h: its placement scaled by
// the monitor's DPI, the one window class all such windows share, the title bar's theme
// and the routing of its messages. The Windows window classes are thin layers over these.
#include "core/engine_start.h"
#include "engine/engine.h"

#include <cstdint>
#include <optional>

namespace runner {

// The Win32 values the routing needs; the Windows build checks them against windows.h.
namespace win32 {
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmSize = 0x0005;
inline constexpr unsigned kWmActivate = 0x0006;
inline constexpr unsigned kWmFontChange = 0x001D;
inline constexpr unsigned kWmDpiChanged = 0x02E0;
inline constexpr unsigned kWmDwmColorizationColorChanged = 0x0320;
inline constexpr unsigned kSwpNoZOrder = 0x0004;
inline constexpr unsigned kSwpNoActivate = 0x0010;
inline constexpr unsigned kDwmwaUseImmersiveDarkMode = 20;
} // namespace win32

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect &) const = default;
};

// What WM_DPICHANGED's lparam points to: a RECT, edges rather than a size.
struct SuggestedRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// A logical origin and size in the physical pixels of a monitor of `dpi` (96 is 100 %):
// each product truncated toward zero.
WindowRect scaledWindowRect(Point origin, Size size, int dpi);

// From the user's "AppsUseLightTheme" value: none when it could not be read (the title bar
// is left as the system draws it), true for a dark title bar, false for explicitly not dark.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

// Registering and unregistering the window class with the system.
class WindowClassPort {
public:
    virtual ~WindowClassPort() = default;
    virtual void registerClass() = 0;
    virtual void unregisterClass() = 0;
};

// The process-wide state of the window class: registered by the first window created,
// unregistered once no window object is alive. Main thread only.
class WindowClassRegistry {
public:
    explicit WindowClassRegistry(WindowClassPort &port) : port_(port) {}

    void windowConstructed() { ++activeWindowCount_; }
    void windowReleased() { --activeWindowCount_; }
    // Before a window is created.
    void registerIfNeeded();
    // At the end of each destruction of a window.
    void unregisterIfUnused();

    int active_window_count() const { return activeWindowCount_; }
    bool window_class_registered() const { return windowClassRegistered_; }

private:
    WindowClassPort &port_;
    int activeWindowCount_ = 0;
    bool windowClassRegistered_ = false;
};

// What the message routing does to a top-level window. A window without a view controller
// answers no for the engine's share.
class WindowOps {
public:
    virtual ~WindowOps() = default;

    virtual bool hasViewController() = 0;
    // The engine's top-level window hook: a result when the engine handled the message.
    virtual std::optional<std::intptr_t> engineHook(const engine::WindowMessage &message) = 0;
    virtual void reloadSystemFonts() = 0;

    virtual void clearWindowHandle() = 0;
    virtual void destroy() = 0;  // the window object's Destroy
    virtual bool quitOnClose() = 0;
    virtual void postQuitMessage(int exitCode) = 0;
    virtual void setWindowPos(engine::NativeWindow window, WindowRect rect, unsigned flags) = 0;
    virtual engine::NativeWindow childContent() = 0;
    virtual WindowRect clientArea() = 0;
    virtual void moveWindow(engine::NativeWindow window, WindowRect rect) = 0;  // with repaint
    virtual void setFocus(engine::NativeWindow window) = 0;
    virtual void applySystemTheme(engine::NativeWindow window) = 0;
    // The system's default processing, for the window object's own handle.
    virtual std::intptr_t defaultProcessing(const engine::WindowMessage &message) = 0;
};

// The engine sees a message first; what it declines the window handles itself.
std::intptr_t routeWindowMessage(WindowOps &ops, const engine::WindowMessage &message);

} // namespace runner
