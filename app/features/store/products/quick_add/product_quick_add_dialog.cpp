/*
 * Shows the quick-add product form in a modal dialog for the sale screen and hands its result back
 * to the waiting caller. The form reports through onClose, which stores the result and closes the
 * dialog; open() then resumes and returns what was stored.
 */
#include "features/store/products/quick_add/product_quick_add_dialog.h"

#include "core/widgets/app_navigator.h"
#include "core/widgets/unsaved_changes.h"
#include "features/store/pos/sale/pos_quick_add_install.h"
#include "features/store/products/quick_add/product_quick_add_page.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

QCoro::Task<std::optional<ProductQuickAddResult>> ProductQuickAddPosForm::open(QWidget *screen,
                                                                               PosQuickAddRequest request,
                                                                               OnSaved onSaved) {
    QWidget *window = screen ? screen->window() : nullptr;
    QPointer<QDialog> dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("quickAddDialog"));
    dialog->setWindowTitle(QStringLiteral("Quick Add New Item"));
    // Shared between open() and the onClose closure, so storing a result stays valid whichever of
    // the two ends first.
    auto result = std::make_shared<std::optional<ProductQuickAddResult>>();
    ProductQuickAddPage::Options options;
    options.fromPos = true;
    options.initialName = request.initialName;
    options.initialBarcode = request.initialBarcode;
    options.onSaved = std::move(onSaved);
    // The result is stored before the dialog is checked, so it is kept even when the dialog is
    // already gone.
    options.onClose = [dialog, result](std::optional<ProductQuickAddResult> r) {
        *result = std::move(r);
        if (!dialog) return;
        if (*result)
            dialog->accept();
        else
            dialog->reject();
    };
    auto *page = new ProductQuickAddPage(request.storeId, std::move(options), dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    dialog->setFixedWidth(kWidth);
    // Leaves 48 pixels of the window's height free, within 480 to 900: a window 700 high gives
    // 652, one 1200 high gives 900, and one 400 high gives 480.
    const int room = window ? window->height() - 48 : kMaxHeight;
    dialog->resize(kWidth, std::clamp(room, 480, kMaxHeight));
    // Neither Esc nor a click outside throws away what was typed: the form's own buttons close it.
    const RouteOptions route{.arguments = EscNoHide::arguments(), .barrierDismissible = false};
    QDialog *shown = dialog.data();
    co_await showAppDialog(shown, route);
    // The dialog may have been destroyed with its parent window during the wait; the QPointer is
    // then null.
    if (dialog) dialog->deleteLater();
    co_return *result;
}

namespace product_quick_add {

void installPosForm() {
    pos_sale_ports::setQuickAddFormFactory([] { return std::make_shared<ProductQuickAddPosForm>(); });
}

} // namespace product_quick_add
