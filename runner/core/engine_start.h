#pragma once
// Starting and ending the engine inside the host's main window: the part of the engine
// window that is the same on every platform.
#include "engine/engine.h"

#include <functional>
#include <memory>

namespace runner {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point &) const = default;
};

// What the engine start needs of the top-level window.
class EngineWindowPort {
public:
    virtual ~EngineWindowPort() = default;
    virtual Size clientArea() = 0;  // the client rectangle's size, in the window's own pixels
    virtual void embedChildWindow(engine::NativeWindow child) = 0;  // fill the client area, focus
    virtual bool show() = 0;  // shown maximised
};

using ViewControllerFactory =
    std::function<std::unique_ptr<engine::ViewController>(int width, int height, const engine::Project &project)>;

// A new controller at the client area's size replaces `controller`; without an engine or
// a view, false and nothing else. Otherwise the plug-ins are registered, the view becomes
// the child window, the window is shown at once and again once the first frame is drawn.
bool startEngine(EngineWindowPort &window, const engine::Project &project,
                 std::unique_ptr<engine::ViewController> &controller, const ViewControllerFactory &makeController);

// The member is cleared first, then the controller destroyed: that ends view and engine.
void endEngine(std::unique_ptr<engine::ViewController> &controller);

} // namespace runner
