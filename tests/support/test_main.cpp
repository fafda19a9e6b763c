#include "core/pdf/pdf_shaping.h"
#include "support/build_paths.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The test programs sit outside the program folder: the faces documents shape the
    // scripts in are read where the build copied them.
    pdf::script_faces::setFolder(build_paths::labelFontDir());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
