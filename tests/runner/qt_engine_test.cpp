// The Qt engine layer against the fixture application library, in this process.
#include "core/plugins.h"
#include "engine/engine.h"
#include "engine/qt_engine.h"
#include "support/await.h"
#include "support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    Fixture() : library_(build_paths::fixtureApp()) {
        EXPECT_TRUE(library_.load()) << library_.errorString().toStdString();
        reset_ = reinterpret_cast<void (*)()>(library_.resolve("fixture_reset"));
        record_ = reinterpret_cast<const char *(*)()>(library_.resolve("fixture_record"));
        reset_();
    }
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

engine::Project fixtureProject(std::vector<std::string> args = {}) {
    engine::Project project = engine::Project::fromDataFolder(std::filesystem::path(build_paths::fixtureApp().toStdString()).parent_path());
    project.entryArguments = std::move(args);
    return project;
}

QWidget *viewWidget(engine::ViewController &controller) {
    return static_cast<QWidget *>(controller.view()->nativeWindow());
}

} // namespace

TEST(Project, ARelativeDataFolderLiesBesideTheProgramNotInTheWorkingFolder) {
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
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
    EXPECT_EQ(engine::Project::fromDataFolder("/opt/x/data").appLibraryPath, "/opt/x/data/app.so");
}

TEST(QtEngine, TheEntryRunsFromTheLoopWithTheViewAndTheArguments) {
    Fixture fixture;
    auto controller = engine::ViewController::create(640, 480, fixtureProject({"a", "b c", "", "\xC3\xA9"}));
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    QWidget *view = viewWidget(*controller);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), "engineView");
    EXPECT_EQ(view->size(), QSize(640, 480));
    EXPECT_FALSE(fixture.calls().contains("entry"));  // not inside create: plug-ins come first

    runner::RegisterPlugins(*controller->engine());
    ASSERT_TRUE(testing_support::pollUntil([&] { return fixture.calls().contains("entry"); }));
    const QStringList calls = fixture.calls();
    EXPECT_EQ(calls, (QStringList{"register:connectivity", "register:location", "register:printing", "register:share",
                                  "register:sqlite_carrier", "register:url_launcher", "register:web_view", "entry"}));
    const QJsonObject record = fixture.record();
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
    EXPECT_EQ(engine.registrarFor("printing"), printing);
    EXPECT_NE(engine.registrarFor("share"), printing);
    EXPECT_NE(engine.pluginRegistration("zentora_printing_register"), nullptr);
    EXPECT_EQ(engine.pluginRegistration("zentora_no_such_register"), nullptr);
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

    auto *cover = new QWidget(view);  // an opaque child covers the whole view
    cover->setAutoFillBackground(true);
    cover->setGeometry(view->rect());
    view->show();
    ASSERT_TRUE(testing_support::pollUntil([&] { return runs > 0; }));
    controller->forceRedraw();
    view->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    controller->engine()->setNextFrameCallback([&] { runs += 10; });
    controller->forceRedraw();
    ASSERT_TRUE(testing_support::pollUntil([&] { return runs == 11; }, std::chrono::seconds(1))) << runs;
}

TEST(QtEngine, DestroyingTheControllerEndsTheViewAndDropsAnEntryNotYetRun) {
    Fixture fixture;
    auto controller = engine::ViewController::create(100, 100, fixtureProject());
    QPointer<QWidget> view = viewWidget(*controller);
    int runs = 0;
    controller->engine()->setNextFrameCallback([&] { ++runs; });
    controller.reset();
    EXPECT_TRUE(view.isNull());
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.calls().contains("entry"));
    EXPECT_EQ(runs, 0);
}

TEST(QtEngine, NoEngineAndNoViewWhenTheLibraryOrItsEntryIsMissing) {
    QTemporaryDir empty;
    auto missing = engine::ViewController::create(100, 100, engine::Project::fromDataFolder(empty.path().toStdString()));
    EXPECT_EQ(missing->engine(), nullptr);
    EXPECT_EQ(missing->view(), nullptr);

    engine::Project noEntry = fixtureProject();
    noEntry.entryPoint = "no_such_entry";
    auto withoutEntry = engine::ViewController::create(100, 100, noEntry);
    EXPECT_EQ(withoutEntry->engine(), nullptr);
    EXPECT_EQ(withoutEntry->view(), nullptr);

    auto unknownFolder = engine::ViewController::create(100, 100, engine::Project{});
    EXPECT_EQ(unknownFolder->engine(), nullptr);

    QFile junk(QDir(empty.path()).filePath("app.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    auto broken = engine::ViewController::create(100, 100, engine::Project::fromDataFolder(empty.path().toStdString()));
    EXPECT_EQ(broken->engine(), nullptr);
}

TEST(QtEngine, MonitorDpiOfThePrimaryScreen) {
    EXPECT_EQ(engine::monitorDpi(nullptr), 96);  // offscreen: 100 %
}

} // namespace qt_engine_test
