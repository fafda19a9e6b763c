/*
 * Holds the window rules that work through ports instead of system calls. WindowClassRegistry
 * pairs a registered flag with a count of live windows, and routeWindowMessage maps each message
 * to calls on WindowOps.
 */
#include "core/window.h"

namespace runner {

WindowRect scaledWindowRect(Point origin, Size size, int dpi) {
    // At 144 dpi the scale is 1.5, so origin 10,10 and size 1280x720 become 15,15 and 1920x1080.
    const double scale = dpi / 96.0;
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(origin.x), scaled(origin.y), scaled(size.width), scaled(size.height)};
}

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

void WindowClassRegistry::registerIfNeeded() {
    if (windowClassRegistered_) return;
    port_.registerClass();
    windowClassRegistered_ = true;
}

void WindowClassRegistry::unregisterIfUnused() {
    // While another window is alive the class stays registered.
    if (activeWindowCount_ != 0) return;
    port_.unregisterClass();
    windowClassRegistered_ = false;
}

std::intptr_t routeWindowMessage(WindowOps &ops, const engine::WindowMessage &message) {
    if (ops.hasViewController()) {
        if (const auto answer = ops.engineHook(message)) return *answer;
        // There is no return here: the message goes on to default processing below.
        if (message.message == win32::kWmFontChange) ops.reloadSystemFonts();
    }

    switch (message.message) {
    case win32::kWmDestroy:
        ops.clearWindowHandle();
        ops.destroy();
        if (ops.quitOnClose()) ops.postQuitMessage(0);
        return 0;
    case win32::kWmDpiChanged: {
        // For this message lparam carries a pointer, which must be valid during the call.
        const auto *suggested = reinterpret_cast<const SuggestedRect *>(message.lparam);
        // Edges become a size: left 100 and right 1060 give a width of 960.
        ops.setWindowPos(message.window,
                         {suggested->left, suggested->top, suggested->right - suggested->left,
                          suggested->bottom - suggested->top},
                         win32::kSwpNoZOrder | win32::kSwpNoActivate);
        return 0;
    }
    case win32::kWmSize:
        if (engine::NativeWindow child = ops.childContent()) ops.moveWindow(child, ops.clientArea());
        return 0;
    case win32::kWmActivate:
        // Also on deactivation: the view has the focus again when the window comes back.
        if (engine::NativeWindow child = ops.childContent()) ops.setFocus(child);
        return 0;
    case win32::kWmDwmColorizationColorChanged:
        ops.applySystemTheme(message.window);
        return 0;
    default:
        return ops.defaultProcessing(message);
    }
}

} // namespace runner
