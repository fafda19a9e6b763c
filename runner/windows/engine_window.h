#pragma once
// The main window: a top-level window whose content is the engine's view. The engine
// starts once the native window exists and ends when it is destroyed.
#include "engine/engine.h"
#include "windows/win32_window.h"

#include <memory>

namespace runner {

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const engine::Project &project);
    ~EngineWindow() override;

protected:
    // A view controller at the client area's size, the plug-ins, the view as content, shown.
    bool OnCreate() override;
    void OnDestroy() override;
    // The engine sees every message first; font changes reach it as well.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    class Port;
    class EngineMessageOps;

    engine::Project project_;
    std::unique_ptr<Port> port_;  // outlives the controller: its next-frame callback calls it
    std::unique_ptr<engine::ViewController> controller_;
};

} // namespace runner
