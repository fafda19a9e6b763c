/*
 * Runs a native top-level window from creation to destruction and turns its messages into calls on
 * a MessageOps object. Create registers the class, scales the placement by the monitor's DPI and
 * hands the system a pointer to the object. WindowProc stores that pointer at WM_NCCREATE and
 * passes later messages to the virtual HandleMessage, where routeWindowMessage acts on the window
 * through the ops. One registry, shared by all these windows, is told of each construction and
 * release and is asked to register or remove the class.
 */
#include "windows/win32_window.h"

#include "engine/engine.h"

#include <dwmapi.h>

#include <cstddef>

// The runner::win32 constants are separate definitions, so a value that differs from the Windows
// headers has to stop the build here instead of misrouting messages at run time.
static_assert(runner::win32::kWmDestroy == WM_DESTROY);
static_assert(runner::win32::kWmSize == WM_SIZE);
static_assert(runner::win32::kWmActivate == WM_ACTIVATE);
static_assert(runner::win32::kWmFontChange == WM_FONTCHANGE);
static_assert(runner::win32::kWmDpiChanged == WM_DPICHANGED);
static_assert(runner::win32::kWmDwmColorizationColorChanged == WM_DWMCOLORIZATIONCOLORCHANGED);
static_assert(runner::win32::kSwpNoZOrder == SWP_NOZORDER);
static_assert(runner::win32::kSwpNoActivate == SWP_NOACTIVATE);
// WM_DPICHANGED carries a pointer to a RECT in its lparam. Equal size and member offsets let that
// memory be read as a SuggestedRect.
static_assert(sizeof(runner::SuggestedRect) == sizeof(RECT));
static_assert(offsetof(runner::SuggestedRect, left) == offsetof(RECT, left));
static_assert(offsetof(runner::SuggestedRect, top) == offsetof(RECT, top));
static_assert(offsetof(runner::SuggestedRect, right) == offsetof(RECT, right));
static_assert(offsetof(runner::SuggestedRect, bottom) == offsetof(RECT, bottom));
// Handles and message parameters cross between the two sets of types by plain casts and
// conversions, which must not cut off bits on 32-bit or 64-bit builds.
static_assert(sizeof(engine::NativeWindow) == sizeof(HWND));
static_assert(sizeof(std::intptr_t) == sizeof(LRESULT) && sizeof(std::intptr_t) == sizeof(LPARAM));
static_assert(sizeof(std::uintptr_t) == sizeof(WPARAM));

namespace runner {
namespace {

constexpr wchar_t kWindowClassName[] = L"ENGINE_RUNNER_WIN32_WINDOW";
constexpr int kIconResource = 101;
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

HINSTANCE programModule() { return GetModuleHandleW(nullptr); }

// Resource 101 at a system icon size, shared; the plain icon load when that size fails.
HICON loadProgramIcon(int widthMetric, int heightMetric) {
    // LR_SHARED leaves the icon with the system, so callers may load it repeatedly and must not
    // destroy it.
    auto icon = static_cast<HICON>(LoadImageW(programModule(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                              GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                              LR_DEFAULTCOLOR | LR_SHARED));
    if (!icon) icon = LoadIconW(programModule(), MAKEINTRESOURCEW(kIconResource));
    return icon;
}

class Win32ClassPort final : public WindowClassPort {
public:
    void registerClass() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::WindowProc;
        windowClass.cbClsExtra = 0;
        windowClass.cbWndExtra = 0;
        windowClass.hInstance = programModule();
        windowClass.hIcon = loadProgramIcon(SM_CXICON, SM_CYICON);
        windowClass.hIconSm = loadProgramIcon(SM_CXSMICON, SM_CYSMICON);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Without a brush the system does not erase the client area, which the content child is
        // sized to cover.
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = kWindowClassName;
        RegisterClassExW(&windowClass);
    }

    void unregisterClass() override { UnregisterClassW(kWindowClassName, nullptr); }
};

WindowClassRegistry &windowClasses() {
    // Built on first use, and the port before the registry that refers to it, so at exit the
    // registry is destroyed first.
    static Win32ClassPort port;
    static WindowClassRegistry registry(port);
    return registry;
}

// Scales the title bar and borders with the monitor where the system offers it (Windows 10
// 1607 and later); looked up at run time so that older systems still load the program.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    if (FARPROC found = GetProcAddress(user32, "EnableNonClientDpiScaling"))
        reinterpret_cast<EnableNonClientDpiScalingFunction>(reinterpret_cast<void *>(found))(window);
    // Gives back the reference taken by LoadLibraryA; the program's own use of the library keeps
    // it loaded.
    FreeLibrary(user32);
}

// Turns edges into origin and size: left 10, top 20, right 110, bottom 70 becomes 10, 20, 100, 50.
WindowRect toWindowRect(const RECT &rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

HWND toHwnd(engine::NativeWindow window) { return static_cast<HWND>(window); }

} // namespace

Win32Window::Win32Window() { windowClasses().windowConstructed(); }

Win32Window::~Win32Window() {
    // Released before Destroy, because Destroy ends by asking the registry to drop an unused
    // class, and this window should no longer count as a user then.
    windowClasses().windowReleased();
    Destroy();
}

bool Win32Window::Create(const std::wstring &title, Point origin, Size size) {
    // Lets Create be called again on the same object. It also runs OnDestroy before the first
    // window exists, so overrides must cope with having nothing to end. Registration follows
    // because Destroy may have removed the class.
    Destroy();
    windowClasses().registerIfNeeded();

    const POINT target{origin.x, origin.y};
    // An origin outside all screens still yields a monitor, the nearest one, and so a usable DPI.
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const WindowRect rect = scaledWindowRect(origin, size, engine::monitorDpi(monitor));

    // The last argument comes back as lpCreateParams in WM_NCCREATE, which is sent during this
    // call, so windowHandle_ is already set when it returns.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                                  rect.height, nullptr, nullptr, programModule(), this);
    if (!window) return false;

    ApplyWindowIcons(window);
    ApplySystemTheme(window);
    // A false result leaves the native window in place; it goes with the next Destroy or with the
    // object.
    return OnCreate();
}

bool Win32Window::Show() {
    ApplyWindowIcons(windowHandle_);
    // ShowWindow reports the earlier visibility, so the first showing of a hidden window returns
    // false without having failed.
    return ShowWindow(windowHandle_, SW_SHOWMAXIMIZED) != 0;
}

void Win32Window::Destroy() {
    // Runs while the handle is still valid, so a subclass can take down its content before the
    // parent window goes.
    OnDestroy();
    if (windowHandle_) {
        // WM_DESTROY is delivered before this returns, so Destroy can be entered again through
        // MessageOps::destroy. If clearWindowHandle ran first, the inner call finds no handle and
        // skips DestroyWindow.
        DestroyWindow(windowHandle_);
        windowHandle_ = nullptr;
    }
    // Comes last because Windows refuses to unregister a class while a window of it exists.
    windowClasses().unregisterIfUnused();
}

RECT Win32Window::ClientArea() {
    RECT frame{};
    GetClientRect(windowHandle_, &frame);
    return frame;
}

void Win32Window::EmbedChildWindow(HWND content) {
    childContent_ = content;
    // The parent is set before the move because a child's position is relative to its parent's
    // client area.
    SetParent(content, windowHandle_);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(childContent_);
}

void Win32Window::SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages that arrive before WM_NCCREATE find no stored pointer and get default processing.
    // WM_NCCREATE itself also goes on to DefWindowProcW, whose nonzero result lets the creation
    // continue.
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->windowHandle_ = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageOps ops(*this);
    return routeWindowMessage(ops, {window, message, wparam, lparam});
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::MessageOps::clearWindowHandle() { window_.windowHandle_ = nullptr; }

void Win32Window::MessageOps::destroy() { window_.Destroy(); }

bool Win32Window::MessageOps::quitOnClose() { return window_.quitOnClose_; }

void Win32Window::MessageOps::postQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

void Win32Window::MessageOps::setWindowPos(engine::NativeWindow window, WindowRect rect, unsigned flags) {
    // The null insert-after handle means the top of the Z order unless flags contains
    // SWP_NOZORDER.
    SetWindowPos(toHwnd(window), nullptr, rect.x, rect.y, rect.width, rect.height, flags);
}

engine::NativeWindow Win32Window::MessageOps::childContent() { return window_.childContent_; }

WindowRect Win32Window::MessageOps::clientArea() { return toWindowRect(window_.ClientArea()); }

void Win32Window::MessageOps::moveWindow(engine::NativeWindow window, WindowRect rect) {
    MoveWindow(toHwnd(window), rect.x, rect.y, rect.width, rect.height, TRUE);
}

void Win32Window::MessageOps::setFocus(engine::NativeWindow window) { SetFocus(toHwnd(window)); }

void Win32Window::MessageOps::applySystemTheme(engine::NativeWindow window) { ApplySystemTheme(toHwnd(window)); }

std::intptr_t Win32Window::MessageOps::defaultProcessing(const engine::WindowMessage &message) {
    return DefWindowProcW(window_.windowHandle_, message.message, message.wparam, message.lparam);
}

void ApplyWindowIcons(HWND window) {
    if (!window) return;
    HICON largeIcon = loadProgramIcon(SM_CXICON, SM_CYICON);
    HICON smallIcon = loadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    if (largeIcon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon));
    if (smallIcon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

void ApplySystemTheme(HWND window) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
    const std::optional<bool> dark =
        darkTitleBar(status == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt);
    if (!dark) return;
    // The attribute is read as a four-byte BOOL, so a C++ bool must not be passed directly.
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, win32::kDwmwaUseImmersiveDarkMode, &useDarkMode, sizeof(useDarkMode));
}

} // namespace runner
