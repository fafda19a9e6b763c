// The Wine test's hand inside Wine: it sets the prefix's per-user values that the host
// reads at start, finds the host's main window through Win32, reports what it sees of it
// as "key=value" lines on standard output, and sends it messages. The commands run in
// the order given; the exit code is 0 when each of them did its work.
//
//   prepare <dpi> <dark|light|absent>  LogPixels and AppsUseLightTheme of HKEY_CURRENT_USER
//   window <milliseconds>              waits for the main window, shown, with its content
//                                      and in its message loop, then reports it
//   fontchange                         sends WM_FONTCHANGE and waits for the answer
//   close                              posts WM_CLOSE
//   gone <milliseconds>                waits until no main window is left
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kClassName[] = L"ENGINE_RUNNER_WIN32_WINDOW";
constexpr wchar_t kTitle[] = L"Zentora - Sellers App";
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::string utf8(const std::wstring &text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void say(const char *key, const std::string &value) { std::printf("%s=%s\n", key, value.c_str()); }
void say(const char *key, long long value) { std::printf("%s=%lld\n", key, value); }
void sayRect(const char *key, const RECT &r) {
    std::printf("%s=%ld %ld %ld %ld\n", key, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

HWND mainWindow() { return FindWindowW(kClassName, kTitle); }

bool setDword(const wchar_t *key, const wchar_t *name, DWORD value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                                   sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return ok;
}

bool removeValue(const wchar_t *key, const wchar_t *name) {
    HKEY handle = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const LSTATUS removed = RegDeleteValueW(handle, name);
    RegCloseKey(handle);
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

bool prepare(int dpi, const std::wstring &theme) {
    if (!setDword(kDesktopKey, L"LogPixels", static_cast<DWORD>(dpi))) return false;
    if (theme == L"dark") return setDword(kThemeKey, L"AppsUseLightTheme", 0);
    if (theme == L"light") return setDword(kThemeKey, L"AppsUseLightTheme", 1);
    return removeValue(kThemeKey, L"AppsUseLightTheme");
}

// Shown, with a child window, and answering messages: the host runs its message loop.
HWND readyWindow() {
    HWND window = mainWindow();
    if (!window || !IsWindowVisible(window) || !GetWindow(window, GW_CHILD)) return nullptr;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer)) return nullptr;
    return window;
}

bool report(int milliseconds) {
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    HWND window = nullptr;
    while (!(window = readyWindow())) {
        if (GetTickCount64() > until) {
            say("error", "no main window shown with its content within the time");
            return false;
        }
        Sleep(50);
    }
    say("window", reinterpret_cast<long long>(window));
    say("class", utf8(className(window)));
    say("title", utf8(windowText(window)));
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    say("process", static_cast<long long>(process));
    say("visible", IsWindowVisible(window) ? 1 : 0);
    say("zoomed", IsZoomed(window) ? 1 : 0);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    say("overlapped", (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ? 1 : 0);
    say("exstyle", static_cast<long long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    say("top_level", GetAncestor(window, GA_PARENT) == GetDesktopWindow() ? 1 : 0);
    RECT rect{};
    GetWindowRect(window, &rect);
    sayRect("rect", rect);
    RECT client{};
    GetClientRect(window, &client);
    sayRect("client", client);
    // Wine answers GetDpiForWindow for another process's window with 96; the system DPI,
    // from the same LogPixels value, is the one the host's monitor has.
    const UINT dpi = GetDpiForSystem();
    say("dpi", static_cast<long long>(dpi));
    // The frame around a client area at that DPI: how far the window reaches beyond it.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    std::printf("frame=%ld %ld %ld %ld\n", -frame.left, -frame.top, frame.right, frame.bottom);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        sayRect("monitor", monitor.rcMonitor);
        sayRect("work_area", monitor.rcWork);
    }

    HWND content = GetWindow(window, GW_CHILD);
    say("content", reinterpret_cast<long long>(content));
    say("content_class", utf8(className(content)));
    say("content_visible", IsWindowVisible(content) ? 1 : 0);
    RECT inside{};
    GetWindowRect(content, &inside);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT *>(&inside), 2);
    sayRect("content_rect", inside);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    if (GetGUIThreadInfo(thread, &gui)) {
        say("focus_is_content", gui.hwndFocus == content ? 1 : 0);
        say("active_is_window", gui.hwndActive == window ? 1 : 0);
    }

    // Wine answers no WM_GETICON from another process: the icons themselves are read on
    // the X side. These are the sizes the host asks for at the window's DPI.
    say("icon_big_size", static_cast<long long>(GetSystemMetricsForDpi(SM_CXICON, dpi)));
    say("icon_small_size", static_cast<long long>(GetSystemMetricsForDpi(SM_CXSMICON, dpi)));
    return true;
}

bool fontChange() {
    HWND window = mainWindow();
    if (!window) {
        say("error", "no main window for WM_FONTCHANGE");
        return false;
    }
    DWORD_PTR answer = 1;
    const LRESULT sent = SendMessageTimeoutW(window, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    say("fontchange_sent", sent ? 1 : 0);
    say("fontchange_result", static_cast<long long>(answer));
    return sent != 0;
}

bool close() {
    HWND window = mainWindow();
    if (!window) {
        say("error", "no main window for WM_CLOSE");
        return false;
    }
    const bool posted = PostMessageW(window, WM_CLOSE, 0, 0) != 0;
    say("close_posted", posted ? 1 : 0);
    return posted;
}

bool gone(int milliseconds) {
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (mainWindow()) {
        if (GetTickCount64() > until) {
            say("error", "the main window is still there");
            return false;
        }
        Sleep(20);
    }
    say("gone", 1);
    return true;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    // Rectangles and metrics of the host, which is per-monitor aware, in its own pixels.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::wstring command = argv[i];
        if (command == L"prepare" && i + 2 < argc) {
            ok = prepare(_wtoi(argv[i + 1]), argv[i + 2]);
            say("prepared", ok ? 1 : 0);
            i += 2;
        } else if (command == L"window" && i + 1 < argc) {
            ok = report(_wtoi(argv[++i]));
        } else if (command == L"fontchange") {
            ok = fontChange();
        } else if (command == L"close") {
            ok = close();
        } else if (command == L"gone" && i + 1 < argc) {
            ok = gone(_wtoi(argv[++i]));
        } else {
            say("error", "unknown command " + utf8(command));
            ok = false;
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
