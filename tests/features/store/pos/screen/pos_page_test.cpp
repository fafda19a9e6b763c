// The sale screen's place in the shell: the page of one store under the key "pos",
// rendered at both window sizes into the temp folder for a person to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_page.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_page_test {

TEST(PosPage, KeepsItsStoreAndRendersAtBothSizes) {
    AppTheme::light().apply(qApp);
    QWidget window;
    QVBoxLayout *body = render_util::pageWithAppBar(&window, QStringLiteral("Demo Kirana Store \u00b7 POS"));
    auto *page = new PosPage(7, &window);
    body->addWidget(page, 1);
    EXPECT_EQ(page->storeId(), 7);
    EXPECT_EQ(page->objectName(), QStringLiteral("pos"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(page->width(), size.width());
        const QString path =
            QDir(render_util::renderDir()).filePath(QStringLiteral("pos_page_%1.png").arg(size.width()));
        EXPECT_TRUE(window.grab().toImage().save(path));
    }
}

} // namespace pos_page_test
