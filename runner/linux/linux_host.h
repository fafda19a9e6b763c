#pragma once
// The Linux host: the start-up of the host core on a Qt main window that holds the view.
#include "core/engine_start.h"
#include "core/host.h"
#include "engine/engine.h"

#include <QApplication>
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

namespace runner {

class HostWindow : public QMainWindow {
    Q_OBJECT
    // How often the window was shown maximised: once at once, once after the first frame.
    Q_PROPERTY(int showCount READ showCount)

public:
    explicit HostWindow(engine::Project project, ViewControllerFactory makeController = engine::ViewController::create);
    ~HostWindow() override;

    // Title, icon and geometry in logical pixels, then the engine; false without engine or view.
    bool create(const std::string &title, Point origin, Size size);
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
    int showCount() const { return showCount_; }

protected:
    // Closing is the end of the window: the engine ends before the loop does.
    void closeEvent(QCloseEvent *event) override;

private:
    class Port;

    engine::Project project_;
    ViewControllerFactory makeController_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<engine::ViewController> controller_;
    bool quitOnClose_ = false;
    int showCount_ = 0;
};

class LinuxHost final : public HostPlatform {
public:
    // Takes the arguments before Qt removes its own options from argv.
    LinuxHost(int &argc, char **argv);
    ~LinuxHost() override;

    bool attachParentConsole() override { return true; }
    bool debuggerPresent() override { return false; }
    void attachDebugConsole() override {}
    void initializeCom() override {}
    void uninitializeCom() override {}
    engine::Project makeProject(std::string_view dataFolder) override;
    std::vector<std::string> collectArguments() override { return arguments_; }
    bool createWindow(engine::Project project, const std::string &title, Point origin, Size size) override;
    void setQuitOnClose(bool quit) override;
    int runMessageLoop() override;
    void destroyWindow() override;

private:
    int &argc_;
    char **argv_;
    std::vector<std::string> arguments_;
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<HostWindow> window_;
};

} // namespace runner
