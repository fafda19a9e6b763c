/*
 * Ties a native top-level window to the engine through two small adapters that hold a reference
 * back to the window. Port gives startEngine the client size, the embedding and the showing;
 * EngineMessageOps lets the message routing reach the view controller. The controller is set up in
 * OnCreate, once the native handle exists, and ended in OnDestroy before the base class hook.
 */
#include "windows/engine_window.h"

#include "core/engine_start.h"
#include "core/window.h"

namespace runner {

class EngineWindow::Port final : public EngineWindowPort {
public:
    explicit Port(EngineWindow &window) : window_(window) {}

    Size clientArea() override {
        const RECT frame = window_.ClientArea();
        return {frame.right - frame.left, frame.bottom - frame.top};
    }

    void embedChildWindow(engine::NativeWindow child) override { window_.EmbedChildWindow(static_cast<HWND>(child)); }

    bool show() override { return window_.Show(); }

private:
    EngineWindow &window_;
};

class EngineWindow::EngineMessageOps final : public Win32Window::MessageOps {
public:
    explicit EngineMessageOps(EngineWindow &window) : MessageOps(window), engineWindow_(window) {}

    bool hasViewController() override { return engineWindow_.controller_ != nullptr; }

    std::optional<std::intptr_t> engineHook(const engine::WindowMessage &message) override {
        // Dereferences the controller unchecked, so hasViewController must have answered true
        // first.
        return engineWindow_.controller_->handleTopLevelWindowMessage(message);
    }

    void reloadSystemFonts() override {
        if (engine::Engine *engine = engineWindow_.controller_->engine()) engine->reloadSystemFonts();
    }

private:
    EngineWindow &engineWindow_;
};

EngineWindow::EngineWindow(const engine::Project &project)
    : project_(project), port_(std::make_unique<Port>(*this)) {}

// The base destructor also calls Destroy, but by then virtual calls no longer reach this class's
// OnDestroy, so the engine has to be ended here.
EngineWindow::~EngineWindow() { endEngine(controller_); }

bool EngineWindow::OnCreate() {
    if (!Win32Window::OnCreate()) return false;
    return startEngine(*port_, project_, controller_, engine::ViewController::create);
}

void EngineWindow::OnDestroy() {
    endEngine(controller_);
    Win32Window::OnDestroy();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    EngineMessageOps ops(*this);
    return routeWindowMessage(ops, {window, message, wparam, lparam});
}

} // namespace runner
