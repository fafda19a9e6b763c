#pragma once
// The engine-embedding layer over Qt Widgets: the application library is loaded with
// QLibrary, and its entry runs in a container widget, the view.
#include "engine/engine.h"

#include <QApplication>
#include <memory>

class QWidget;

namespace engine::qt {

// The application library's default entry: (view, argc, argv) -> code.
inline constexpr const char *kDefaultEntryPoint = "zentora_app_main";
// Where an exception that escaped an event handler is reported: (text).
inline constexpr const char *kEngineErrorReport = "zentora_report_engine_error";

// A QApplication whose event dispatch hands an escaping exception to the application
// library's error report instead of ending the program. argc and argv must outlive it.
std::unique_ptr<QApplication> makeApplication(int &argc, char **argv);

// The view that the application library fills, at the given size; the caller owns it.
QWidget *makeView(int width, int height);

} // namespace engine::qt
