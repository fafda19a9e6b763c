// The host program: one main window, the application library loaded from the `data`
// folder beside the executable, and the event loop.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using RegisterPluginsFn = void (*)();
using EntryFn = int (*)(QMainWindow *, int, const char *const *);
using ReportFn = void (*)(const char *);

// Null until main() has resolved it from the library, and still null if the library does not
// export it; an exception is then dropped without a report.
ReportFn reportEngineError = nullptr;

class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Exceptions must not pass through Qt's event loop, so one thrown by a handler ends here and
    // the event counts as not handled.
    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            if (reportEngineError) reportEngineError(e.what());
        } catch (...) {
            if (reportEngineError) reportEngineError("unknown error");
        }
        return false;
    }
};

// applicationDirPath() needs the application object, so this may be called only once main() has
// made it.
QString libraryPath() {
    const QDir data(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
#if defined(_WIN32)
    return data.filePath(QStringLiteral("app.dll"));
#else
    return data.filePath(QStringLiteral("libapp.so"));
#endif
}

} // namespace

int main(int argc, char **argv) {
    // The version block of the host: company, product and version name the data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Zentora"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentora - Sellers App"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+229"));
    HostApplication app(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zentora - Sellers App"));
    window.resize(1280, 800);

    // QLibrary's destructor does not unload the library, so its code is still there when the
    // window, declared earlier and destroyed later, deletes its widgets.
    QLibrary library(libraryPath());
    if (!library.load()) {
        std::fprintf(stderr, "Cannot load %s: %s\n", qPrintable(libraryPath()), qPrintable(library.errorString()));
        QMessageBox::critical(nullptr, window.windowTitle(),
                              QStringLiteral("The application files are incomplete. Please reinstall."));
        return 1;
    }
    auto registerPlugins = reinterpret_cast<RegisterPluginsFn>(library.resolve("zentora_register_plugins"));
    auto entry = reinterpret_cast<EntryFn>(library.resolve("zentora_app_main"));
    reportEngineError = reinterpret_cast<ReportFn>(library.resolve("zentora_report_engine_error"));
    // Only the entry is required; the other two symbols may be absent.
    if (!entry) {
        std::fprintf(stderr, "Entry point missing in %s\n", qPrintable(libraryPath()));
        return 1;
    }
    if (registerPlugins) registerPlugins();

    // The arguments after the program path, as UTF-8 strings.
    std::vector<std::string> args;
    // QApplication has already taken its own options out of argv and lowered argc: "-style fusion
    // a.txt" leaves just a.txt.
    for (int i = 1; i < argc; ++i) args.emplace_back(QString::fromLocal8Bit(argv[i]).toUtf8().toStdString());
    std::vector<const char *> argp;
    // Pointers are taken only once args is complete, because a growing vector moves its strings
    // and would leave them dangling.
    for (const auto &a : args) argp.push_back(a.c_str());
    argp.push_back(nullptr);
    // The count leaves out the closing null: for two arguments it is 2 and argp[2] is null. Both
    // vectors last until main() returns, so the pointers stay valid during the event loop.
    entry(&window, static_cast<int>(args.size()), argp.data());

    window.showMaximized();
    return app.exec();
}
