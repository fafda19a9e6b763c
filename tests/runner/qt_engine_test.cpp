// The Qt engine layer against the fixture application library, in this process.
#include "core/plugins.h"
#include "engine/engine.h"
#include "engine/qt_engine.h"
#include "support/await.h"
#include "support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibrary>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace qt_engine_test {

namespace {

// The fixture's own record, read through the library the engine loaded.
class Fixture {
public:
    // A library already mapped in this process is not loaded twice, so the record read here is the
    // one the engine's calls write to. The reset clears what earlier tests left, which is why a
    // test makes its Fixture before its controller.
    Fixture() : library_(build_paths::fixtureApp()) {
        EXPECT_TRUE(library_.load()) << library_.errorString().toStdString();
        reset_ = reinterpret_cast<void (*)()>(library_.resolve("fixture_reset"));
        record_ = reinterpret_cast<const char *(*)()>(library_.resolve("fixture_record"));
        reset_();
    }
    // Parsed anew at each call, so a poll sees what was added since the last one. Text that does
    // not parse as an object gives an empty object.
    QJsonObject record() { return QJsonDocument::fromJson(record_()).object(); }
    QStringList calls() {
        QStringList out;
        for (const auto &v : record().value("calls").toArray()) out << v.toString();
        return out;
    }

private:
    QLibrary library_;
    void (*reset_)() = nullptr;
    const char *(*record_)() = nullptr;
};

// The data folder is the folder that holds the fixture library, so the engine finds the library by
// the same rule as in an installed program. The arguments are handed to the library's entry.
engine::Project fixtureProject(std::vector<std::string> args = {}) {
    engine::Project project = engine::Project::fromDataFolder(std::filesystem::path(build_paths::fixtureApp().toStdString()).parent_path());
    project.entryArguments = std::move(args);
    return project;
}

// The handle is an untyped pointer and the cast is unchecked: it holds because this engine's
// native window is a QWidget. The controller must have a view.
QWidget *viewWidget(engine::ViewController &controller) {
    return static_cast<QWidget *>(controller.view()->nativeWindow());
}

// The system's font setting for this process: a fontconfig file of its own that lists the
// font folders given, each holding copies of the given font files. The setting the
// process had comes back at the end.
class FontSetting {
public:
    // qgetenv gives an empty value both for an unset variable and for an empty one, so whether it
    // was set is kept apart.
    FontSetting() : hadFile_(qEnvironmentVariableIsSet("FONTCONFIG_FILE")), file_(qgetenv("FONTCONFIG_FILE")) {}
    // Runs before root_ is removed, so the variable no longer names the file here when that file
    // goes.
    ~FontSetting() { restore(); }

    void restore() {
        if (hadFile_)
            qputenv("FONTCONFIG_FILE", file_);
        else
            qunsetenv("FONTCONFIG_FILE");
    }

    // One folder per list of font files.
    bool use(const QList<QStringList> &folders) {
        // Folder i of the list becomes fontsI under root_: {{sans}, {serif}} gives fonts0 and
        // fonts1. False means a copy or the configuration file failed, and then the environment is
        // left as it was.
        QString dirs;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString folder = root_.filePath(QStringLiteral("fonts%1").arg(i));
            QDir().mkpath(folder);
            for (const QString &font : folders[i]) {
                const QString copy = QDir(folder).filePath(QFileInfo(font).fileName());
                // QFile::copy refuses to overwrite, so a font copied by an earlier call is
                // skipped. Such files stay: a later call can add to a folder but does not take
                // anything out of it.
                if (!QFile::exists(copy) && !QFile::copy(font, copy)) return false;
            }
            dirs += QStringLiteral("<dir>%1</dir>").arg(folder);
        }
        QFile config(root_.filePath(QStringLiteral("fonts.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        // The cache folder lies under root_ too, so the scan of these folders leaves the user's
        // own font cache alone. Both places are filled in one arg call, so a percent sign in a
        // path is not taken for a placeholder.
        config.write(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
                                    "%1<cachedir>%2</cachedir></fontconfig>")
                         .arg(dirs, root_.filePath(QStringLiteral("cache")))
                         .toUtf8());
        config.close();
        // Set only after the file is closed, so a reader that follows the variable finds the whole
        // text. Fonts already loaded do not change by this alone; they need a reload.
        qputenv("FONTCONFIG_FILE", config.fileName().toUtf8());
        return true;
    }

private:
    QTemporaryDir root_;
    bool hadFile_;
    QByteArray file_;
};

} // namespace

TEST(Project, ARelativeDataFolderLiesBesideTheProgramNotInTheWorkingFolder) {
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // Moved only around the call under test and put back before the checks, since the working
    // folder belongs to the whole process.
    QDir::setCurrent(elsewhere.path());
    const engine::Project project = engine::Project::fromDataFolder("data");
    QDir::setCurrent(before);

    const std::filesystem::path program = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(engine::programFolder(), program);
    EXPECT_EQ(project.dataPath, program / "data");
    EXPECT_EQ(project.appLibraryPath, program / "data" / "app.so");
    EXPECT_EQ(project.assetsPath, program / "data" / "assets");
    EXPECT_EQ(project.icuDataPath, program / "data" / "icudtl.dat");
    EXPECT_TRUE(project.entryPoint.empty());
    // An absolute folder is kept as given.
    EXPECT_EQ(engine::Project::fromDataFolder("/opt/x/data").appLibraryPath, "/opt/x/data/app.so");
}

TEST(QtEngine, TheEntryRunsFromTheLoopWithTheViewAndTheArguments) {
    Fixture fixture;
    // The arguments cover a plain one, one with a space, an empty one and one outside ASCII.
    auto controller = engine::ViewController::create(640, 480, fixtureProject({"a", "b c", "", "\xC3\xA9"}));
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    QWidget *view = viewWidget(*controller);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), "engineView");
    EXPECT_EQ(view->size(), QSize(640, 480));
    EXPECT_FALSE(fixture.calls().contains("entry"));  // not inside create: plug-ins come first

    // The entry is still waiting for the event loop here. The poll below runs the loop and with it
    // the entry.
    runner::RegisterPlugins(*controller->engine());
    ASSERT_TRUE(testing_support::pollUntil([&] { return fixture.calls().contains("entry"); }));
    const QStringList calls = fixture.calls();
    // The whole list is compared, so a registration that came after the entry, or twice, fails as
    // well.
    EXPECT_EQ(calls, (QStringList{"register:connectivity", "register:location", "register:printing", "register:share",
                                  "register:sqlite_carrier", "register:url_launcher", "register:web_view", "entry"}));
    const QJsonObject record = fixture.record();
    // The bytes in hex: "b c" is 62 20 63, and the two UTF-8 bytes c3 a9 arrive unchanged. The
    // empty argument keeps its place.
    EXPECT_EQ(record.value("argBytes").toArray(), (QJsonArray{"61", "622063", "", "c3a9"}));
    EXPECT_TRUE(record.value("argvEndsWithNull").toBool());
    EXPECT_EQ(record.value("viewName").toString(), "engineView");
}

TEST(QtEngine, RegistrarsAreStablePerNameAndMissingFunctionsAreNone) {
    Fixture fixture;
    auto controller = engine::ViewController::create(100, 100, fixtureProject());
    engine::Engine &engine = *controller->engine();
    EnginePluginRegistrar *printing = engine.registrarFor("printing");
    EXPECT_STREQ(printing->pluginName, "printing");
    // Asking again gives the same pointer, so it can be compared by address.
    EXPECT_EQ(engine.registrarFor("printing"), printing);
    EXPECT_NE(engine.registrarFor("share"), printing);
    EXPECT_NE(engine.pluginRegistration("zentora_printing_register"), nullptr);
    EXPECT_EQ(engine.pluginRegistration("zentora_no_such_register"), nullptr);
    // No value means the message was not handled and goes on to the window; a zero would count as
    // an answer.
    EXPECT_EQ(controller->handleTopLevelWindowMessage({nullptr, 0x001D, 0, 0}), std::nullopt);  // declines all
}

TEST(QtEngine, TheNextFrameCallbackRunsOnceAfterTheFirstPaint) {
    Fixture fixture;
    auto controller = engine::ViewController::create(320, 200, fixtureProject());
    QWidget *view = viewWidget(*controller);
    int runs = 0;
    controller->engine()->setNextFrameCallback([&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);  // nothing drawn yet

    // Qt can skip painting a widget that an opaque child hides completely. The callback has to
    // come in that case too, so it cannot depend on the view's own paint event alone.
    auto *cover = new QWidget(view);  // an opaque child covers the whole view
    cover->setAutoFillBackground(true);
    cover->setGeometry(view->rect());
    view->show();
    ASSERT_TRUE(testing_support::pollUntil([&] { return runs > 0; }));
    // Two more ways to draw, which must not run the callback a second time.
    controller->forceRedraw();
    view->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // A callback set after the first frame waits for the next one. 1 + 10 gives 11; if the first
    // callback ran again as well, the sum would pass 11.
    controller->engine()->setNextFrameCallback([&] { runs += 10; });
    controller->forceRedraw();
    ASSERT_TRUE(testing_support::pollUntil([&] { return runs == 11; }, std::chrono::seconds(1))) << runs;
}

TEST(QtEngine, DestroyingTheControllerEndsTheViewAndDropsAnEntryNotYetRun) {
    Fixture fixture;
    auto controller = engine::ViewController::create(100, 100, fixtureProject());
    // A QPointer turns null when its widget is deleted, so it can be asked after the controller is
    // gone.
    QPointer<QWidget> view = viewWidget(*controller);
    int runs = 0;
    controller->engine()->setNextFrameCallback([&] { ++runs; });
    controller.reset();
    EXPECT_TRUE(view.isNull());
    // Delivers whatever is still queued: an entry call that outlived the controller would show in
    // the record now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.calls().contains("entry"));
    EXPECT_EQ(runs, 0);
}

TEST(QtEngine, NoEngineAndNoViewWhenTheLibraryOrItsEntryIsMissing) {
    QTemporaryDir empty;
    // A failed load still gives a controller; the failure shows as a null engine and a null view.
    auto missing = engine::ViewController::create(100, 100, engine::Project::fromDataFolder(empty.path().toStdString()));
    EXPECT_EQ(missing->engine(), nullptr);
    EXPECT_EQ(missing->view(), nullptr);

    engine::Project noEntry = fixtureProject();
    // Here the library itself loads, but the entry name is not found in it.
    noEntry.entryPoint = "no_such_entry";
    auto withoutEntry = engine::ViewController::create(100, 100, noEntry);
    EXPECT_EQ(withoutEntry->engine(), nullptr);
    EXPECT_EQ(withoutEntry->view(), nullptr);

    auto unknownFolder = engine::ViewController::create(100, 100, engine::Project{});
    EXPECT_EQ(unknownFolder->engine(), nullptr);

    // The file is now present under the expected name but cannot be loaded, which is a different
    // failure from a missing one.
    QFile junk(QDir(empty.path()).filePath("app.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    auto broken = engine::ViewController::create(100, 100, engine::Project::fromDataFolder(empty.path().toStdString()));
    EXPECT_EQ(broken->engine(), nullptr);
}

// A font installed while the program runs: after the reload the application's font and
// the text of an open window use it, and the window's text is laid out again.
TEST(QtEngine, ReloadingTheSystemFontsAppliesTheNewFontsToTheApplicationAndItsWindows) {
    const QString sans = QStringLiteral("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    const QString serif = QStringLiteral("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf");
    ASSERT_TRUE(QFile::exists(sans) && QFile::exists(serif)) << "scripts/install-deps installs fonts-noto-core";
    Fixture fixture;
    auto controller = engine::ViewController::create(100, 100, fixtureProject());
    engine::Engine &engine = *controller->engine();
    // The application font is shared by the whole process, so it is kept for the end of the test.
    const QFont applicationFont = QApplication::font();

    FontSetting setting;
    ASSERT_TRUE(setting.use({{sans}}));
    engine.reloadSystemFonts();
    EXPECT_FALSE(QFontDatabase::families().contains("Noto Serif"));
    QFont wanted;
    // Families are tried in order. With only Noto Sans installed the second is used; once Noto
    // Serif is there, the first wins without another setFont.
    wanted.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("Noto Sans")});
    wanted.setPixelSize(24);
    QApplication::setFont(wanted);
    QWidget window;
    auto *label = new QLabel(QStringLiteral("Zentora - Sellers App: the quick brown fox jumps over the lazy dog"), &window);
    window.show();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Noto Sans");
    EXPECT_EQ(QFontInfo(label->font()).family(), "Noto Sans");
    const QSize before = label->sizeHint();

    ASSERT_TRUE(setting.use({{sans}, {serif}}));  // a second font folder, with the new font
    EXPECT_EQ(QFontInfo(label->font()).family(), "Noto Sans") << "seen before the reload";
    engine.reloadSystemFonts();
    EXPECT_TRUE(QFontDatabase::families().contains("Noto Serif"));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Noto Serif");
    EXPECT_EQ(QFontInfo(label->font()).family(), "Noto Serif");
    // Made after the reload, so its layout can only come from the new font. An equal size hint
    // shows that the old label dropped its earlier layout.
    auto *fresh = new QLabel(label->text(), &window);
    EXPECT_EQ(label->sizeHint(), fresh->sizeHint()) << "the label's text laid out again in the new font";
    EXPECT_NE(label->sizeHint(), before);

    // The reload comes last, after the variable is back, so that later tests in this process get
    // the system's fonts again. FontSetting's destructor restores the variable but does not
    // reload.
    QApplication::setFont(applicationFont);
    setting.restore();
    engine.reloadSystemFonts();
}

TEST(QtEngine, MonitorDpiOfThePrimaryScreen) {
    EXPECT_EQ(engine::monitorDpi(nullptr), 96);  // offscreen: 100 %
}

} // namespace qt_engine_test
