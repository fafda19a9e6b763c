// Which option of a product with options goes on the bill.
#include "features/store/pos/sale/pos_sale_controller.h"

#include "core/utils/crash_log.h"
#include "features/store/pos/sale/dialogs/pos_option_chooser_dialog.h"

#include <QPointer>
#include <exception>
#include <utility>
#include <vector>

// optionTurns_ is a queue worked off by the first caller. With A's chooser open, scanning B makes
// the size 2 and B's call returns at once; the loop takes B after A is erased. A finished task
// therefore does not mean that its product was answered.
QCoro::Task<void> PosSaleController::chooseOptionAndAdd(LocalProduct product) {
    optionTurns_.push_back(std::move(product));
    // A chooser is open: this product is asked once the ones before it are answered.
    if (optionTurns_.size() > 1) co_return;
    QPointer<PosSaleController> self(this);
    while (self && !self->optionTurns_.empty()) {
        // Copied, not moved or referenced: the entry must stay in the queue to mark the chooser as
        // busy, and a push during the wait can reallocate the vector.
        LocalProduct next = self->optionTurns_.front();
        try {
            co_await self->chooseOneOption(std::move(next));
        } catch (...) {
            // The error stops here so that the entry is still erased; left in the queue, it would
            // hold back every later product.
            crash_log::append("The option chooser failed: " + crash_log::describe(std::current_exception()));
        }
        if (!self) co_return;
        self->optionTurns_.erase(self->optionTurns_.begin());
    }
}

QCoro::Task<void> PosSaleController::chooseOneOption(LocalProduct product) {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    std::vector<LocalProductOption> options;
    try {
        options = co_await ports.catalog->productOptions(storeId_, product.id);
    } catch (...) {
        if (!self) co_return;
        showMessage({QStringLiteral("Could not read the options of ") + QString::fromStdString(product.name) +
                         QStringLiteral(": ") + QString::fromStdString(crash_log::describe(std::current_exception())),
                     PosSnackTone::red});
        focusBarcodeScan();
        co_return;
    }
    // Placing may have begun while the options were read, and the bill must not change then.
    if (!self || placing_) co_return;
    if (options.empty()) {
        putOnBill(std::move(product), nullptr);
        co_return;
    }

    QPointer<PosOptionChooserDialog> dialog = new PosOptionChooserDialog(product, std::move(options), view_);
    const std::optional<int> answer = co_await ports.messages->showDialog(dialog, RouteOptions{{}, true});
    std::optional<LocalProductOption> chosen;
    if (dialog) {
        // The choice is read before the dialog is deleted, and only an accepted dialog counts.
        if (answer == QDialog::Accepted) chosen = dialog->chosen();
        delete dialog.data();
    }
    if (!self) co_return;
    if (chosen) {
        putOnBill(std::move(product), &*chosen);
        co_return;
    }
    // Nothing goes on the bill; the scan is done with all the same.
    clearScanEntry();
    emit changed();
    focusBarcodeScan();
}
