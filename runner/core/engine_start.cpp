/*
 * Builds the controller, registers the plug-ins and only then embeds and shows the view.
 */
#include "core/engine_start.h"

#include "core/plugins.h"

namespace runner {

bool startEngine(EngineWindowPort &window, const engine::Project &project,
                 std::unique_ptr<engine::ViewController> &controller, const ViewControllerFactory &makeController) {
    const Size area = window.clientArea();
    controller = makeController(area.width, area.height, project);
    // The failed controller stays in `controller`, still owned by the caller.
    if (!controller || !controller->engine() || !controller->view()) return false;
    RegisterPlugins(*controller->engine());
    window.embedChildWindow(controller->view()->nativeWindow());
    // Captures the window by reference, so it must outlive the pending callback.
    controller->engine()->setNextFrameCallback([&window] { window.show(); });
    controller->forceRedraw();
    window.show();
    return true;
}

void endEngine(std::unique_ptr<engine::ViewController> &controller) {
    // Code run during destruction already finds `controller` null.
    std::unique_ptr<engine::ViewController> ending = std::move(controller);
    ending.reset();
}

} // namespace runner
