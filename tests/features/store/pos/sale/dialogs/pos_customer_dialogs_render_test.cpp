// Renders the three customer dialogs over a window of 1280x800 and 1920x1080 into the
// temp folder for a person to look at; a cheap check that each fits and has its width.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/sale/dialogs/pos_customer_dialogs.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace pos_customer_dialogs_render_test {

TEST(PosCustomerDialogsRender, AllThreeAtTwoWindowSizes) {
    AppTheme::light().apply(qApp);
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        QWidget window;
        window.resize(size);
        window.show();
        // Built in a lambda because unique_ptr cannot be copied, which rules out an initializer
        // list. The vector is declared after the window and so destroyed first: the dialogs are
        // deleted and leave their parent before the window would delete its children.
        const std::vector<std::pair<QString, std::unique_ptr<QDialog>>> dialogs = [&] {
            std::vector<std::pair<QString, std::unique_ptr<QDialog>>> out;
            out.emplace_back("not_found", std::make_unique<PosCustomerNotFoundDialog>("91", "9876543210", &window));
            out.emplace_back("create", std::make_unique<PosCreateCustomerDialog>("91", "9876543210", QDate(2025, 6, 1),
                                                                                 &window));
            out.emplace_back("add", std::make_unique<PosAddCustomerDialog>("Asha", "98765 43210", &window));
            return out;
        }();
        for (const auto &[tag, d] : dialogs) {
            // The size has to be settled before the move, because centring uses the dialog's width
            // and height.
            d->adjustSize();
            d->move(window.mapToGlobal(QPoint((size.width() - d->width()) / 2, (size.height() - d->height()) / 2)));
            d->show();
            QApplication::processEvents();
            EXPECT_LE(d->height(), size.height());
            const QString name = QStringLiteral("customer_dialog_%1_%2x%3").arg(tag).arg(size.width()).arg(size.height());
            EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d.get()}, name)).size(), 0);
            // Hidden so that it does not lie over the window while the next dialog is drawn.
            d->hide();
        }
        // The indexes follow the order of insertion above: 1 is the create dialog and 2 the add
        // dialog. The widths are read after each was sized and shown.
        EXPECT_EQ(dialogs[1].second->width(), PosCreateCustomerDialog::kWidth);
        EXPECT_EQ(dialogs[2].second->width(), PosAddCustomerDialog::kWidth);
    }
}

} // namespace pos_customer_dialogs_render_test
