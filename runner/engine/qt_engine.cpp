#include "engine/qt_engine.h"

#include "engine/registrars.h"
#include "core/utils/stack_trace.h"

#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <exception>
#include <utility>

#if defined(ZENTORA_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace engine {
namespace {

using EntryFunction = int (*)(QWidget *view, int argc, const char *const *argv);
using ReportFunction = void (*)(const char *what, const char *stack);

std::atomic<ReportFunction> engineErrorReport{nullptr};

// The stack is taken where the exception is caught: the dispatch of the failed event.
void reportEngineError(const char *what) {
    if (ReportFunction report = engineErrorReport.load()) report(what, stack_trace::capture().c_str());
}

class EngineApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            reportEngineError(e.what());
        } catch (...) {
            reportEngineError("unknown error");
        }
        return false;
    }
};

QString toQString(const std::filesystem::path &path) { return QString::fromStdU16String(path.u16string()); }

// The engine's diagnostics: one line on standard error naming the file.
void sayFailure(const std::filesystem::path &file, const QString &reason) {
    const QString name = file.empty() ? QStringLiteral("application library") : toQString(file);
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(reason));
    std::fflush(stderr);
}

// A font file of the system as it is now, or "" when none is found.
QString installedFontFile() {
#if defined(ZENTORA_FONTCONFIG)
    QString file;
    FcPattern *pattern = FcPatternCreate();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = QString::fromUtf8(reinterpret_cast<const char *>(path));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
#else
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::FontsLocation)) {
        QDirIterator fonts(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
        if (fonts.hasNext()) return fonts.next();
    }
    return {};
#endif
}

// The fonts installed on the system, read again, in every font and every widget in use.
void applySystemFonts() {
#if defined(ZENTORA_FONTCONFIG)
    FcInitReinitialize();  // the configuration and the font folders, as they are now
#endif
    // Qt reads the system's font list once, and again only after its application fonts
    // changed: adding and removing one makes it read the list anew.
    const QString file = installedFontFile();
    if (!file.isEmpty()) {
        const int added = QFontDatabase::addApplicationFont(file);
        if (added >= 0) QFontDatabase::removeApplicationFont(added);
    }
    // A font keeps the face it matched while its thread's font cache lives: without the
    // cache, the application's font and each widget's match again on their next use.
    QFont::cleanup();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    for (QWidget *widget : QApplication::allWidgets()) {
        QEvent changed(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &changed);  // text measured and laid out again
        widget->update();
    }
}

class QtEngine final : public QObject, public Engine {
public:
    QtEngine(QLibrary &library, QWidget *view, std::filesystem::path file)
        : library_(library), view_(view), file_(std::move(file)) {}

    ~QtEngine() override { stopWatching(); }

    EnginePluginRegistrar *registrarFor(const std::string &pluginName) override {
        return registrars_.registrarFor(pluginName);
    }

    EnginePluginRegistrationFunction pluginRegistration(const std::string &symbol) override {
        auto function = reinterpret_cast<EnginePluginRegistrationFunction>(library_.resolve(symbol.c_str()));
        if (!function) sayFailure(file_, QStringLiteral("no plug-in registration %1").arg(QString::fromStdString(symbol)));
        return function;
    }

    void setNextFrameCallback(std::function<void()> callback) override {
        nextFrame_ = std::move(callback);
        if (nextFrame_ && !watching_ && qApp) {
            qApp->installEventFilter(this);
            watching_ = true;
        }
    }

    // A font was installed or removed: the application's font and the open windows take
    // the system's fonts as they are now.
    void reloadSystemFonts() override { applySystemFonts(); }

protected:
    // A frame is drawn once the view, or a widget inside it that covers it, got its paint.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && view_ && watched->isWidgetType() &&
            (watched == view_ || view_->isAncestorOf(static_cast<QWidget *>(watched)))) {
            stopWatching();
            if (auto callback = std::exchange(nextFrame_, nullptr))
                QMetaObject::invokeMethod(view_, std::move(callback), Qt::QueuedConnection);
        }
        return false;
    }

private:
    void stopWatching() {
        if (!watching_) return;
        watching_ = false;
        if (qApp) qApp->removeEventFilter(this);
    }

    QLibrary &library_;
    QPointer<QWidget> view_;
    std::filesystem::path file_;
    PluginRegistrars registrars_;
    std::function<void()> nextFrame_;
    bool watching_ = false;
};

class QtView final : public View {
public:
    explicit QtView(QWidget *widget) : widget_(widget) {}
    ~QtView() override { delete widget_.data(); }

    NativeWindow nativeWindow() override {
        if (!widget_) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<NativeWindow>(widget_->winId());
#else
        return widget_.data();
#endif
    }

    QWidget *widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};

class QtViewController final : public ViewController {
public:
    ~QtViewController() override {
        view_.reset();
        engine_.reset();
        // The library stays loaded (objects of it may still be queued for deletion), and
        // so does its error report.
        library_.reset();
        ownApplication_.reset();
    }

    void start(int width, int height, const Project &project) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "zentora_Sellers";
            static char *argv[] = {name, nullptr};
            ownApplication_ = qt::makeApplication(argc, argv);
        } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            sayFailure(project.appLibraryPath, QStringLiteral("the engine needs a widget application"));
            return;
        }

        const std::filesystem::path &file = project.appLibraryPath;
        if (file.empty() || !file.is_absolute()) {
            sayFailure(file, QStringLiteral("the program's own folder is unknown"));
            return;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            sayFailure(file, QStringLiteral("the file does not exist"));
            return;
        }
        library_ = std::make_unique<QLibrary>(toQString(file));
        if (!library_->load()) {
            sayFailure(file, library_->errorString());
            return;
        }
        const std::string entryName = project.entryPoint.empty() ? qt::kDefaultEntryPoint : project.entryPoint;
        auto entry = reinterpret_cast<EntryFunction>(library_->resolve(entryName.c_str()));
        if (!entry) {
            sayFailure(file, QStringLiteral("no entry point %1").arg(QString::fromStdString(entryName)));
            return;
        }
        if (auto report = reinterpret_cast<ReportFunction>(library_->resolve(qt::kEngineErrorReport)))
            engineErrorReport.store(report);

        QWidget *widget = qt::makeView(width, height);
        view_ = std::make_unique<QtView>(widget);
        engine_ = std::make_unique<QtEngine>(*library_, widget, file);

        arguments_ = project.entryArguments;
        for (const std::string &a : arguments_) argv_.push_back(a.c_str());
        argv_.push_back(nullptr);
        // The entry runs from the event loop, after the host has registered the plug-ins
        // and embedded the view; it is dropped when the view is gone before then.
        QPointer<QWidget> target(widget);
        QMetaObject::invokeMethod(
            widget,
            [this, entry, target] {
                if (target) entry(target, static_cast<int>(arguments_.size()), argv_.data());
            },
            Qt::QueuedConnection);
    }

    Engine *engine() override { return engine_.get(); }
    View *view() override { return view_.get(); }

    // Qt repaints a widget's region minus its opaque children, so each widget of the view
    // is marked: a frame is then drawn even when the application's widgets cover the view.
    void forceRedraw() override {
        QWidget *widget = view_ ? view_->widget() : nullptr;
        if (!widget) return;
        widget->update();
        for (QWidget *child : widget->findChildren<QWidget *>()) child->update();
    }

    std::optional<std::intptr_t> handleTopLevelWindowMessage(const WindowMessage &) override { return std::nullopt; }

private:
    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<QLibrary> library_;
    std::unique_ptr<QtEngine> engine_;
    std::unique_ptr<QtView> view_;
    std::vector<std::string> arguments_;
    std::vector<const char *> argv_;
};

} // namespace

namespace qt {

std::unique_ptr<QApplication> makeApplication(int &argc, char **argv) {
    return std::make_unique<EngineApplication>(argc, argv);
}

QWidget *makeView(int width, int height) {
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("engineView"));
    widget->resize(width, height);
    // A container, not a control: the application's widgets take the focus. A view that
    // took it too would be an unmarked Tab stop around every form in the window.
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

} // namespace qt

std::unique_ptr<ViewController> ViewController::create(int width, int height, const Project &project) {
    auto controller = std::make_unique<QtViewController>();
    controller->start(width, height, project);
    return controller;
}

int monitorDpi(MonitorHandle monitor) {
    QScreen *screen = monitor ? static_cast<QScreen *>(monitor) : QGuiApplication::primaryScreen();
    if (!screen) return 96;
    return qRound(96.0 * screen->devicePixelRatio());
}

// Qt writes its messages through the C run-time's stderr, which the host has reopened.
void resyncOutputStreams() {}

} // namespace engine
