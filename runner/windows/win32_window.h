#pragma once
// The host's top-level window on Windows: one window class for the process, a window
// placed by the monitor's DPI with the program's icon and a title bar that follows the
// user's app theme, and one child window, the content, that fills it and has the focus.
#include "core/engine_start.h"
#include "core/window.h"

#include <windows.h>

#include <optional>
#include <string>

namespace runner {

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Title, origin and size in logical pixels; the window starts hidden. True when the
    // window and OnCreate succeeded.
    bool Create(const std::wstring &title, Point origin, Size size);
    // Shown maximised; whether the window was visible before.
    bool Show();
    void Destroy();
    RECT ClientArea();
    void EmbedChildWindow(HWND content);
    // When set, the destruction of the window ends the message loop.
    void SetQuitOnClose(bool quitOnClose);

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnDestroy();

    // What the message routing does to this window; the engine window adds the engine's share.
    class MessageOps : public WindowOps {
    public:
        explicit MessageOps(Win32Window &window) : window_(window) {}

        bool hasViewController() override { return false; }
        std::optional<std::intptr_t> engineHook(const engine::WindowMessage &) override { return std::nullopt; }
        void reloadSystemFonts() override {}

        void clearWindowHandle() override;
        void destroy() override;
        bool quitOnClose() override;
        void postQuitMessage(int exitCode) override;
        void setWindowPos(engine::NativeWindow window, WindowRect rect, unsigned flags) override;
        engine::NativeWindow childContent() override;
        WindowRect clientArea() override;
        void moveWindow(engine::NativeWindow window, WindowRect rect) override;
        void setFocus(engine::NativeWindow window) override;
        void applySystemTheme(engine::NativeWindow window) override;
        std::intptr_t defaultProcessing(const engine::WindowMessage &message) override;

    private:
        Win32Window &window_;
    };

private:
    bool quitOnClose_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;
};

// The program's icon (resource 101) as the window's large and small icon.
void ApplyWindowIcons(HWND window);
// A dark title bar when the user's apps use the dark theme.
void ApplySystemTheme(HWND window);

} // namespace runner
