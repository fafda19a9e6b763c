// The real-window tests' program: it starts a private X server (Xvfb) before Qt picks its
// platform, so the app draws into a real X window through the xcb platform and the keys
// sent with xdotool come through the platform's whole key path. Without Xvfb or xdotool
// the tests skip and say why.
#include "real_window/x_session.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    }
    real_window::XSession session;
    if (!listing) session.start();
    qputenv("QT_QPA_PLATFORM", session.running() ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    return rc;
}
