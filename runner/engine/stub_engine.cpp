// A stand-in for the engine in Windows builds without Qt: its view is a plain child window
// and it loads no application library, so no plug-in registration is found. It lets the
// host program be built and checked where Qt for Windows is missing.
//
// What the host asks of it is written, one line each, to the file that the environment
// variable ZENTORA_STUB_ENGINE_LOG names, when it is set (the Wine test reads it): the
// view's creation with its size, font reloads, the next-frame callback, the top-level
// window's WM_CLOSE and WM_DESTROY as the engine's hook sees them, and the engine's end
// with the view's destruction inside it.
#include "engine/engine.h"
#include "engine/registrars.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

constexpr wchar_t kViewClassName[] = L"ENGINE_STUB_VIEW";
constexpr UINT kRunNextFrame = WM_APP + 1;

void record(const char *format, ...) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ZENTORA_STUB_ENGINE_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    FILE *log = _wfopen(path, L"a");
    if (!log) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(log, format, arguments);
    va_end(arguments);
    std::fputc('\n', log);
    std::fclose(log);
}

const char *windowClass(HWND window, char (&name)[64]) {
    name[0] = '\0';
    if (!window || !GetClassNameA(window, name, sizeof(name))) std::snprintf(name, sizeof(name), "none");
    return name;
}

class StubEngine final : public Engine {
public:
    EnginePluginRegistrar *registrarFor(const std::string &pluginName) override {
        return registrars_.registrarFor(pluginName);
    }

    EnginePluginRegistrationFunction pluginRegistration(const std::string &) override { return nullptr; }

    void setNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }

    // Nothing to reload: the stub draws no text. It records that the request came.
    void reloadSystemFonts() override { record("reload system fonts"); }

    // The view painted a frame: the callback runs once, after the paint is over.
    void framePainted(HWND view) {
        if (nextFrame_) PostMessageW(view, kRunNextFrame, 0, 0);
    }

    void runNextFrameCallback() {
        if (auto callback = std::exchange(nextFrame_, nullptr)) {
            record("next frame callback");
            callback();
        }
    }

private:
    PluginRegistrars registrars_;
    std::function<void()> nextFrame_;
};

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto *engine = reinterpret_cast<StubEngine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        if (engine) engine->framePainted(window);
        return 0;
    }
    case kRunNextFrame:
        if (engine) engine->runNextFrameCallback();
        return 0;
    case WM_DESTROY: {
        char parent[64];
        HWND top = GetAncestor(window, GA_PARENT);
        record("view destroyed in %s%s", windowClass(top, parent), top && IsWindow(top) ? "" : " (gone)");
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void registerViewClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewClass.lpszClassName = kViewClassName;
    registered = RegisterClassExW(&viewClass) != 0;
}

class StubView final : public View {
public:
    explicit StubView(HWND window) : window_(window) {}
    ~StubView() override { DestroyWindow(window_); }
    NativeWindow nativeWindow() override { return window_; }
    HWND window() const { return window_; }

private:
    HWND window_;
};

class StubViewController final : public ViewController {
public:
    StubViewController(int width, int height) {
        registerViewClass();
        auto engine = std::make_unique<StubEngine>();
        // A child of the message-only window until the host makes it its content.
        HWND view = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                    nullptr, GetModuleHandleW(nullptr), engine.get());
        if (!view) return;
        engine_ = std::move(engine);
        view_ = std::make_unique<StubView>(view);
        record("view created %dx%d", width, height);
    }

    ~StubViewController() override {
        const bool running = view_ != nullptr;
        if (running) record("engine ending");
        view_.reset();
        engine_.reset();
        if (running) record("engine ended");
    }

    Engine *engine() override { return engine_.get(); }
    View *view() override { return view_.get(); }

    void forceRedraw() override {
        if (view_) InvalidateRect(view_->window(), nullptr, TRUE);
    }

    // Declines every message; it notes the ones that end the window.
    std::optional<std::intptr_t> handleTopLevelWindowMessage(const WindowMessage &message) override {
        if (message.message == WM_CLOSE) record("top-level WM_CLOSE");
        if (message.message == WM_DESTROY) {
            char name[64];
            record("top-level WM_DESTROY of %s", windowClass(static_cast<HWND>(message.window), name));
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<StubEngine> engine_;
    std::unique_ptr<StubView> view_;
};

} // namespace

std::unique_ptr<ViewController> ViewController::create(int width, int height, const Project &) {
    return std::make_unique<StubViewController>(width, height);
}

int monitorDpi(MonitorHandle monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (FAILED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 96;
    return static_cast<int>(dpiX);
}

void resyncOutputStreams() {}

} // namespace engine
