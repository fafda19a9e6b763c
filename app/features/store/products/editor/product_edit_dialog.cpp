/*
 * Hosts the product editor page in a modal dialog: edit() sizes and centres it over the caller's
 * window, shows it with a guard against losing unsaved changes, and deletes it once the wait ends.
 */
#include "features/store/products/editor/product_edit_dialog.h"

#include "core/widgets/app_navigator.h"
#include "core/widgets/unsaved_changes.h"
#include "features/store/products/editor/product_edit_page.h"

#include <QPointer>
#include <QVBoxLayout>

ProductEditDialog::ProductEditDialog(int64_t storeId, LocalProduct product, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("productEditDialog"));
    setWindowTitle(QStringLiteral("Edit Product"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new ProductEditPage(storeId, std::move(product), this);
    page_->setHostDialog(this);
    layout->addWidget(page_);
}

// A 1280 by 800 window gives 1232 by 752; a 600 by 400 one gives the minimum, 640 by 480, and the
// dialog is then larger than the window.
QSize ProductEditDialog::sizeFor(QSize window) {
    return QSize(std::max(window.width() - 2 * kMargin, kMinimum.width()),
                 std::max(window.height() - 2 * kMargin, kMinimum.height()));
}

QCoro::Task<void> ProductEditDialog::edit(QWidget *caller, int64_t storeId, LocalProduct product) {
    QWidget *window = caller ? caller->window() : nullptr;
    // Guarded because the parent window may be destroyed during the wait and take the dialog with
    // it.
    QPointer<ProductEditDialog> dialog = new ProductEditDialog(storeId, std::move(product), window);
    const QSize area = window ? window->size() : QSize(1280, 800);
    dialog->resize(sizeFor(area));
    if (window) {
        const QPoint centre = window->mapToGlobal(window->rect().center());
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    RouteOptions route{{}, true};
    route.mayDismiss = unsaved_changes::dismissGuard(dialog.data(), dialog->page());
    co_await showAppDialog(dialog.data(), std::move(route));
    if (dialog) dialog->deleteLater();
}
