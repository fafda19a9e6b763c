/*
 * Drives plugin registration, the engine start and the whole host run against fakes that append a
 * line to a log when called, so order and arguments can be compared as one list of strings.
 * Registration is tested first on an engine alone, then inside startEngine, which gets its
 * controller from a factory the test supplies, and last runHost is run on a scripted platform. The
 * engine, window and controller fakes write to a log owned by the test, which has to be declared
 * before them because the controller still logs in its destructor. The platform fake owns its log.
 */
#include "core/engine_start.h"
#include "core/host.h"
#include "core/plugins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host_core_test {

namespace {

using Log = std::vector<std::string>;

// An engine that records what the host asks of it; its registration functions record
// the registrar they are called with.
class RecordingEngine final : public engine::Engine {
public:
    // A registration function is a plain function pointer and receives nothing but the registrar,
    // so the engine puts itself in a static for registration() to find. This allows one live
    // engine at a time: a second would take over the slot, and the destruction of either would
    // clear it.
    explicit RecordingEngine(Log &log) : log_(log) { current() = this; }
    ~RecordingEngine() override { current() = nullptr; }

    // Names and registrars grow together, so a registrar's position in its vector is also the
    // position of its name. registration() depends on that pairing.
    EnginePluginRegistrar *registrarFor(const std::string &name) override {
        log_.push_back("registrar " + name);
        names_.push_back(name);
        registrars_.push_back({nullptr});
        return &registrars_.back();
    }
    EnginePluginRegistrationFunction pluginRegistration(const std::string &symbol) override {
        // A refused symbol returns before it is stored, so the back of symbols_ is the latest
        // function handed out. registration() reads it there, which works because a function is
        // called before the next symbol is asked for.
        if (symbol == missing) return nullptr;
        symbols_.push_back(symbol);
        return &RecordingEngine::registration;
    }
    void setNextFrameCallback(std::function<void()> callback) override {
        log_.push_back("next frame");
        // Stored instead of run, so that a test decides when the first frame happens.
        nextFrame = std::move(callback);
    }
    void reloadSystemFonts() override { log_.push_back("reload fonts"); }

    std::function<void()> nextFrame;
    std::string missing;

private:
    // Returns a reference to the pointer, so the constructor and destructor can assign through it.
    static RecordingEngine *&current() {
        static RecordingEngine *engine = nullptr;
        return engine;
    }
    static void registration(EnginePluginRegistrar *registrar) {
        RecordingEngine *self = current();
        // Subtracting the start of the vector turns the pointer back into an index: the third
        // registrar gives 2, and names_.at(2) is "printing". A registrar from anywhere else has no
        // valid index here.
        const auto index = static_cast<std::size_t>(registrar - self->registrars_.data());
        self->log_.push_back("call " + self->symbols_.back() + " with " + self->names_.at(index));
    }

    Log &log_;
    std::vector<std::string> names_;
    std::vector<std::string> symbols_;
    // The seven kinds fit in the 16 reserved places. A seventeenth push_back would reallocate and
    // leave the pointers already handed out dangling.
    std::vector<EnginePluginRegistrar> registrars_ = [] {
        std::vector<EnginePluginRegistrar> v;
        v.reserve(16);  // registrars stay where they are
        return v;
    }();
};

class RecordingView final : public engine::View {
public:
    engine::NativeWindow nativeWindow() override { return handle; }
    int target = 0;
    // The address of a member gives a non-null handle that differs from view to view, so a test
    // can tell which view was embedded.
    engine::NativeWindow handle = &target;
};

// Engine and view can each be left out, which lets a test reproduce a controller that came up
// incomplete.
class RecordingController final : public engine::ViewController {
public:
    RecordingController(Log &log, bool withEngine, bool withView) : log_(log) {
        if (withEngine) engine_ = std::make_unique<RecordingEngine>(log);
        if (withView) view_ = std::make_unique<RecordingView>();
    }
    // The line is written before the engine and view members are destroyed, since a destructor's
    // body runs ahead of its members' destructors.
    ~RecordingController() override { log_.push_back("controller destroyed"); }
    engine::Engine *engine() override { return engine_.get(); }
    engine::View *view() override { return view_.get(); }
    void forceRedraw() override { log_.push_back("redraw"); }
    std::optional<std::intptr_t> handleTopLevelWindowMessage(const engine::WindowMessage &) override {
        return std::nullopt;
    }
    // Gives the concrete type, because nextFrame is not part of the interface that engine()
    // returns.
    RecordingEngine *recordingEngine() { return engine_.get(); }

private:
    Log &log_;
    std::unique_ptr<RecordingEngine> engine_;
    std::unique_ptr<RecordingView> view_;
};

class RecordingWindow final : public runner::EngineWindowPort {
public:
    explicit RecordingWindow(Log &log) : log_(log) {}
    // Differs from the 1280x720 asked for the whole window, so a log line with 1264x681 proves
    // that the controller was sized from the client area.
    runner::Size clientArea() override { return {1264, 681}; }
    void embedChildWindow(engine::NativeWindow child) override {
        log_.push_back("embed");
        embedded = child;
    }
    bool show() override {
        log_.push_back("show");
        // The start is still expected to succeed with this result, so false from show() must not
        // be taken for a failure.
        return false;
    }
    engine::NativeWindow embedded = nullptr;

private:
    Log &log_;
};

// Builds two lines per kind from the same table that registration uses, fourteen in all. A change
// to the table changes this expectation with it, so the table's content has to be pinned by a test
// of its own.
Log registrationsInOrder() {
    Log expected;
    for (const auto &kind : runner::kPluginKinds) {
        expected.push_back("registrar " + std::string(kind.name));
        expected.push_back("call " + std::string(kind.registrationFunction) + " with " + std::string(kind.name));
    }
    return expected;
}

} // namespace

TEST(PluginKinds, SevenKindsInTheOrderOfRegistration) {
    std::vector<std::string> names;
    for (const auto &kind : runner::kPluginKinds) names.emplace_back(kind.name);
    // Written out by hand on purpose: the tests that derive their expectation from the table would
    // still pass if a kind were dropped or moved.
    EXPECT_EQ(names, (std::vector<std::string>{"connectivity", "location", "printing", "share", "sqlite_carrier",
                                                "url_launcher", "web_view"}));
}

TEST(RegisterPlugins, AsksEachNameOnceInOrderAndCallsItsFunctionWithItsRegistrar) {
    Log log;
    RecordingEngine engine(log);
    runner::RegisterPlugins(engine);
    EXPECT_EQ(log, registrationsInOrder());
}

TEST(RegisterPlugins, AFunctionTheLibraryLacksIsSkipped) {
    Log log;
    RecordingEngine engine(log);
    engine.missing = "zentora_share_register";
    runner::RegisterPlugins(engine);
    Log expected = registrationsInOrder();
    // Just the call disappears and thirteen of the fourteen lines remain, because the registrar is
    // requested even when the function turns out to be null. The symbol must be one from the
    // table, as erase needs an iterator to an existing element.
    expected.erase(std::find(expected.begin(), expected.end(), "call zentora_share_register with share"));
    EXPECT_EQ(log, expected);
}

TEST(StartEngine, RegistersBeforeEmbeddingThenShowsAtOnceAndAfterTheFirstFrame) {
    Log log;
    RecordingWindow window(log);
    std::unique_ptr<engine::ViewController> controller;
    engine::Project project;
    project.entryArguments = {"a"};
    RecordingController *made = nullptr;
    const bool started = runner::startEngine(window, project, controller, [&](int w, int h, const engine::Project &p) {
        log.push_back("create " + std::to_string(w) + "x" + std::to_string(h) + " " + p.entryArguments.at(0));
        auto c = std::make_unique<RecordingController>(log, true, true);
        // The raw pointer is taken before ownership passes to the caller, and stays valid until
        // endEngine destroys the controller.
        made = c.get();
        return c;
    });
    ASSERT_TRUE(started);
    Log expected{"create 1264x681 a"};
    for (auto &line : registrationsInOrder()) expected.push_back(line);
    // Plugins must be registered before the view is embedded, and the frame callback must be set
    // before the redraw that is to produce the frame. The last "show" does not wait for that
    // frame.
    for (const char *line : {"embed", "next frame", "redraw", "show"}) expected.emplace_back(line);
    EXPECT_EQ(log, expected);
    // Establishes that the held controller is the fake made above, which makes the downcast of its
    // view on the next line valid.
    ASSERT_EQ(controller.get(), made);
    auto *view = static_cast<RecordingView *>(controller->view());
    EXPECT_EQ(window.embedded, view->handle);

    // Emptied so that the next comparison covers the frame callback alone: it shows the window
    // once more and embeds nothing again.
    log.clear();
    ASSERT_TRUE(made->recordingEngine()->nextFrame);
    made->recordingEngine()->nextFrame();
    EXPECT_EQ(log, Log{"show"});

    log.clear();
    runner::endEngine(controller);
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(log, Log{"controller destroyed"});
}

TEST(StartEngine, AControllerWithoutEngineOrViewRegistersAndShowsNothing) {
    // The three incomplete combinations; the complete one is covered by the test before.
    for (const auto &[withEngine, withView] : {std::pair{false, true}, {true, false}, {false, false}}) {
        Log log;
        RecordingWindow window(log);
        std::unique_ptr<engine::ViewController> controller;
        const bool started = runner::startEngine(window, engine::Project{}, controller, [&](int, int, const engine::Project &) {
            return std::make_unique<RecordingController>(log, withEngine, withView);
        });
        EXPECT_FALSE(started);
        // The controller is still alive here, so its destruction line has not been written yet. It
        // goes into the log at the end of the round, when the controller is destroyed ahead of the
        // log.
        EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
        EXPECT_NE(controller, nullptr);  // kept until the window goes
    }
}

TEST(StartEngine, ANewControllerReplacesTheOneHeldBefore) {
    Log log;
    RecordingWindow window(log);
    std::unique_ptr<engine::ViewController> controller = std::make_unique<RecordingController>(log, true, true);
    runner::startEngine(window, engine::Project{}, controller, [&](int, int, const engine::Project &) {
        log.push_back("create");
        // Without an engine or view the start stops right after the replacement, which keeps the
        // log to two lines. It also means that no second recording engine exists beside the old
        // one.
        return std::make_unique<RecordingController>(log, false, false);
    });
    // The new controller is made first, and the old one is destroyed when the new one takes its
    // place.
    EXPECT_EQ(log, (Log{"create", "controller destroyed"}));
}

namespace {

// A platform that records each step of the start-up.
class RecordingPlatform final : public runner::HostPlatform {
public:
    bool attachParentConsole() override {
        log.push_back("attach parent console");
        return parentConsole;
    }
    bool debuggerPresent() override {
        log.push_back("debugger?");
        return debugger;
    }
    void attachDebugConsole() override { log.push_back("debug console"); }
    void initializeCom() override { log.push_back("COM"); }
    void uninitializeCom() override { log.push_back("COM uninit"); }
    engine::Project makeProject(std::string_view folder) override {
        log.push_back("project " + std::string(folder));
        engine::Project p;
        p.dataPath = std::string(folder);
        return p;
    }
    std::vector<std::string> collectArguments() override {
        log.push_back("arguments");
        return {"a", "b c"};
    }
    bool createWindow(engine::Project project, const std::string &title, runner::Point origin, runner::Size size) override {
        log.push_back("create \"" + title + "\" (" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + ") " +
                      std::to_string(size.width) + "x" + std::to_string(size.height));
        // Kept for the test, since the log line shows the title and geometry but nothing of the
        // project.
        created = std::move(project);
        return createSucceeds;
    }
    void setQuitOnClose(bool quit) override { log.push_back(quit ? "quit on close" : "no quit on close"); }
    int runMessageLoop() override {
        log.push_back("loop");
        return loopCode;
    }
    void destroyWindow() override { log.push_back("destroy"); }

    // The script for a run, to be set before runHost. The defaults describe a start without parent
    // console or debugger, whose window is created and whose loop ends with 0.
    bool parentConsole = false;
    bool debugger = false;
    bool createSucceeds = true;
    int loopCode = 0;
    engine::Project created;
    Log log;
};

// Removes the two probing steps, so the tests of the main sequence do not depend on whether the
// debugger is queried. "debug console" is left in, so opening one unexpectedly would still fail
// them.
Log withoutConsoleSteps(const Log &log) {
    Log out;
    for (const auto &line : log)
        if (line != "attach parent console" && line != "debugger?") out.push_back(line);
    return out;
}

} // namespace

TEST(RunHost, ADebugConsoleOnlyWithoutAParentConsoleAndWithADebugger) {
    struct Case {
        bool parent;
        bool debugger;
        bool debugConsole;
    };
    // All four combinations, with the expected result last. A parent console rules out a debug
    // console even under a debugger.
    for (const Case &c : {Case{true, true, false}, Case{true, false, false}, Case{false, true, true}, Case{false, false, false}}) {
        RecordingPlatform platform;
        platform.parentConsole = c.parent;
        platform.debugger = c.debugger;
        runner::runHost(platform);
        const bool opened = std::find(platform.log.begin(), platform.log.end(), "debug console") != platform.log.end();
        EXPECT_EQ(opened, c.debugConsole) << "parent " << c.parent << ", debugger " << c.debugger;
        EXPECT_EQ(platform.log.front(), "attach parent console");
    }
}

TEST(RunHost, ANormalRunInTheOrderOfTheStartUp) {
    RecordingPlatform platform;
    platform.parentConsole = true;
    EXPECT_EQ(runner::runHost(platform), 0);
    // The window is destroyed after COM has been released, and the arguments are collected after
    // the project is made but before the window is created.
    EXPECT_EQ(withoutConsoleSteps(platform.log),
              (Log{"COM", "project data", "arguments", "create \"Zentora - Sellers App\" (10, 10) 1280x720", "quit on close",
                   "loop", "COM uninit", "destroy"}));
    EXPECT_EQ(platform.created.dataPath, "data");
    // These come from collectArguments, not from makeProject, so the run has to add them to the
    // project before handing it to createWindow.
    EXPECT_EQ(platform.created.entryArguments, (std::vector<std::string>{"a", "b c"}));
}

TEST(RunHost, ACreationFailureReturnsOneAndDestroysTheWindowOnly) {
    RecordingPlatform platform;
    platform.parentConsole = true;
    platform.createSucceeds = false;
    EXPECT_EQ(runner::runHost(platform), 1);
    // Compared with a normal run, the quit setting, the loop and the COM release are absent, while
    // the window is still destroyed.
    EXPECT_EQ(withoutConsoleSteps(platform.log),
              (Log{"COM", "project data", "arguments", "create \"Zentora - Sellers App\" (10, 10) 1280x720", "destroy"}));
}

TEST(RunHost, TheLoopsExitCodeIsTheProgramsExitCode) {
    RecordingPlatform platform;
    // Differs from both 0 for a normal run and 1 for a failed creation, so neither can be mistaken
    // for it.
    platform.loopCode = 3;
    EXPECT_EQ(runner::runHost(platform), 3);
}

} // namespace host_core_test
