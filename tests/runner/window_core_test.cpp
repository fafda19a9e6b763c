/*
 * Tests the window code that needs no real window: the scaled start rectangle, the title bar's
 * theme, the life of the window class, the routing of messages and the message loop. The code
 * under test reaches the system through small interfaces. The versions of them here answer from
 * values the test sets, and count or log the calls made. Logs are compared whole, so a call too
 * many or in the wrong place fails just as a missing one does.
 */
#include "core/message_loop.h"
#include "core/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace window_core_test {

namespace {

using Log = std::vector<std::string>;
using runner::WindowRect;

// Writes position, then size: 100,50 1600x900. The expected log lines below use the same form.
std::string text(WindowRect r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

} // namespace

TEST(ScaledWindowRect, ScalesOriginAndSizeByTheMonitorsDpi) {
    struct Case {
        runner::Point origin;
        int dpi;
        WindowRect expected;
    };
    const runner::Size size{1280, 720};
    // The factor is dpi / 96. At 120 it is 1.25: 1280 x 720 becomes 1600 x 900, and an origin of
    // 10 gives 12.5, cut to 12. At 168 it is 1.75, so 1280 becomes 2240.
    const std::vector<Case> cases{
        {{10, 10}, 96, {10, 10, 1280, 720}},
        {{10, 10}, 120, {12, 12, 1600, 900}},
        {{10, 10}, 144, {15, 15, 1920, 1080}},
        {{10, 10}, 168, {17, 17, 2240, 1260}},
        {{-10, -10}, 120, {-12, -12, 1600, 900}},
        // Truncated toward zero, not rounded: 10 x 1.75 = 17.5, -10 x 1.75 = -17.5.
        {{-10, 10}, 168, {-17, 17, 2240, 1260}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runner::scaledWindowRect(c.origin, size, c.dpi), c.expected)
            << "origin " << c.origin.x << "," << c.origin.y << " at " << c.dpi << " dpi gave "
            << text(runner::scaledWindowRect(c.origin, size, c.dpi));
}

TEST(DarkTitleBar, FollowsTheAppsThemeValueWhenItWasRead) {
    EXPECT_EQ(runner::darkTitleBar(std::nullopt), std::nullopt);  // no call at all
    // The value is inverted: zero means dark. One and two both give false, so it is not only the
    // value one that counts as light.
    EXPECT_EQ(runner::darkTitleBar(0u), std::optional(true));
    EXPECT_EQ(runner::darkTitleBar(1u), std::optional(false));  // explicitly not dark
    EXPECT_EQ(runner::darkTitleBar(2u), std::optional(false));
}

namespace {

// Counts the calls instead of making them, so a class registered twice or released too early shows
// in the numbers.
class RecordingClassPort final : public runner::WindowClassPort {
public:
    void registerClass() override { ++registrations; }
    void unregisterClass() override { ++unregistrations; }
    int registrations = 0;
    int unregistrations = 0;
};

// A window object that keeps the class as the host's window does: counted while alive,
// the class registered by Create, released at the end of each Destroy; the destructor
// uncounts itself before its last Destroy.
class CountedWindow {
public:
    // The registry is held by reference and must outlive the window object.
    explicit CountedWindow(runner::WindowClassRegistry &classes) : classes_(classes) { classes_.windowConstructed(); }
    ~CountedWindow() {
        // Must come before destroy: the class is released only when no window object is counted.
        // The other way round, the last object would still count itself and the class would stay
        // registered.
        classes_.windowReleased();
        destroy();
    }
    void create() {
        // Creating starts by ending an earlier window. This object is still counted, so the class
        // cannot be released here.
        destroy();
        classes_.registerIfNeeded();
    }
    void destroy() { classes_.unregisterIfUnused(); }

private:
    runner::WindowClassRegistry &classes_;
};

} // namespace

TEST(WindowClassRegistry, RegisteredOnceWhileAnyWindowObjectLives) {
    RecordingClassPort port;
    runner::WindowClassRegistry classes(port);
    EXPECT_FALSE(classes.window_class_registered());

    auto first = std::make_unique<CountedWindow>(classes);
    auto second = std::make_unique<CountedWindow>(classes);
    first->create();
    second->create();
    // The second create finds the class already there and registers nothing.
    EXPECT_EQ(port.registrations, 1);
    EXPECT_EQ(classes.active_window_count(), 2);
    EXPECT_TRUE(classes.window_class_registered());

    // The count falls from two to one, so the class stays for the other object.
    first.reset();
    EXPECT_EQ(port.unregistrations, 0);
    EXPECT_TRUE(classes.window_class_registered());
    second->destroy();  // the window is gone, its object still lives
    EXPECT_EQ(port.unregistrations, 0);

    // Now the count reaches zero and the class goes.
    second.reset();
    EXPECT_EQ(port.unregistrations, 1);
    EXPECT_EQ(classes.active_window_count(), 0);
    EXPECT_FALSE(classes.window_class_registered());

    // After the release the next window must register again, so the total becomes two.
    CountedWindow third(classes);
    third.create();
    EXPECT_EQ(port.registrations, 2);
    EXPECT_TRUE(classes.window_class_registered());
}

namespace {

// Only the addresses of these two matter: they serve as distinct handles that are not null, and
// nothing reads through them.
int windowTarget = 0;
int childTarget = 0;
engine::NativeWindow const kWindow = &windowTarget;
engine::NativeWindow const kChild = &childTarget;

// Records what the routing does to the window, with the engine's share when it has a view
// controller.
class RecordingOps final : public runner::WindowOps {
public:
    bool hasViewController() override { return viewController; }
    // Logged before it answers, so the engine being asked is visible even when it declines. An
    // empty answer means declined; any number, zero included, means handled.
    std::optional<std::intptr_t> engineHook(const engine::WindowMessage &m) override {
        log.push_back("hook " + std::to_string(m.message));
        return hookAnswer;
    }
    void reloadSystemFonts() override { log.push_back("reload fonts"); }
    void clearWindowHandle() override { log.push_back("clear handle"); }
    void destroy() override { log.push_back("destroy"); }
    // Questions such as this one are left out of the log, which holds only what is done to the
    // window and what is passed to the engine or the default.
    bool quitOnClose() override { return quit; }
    void postQuitMessage(int code) override { log.push_back("post quit " + std::to_string(code)); }
    void setWindowPos(engine::NativeWindow window, WindowRect rect, unsigned flags) override {
        log.push_back("set pos " + who(window) + " " + text(rect) + " flags " + std::to_string(flags));
    }
    engine::NativeWindow childContent() override { return child; }
    // A fixed area, which the child must fill exactly: 0,0 1264x681 in the expected moves.
    WindowRect clientArea() override { return {0, 0, 1264, 681}; }
    void moveWindow(engine::NativeWindow window, WindowRect rect) override {
        log.push_back("move " + who(window) + " " + text(rect));
    }
    void setFocus(engine::NativeWindow window) override { log.push_back("focus " + who(window)); }
    void applySystemTheme(engine::NativeWindow window) override { log.push_back("theme " + who(window)); }
    std::intptr_t defaultProcessing(const engine::WindowMessage &m) override {
        log.push_back("default " + std::to_string(m.message));
        // No other case in the table ends in this number, so a result of 77 proves that the
        // default's answer was passed back.
        return 77;
    }

    bool viewController = false;
    std::optional<std::intptr_t> hookAnswer;
    bool quit = false;
    engine::NativeWindow child = nullptr;
    Log log;

private:
    static std::string who(engine::NativeWindow w) { return w == kWindow ? "window" : w == kChild ? "child" : "?"; }
};

} // namespace

TEST(RouteWindowMessage, WhatEachMessageDoesToTheWindow) {
    using namespace runner::win32;
    // Left, top, right and bottom, not a size. The window must become 1700 - 100 = 1600 wide and
    // 950 - 50 = 900 high.
    runner::SuggestedRect suggested{100, 50, 1700, 950};
    // The message carries the rectangle's address as a number, so the rectangle has to live until
    // the cases have run.
    const auto suggestedParam = reinterpret_cast<std::intptr_t>(&suggested);
    const std::string noActivateNoZOrder = std::to_string(kSwpNoZOrder | kSwpNoActivate);
    // 15 in decimal; stands for a message the routing has no rule for.
    constexpr unsigned kWmPaint = 0x000F;

    struct Case {
        const char *name;
        unsigned message;
        std::uintptr_t wparam;
        std::intptr_t lparam;
        bool quit;
        bool child;
        bool viewController;
        std::optional<std::intptr_t> hookAnswer;
        Log expected;
        std::intptr_t result;
    };
    // With a view controller the engine is asked first, and an answer ends the routing: size
    // answered with 5 logs only "hook 5", and the child is not moved. Destroy answered with 0
    // stops there as well. When the engine declines, the window's own rule follows. A font change
    // then reloads the fonts and still goes to the default, while without an engine it goes there
    // directly.
    const std::vector<Case> cases{
        {"destroy, quit on close", kWmDestroy, 0, 0, true, true, false, {},
         {"clear handle", "destroy", "post quit 0"}, 0},
        {"destroy, no quit", kWmDestroy, 0, 0, false, true, false, {}, {"clear handle", "destroy"}, 0},
        {"dpi changed", kWmDpiChanged, 0x00780078, suggestedParam, false, true, false, {},
         {"set pos window 100,50 1600x900 flags " + noActivateNoZOrder}, 0},
        {"size with a child", kWmSize, 0, 0, false, true, false, {}, {"move child 0,0 1264x681"}, 0},
        {"size without a child", kWmSize, 0, 0, false, false, false, {}, {}, 0},
        {"deactivated", kWmActivate, 0, 0, false, true, false, {}, {"focus child"}, 0},
        {"activated", kWmActivate, 1, 0, false, true, false, {}, {"focus child"}, 0},
        {"activated without a child", kWmActivate, 1, 0, false, false, false, {}, {}, 0},
        {"colorization changed", kWmDwmColorizationColorChanged, 0, 0, false, true, false, {}, {"theme window"}, 0},
        {"any other", kWmPaint, 0, 0, false, true, false, {}, {"default 15"}, 77},
        {"font change without engine", kWmFontChange, 0, 0, false, true, false, {}, {"default 29"}, 77},
        {"handled by the engine", kWmSize, 0, 0, true, true, true, 5, {"hook 5"}, 5},
        {"destroy handled by the engine", kWmDestroy, 0, 0, true, true, true, 0, {"hook 2"}, 0},
        {"declined by the engine", kWmSize, 0, 0, false, true, true, {}, {"hook 5", "move child 0,0 1264x681"}, 0},
        {"font change declined by the engine", kWmFontChange, 0, 0, false, true, true, {},
         {"hook 29", "reload fonts", "default 29"}, 77},
        {"font change handled by the engine", kWmFontChange, 0, 0, false, true, true, 3, {"hook 29"}, 3},
    };
    for (const Case &c : cases) {
        // New for each case, so no log or setting carries over.
        RecordingOps ops;
        ops.quit = c.quit;
        ops.child = c.child ? kChild : nullptr;
        ops.viewController = c.viewController;
        ops.hookAnswer = c.hookAnswer;
        const std::intptr_t result = runner::routeWindowMessage(ops, {kWindow, c.message, c.wparam, c.lparam});
        EXPECT_EQ(ops.log, c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

namespace {

// Gives the prepared answers one after another in place of a system queue. What the loop does with
// each message is logged.
class ScriptedPump final : public runner::MessagePump {
public:
    explicit ScriptedPump(std::deque<int> answers) : answers_(std::move(answers)) {}
    int getMessage() override {
        // Counts every request, the one that ends the loop too.
        ++asked;
        if (answers_.empty()) return 0;  // a loop that went on past an error still ends
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void translateMessage() override { log.push_back("translate"); }
    void dispatchMessage() override { log.push_back("dispatch"); }
    int asked = 0;
    Log log;

private:
    std::deque<int> answers_;
};

} // namespace

TEST(PumpMessages, EndsAtTheQuitMessageAndAtAnError) {
    const Log two{"translate", "dispatch", "translate", "dispatch"};
    // -1 is not zero, so a loop that only tested for zero would go on and handle a third message.
    // Three requests and two handled messages show that it stopped.
    ScriptedPump failing({1, 1, -1});
    runner::pumpMessages(failing);
    EXPECT_EQ(failing.log, two);
    EXPECT_EQ(failing.asked, 3);

    // The 1 behind the quit answer must stay unread: a fourth request would mean the loop went on
    // after quitting.
    ScriptedPump quitting({1, 1, 0, 1});
    runner::pumpMessages(quitting);
    EXPECT_EQ(quitting.log, two);
    EXPECT_EQ(quitting.asked, 3);
}

} // namespace window_core_test
