/*
 * Runs the host on a Qt main window. LinuxHost makes a QApplication if none exists, then a
 * HostWindow, whose create() hands its Port to startEngine; through that port the view becomes the
 * central widget and the window is shown. The engine ends through endEngine, called on an accepted
 * close and again in the window's destructor, so a second call on the same controller must be
 * harmless.
 */
#include "linux/linux_host.h"

#include "build_settings.h"
#include "core/arguments.h"
#include "engine/qt_engine.h"

#include <QCloseEvent>
#include <QIcon>

namespace runner {

class HostWindow::Port final : public EngineWindowPort {
public:
    explicit Port(HostWindow &window) : window_(window) {}

    Size clientArea() override { return {window_.width(), window_.height()}; }

    void embedChildWindow(engine::NativeWindow child) override {
        // In the Qt build a native window is the view's widget.
        auto *view = static_cast<QWidget *>(child);
        // The window becomes the view's parent and would delete it too; QtView holds it in a
        // QPointer, which turns null if the window does so first.
        window_.setCentralWidget(view);
        view->setFocus();
    }

    bool show() override {
        // Read before showMaximized() makes it true: the first call returns false, a repeat on a
        // visible window true.
        const bool wasVisible = window_.isVisible();
        window_.showMaximized();
        ++window_.showCount_;
        return wasVisible;
    }

private:
    HostWindow &window_;
};

HostWindow::HostWindow(engine::Project project, ViewControllerFactory makeController)
    : project_(std::move(project)), makeController_(std::move(makeController)), port_(std::make_unique<Port>(*this)) {}

HostWindow::~HostWindow() { endEngine(controller_); }

bool HostWindow::create(const std::string &title, Point origin, Size size) {
    setWindowTitle(QString::fromStdString(title));
    setWindowIcon(QIcon(QStringLiteral(":/zentora/app_icon.png")));
    setGeometry(origin.x, origin.y, size.width, size.height);
    return startEngine(*port_, project_, controller_, makeController_);
}

void HostWindow::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    // An ignored close leaves the window open, so its engine must keep running.
    if (!event->isAccepted()) return;
    endEngine(controller_);
    if (quitOnClose_) QCoreApplication::exit(0);
}

LinuxHost::LinuxHost(int &argc, char **argv)
    : argc_(argc), argv_(argv), arguments_(runner::collectArguments(argc, argv)) {
    // What the version resource is on Windows: it names the per-user data folder.
    QCoreApplication::setOrganizationName(QString::fromUtf8(build_settings::kCompanyName));
    QCoreApplication::setApplicationName(QString::fromUtf8(build_settings::kProductName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build_settings::kVersion));
}

LinuxHost::~LinuxHost() {
    // Widgets must not outlive their QApplication, so the window goes first.
    window_.reset();
    application_.reset();
}

engine::Project LinuxHost::makeProject(std::string_view dataFolder) {
    return engine::Project::fromDataFolder(std::filesystem::path(std::string(dataFolder)));
}

bool LinuxHost::createWindow(engine::Project project, const std::string &title, Point origin, Size size) {
    if (!QCoreApplication::instance()) application_ = engine::qt::makeApplication(argc_, argv_);
    window_ = std::make_unique<HostWindow>(std::move(project));
    return window_->create(title, origin, size);
}

void LinuxHost::setQuitOnClose(bool quit) {
    if (window_) window_->setQuitOnClose(quit);
}

int LinuxHost::runMessageLoop() { return QApplication::exec(); }

void LinuxHost::destroyWindow() { window_.reset(); }

} // namespace runner
