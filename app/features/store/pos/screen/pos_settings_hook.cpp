/*
 * Runs the settings dialog of the sale screen from opening to applying the result. The hook's
 * coroutine awaits the printer list, shows the dialog and completes when it closes, while saving
 * starts a separate coroutine that works through the callbacks built by stepsFor. Services come in
 * through Ports, where an empty entry turns its step into a no-op or a fallback. The controller is
 * held by a QPointer and checked again after waits, since the screen can close during one.
 */
#include "features/store/pos/screen/pos_settings_hook.h"

#include "core/utils/async.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"
#include "platform/platform_services.h"

#include <QLineEdit>
#include <QPointer>

namespace pos_settings_hook {

namespace {

constexpr std::chrono::milliseconds kMessageDuration{2000};

// The parameters are taken by value because they must live in the coroutine while it is suspended;
// references could dangle once the caller's scope has ended.
QCoro::Task<void> pushIfOpen(QPointer<PosSaleController> self, Ports ports, std::string holdWorkspace) {
    // Only while the sale screen is open; a failed or offline push stays silent.
    if (!self || !ports.pushHoldWorkspace || !ports.session) co_return;
    const int64_t storeId = self->storeId();
    try {
        co_await ports.pushHoldWorkspace(ports.session->storeApi(), std::move(holdWorkspace), storeId);
    } catch (...) {
    }
}

QCoro::Task<bool> saveRecord(Ports ports, int64_t storeId, PosSettings record) {
    // Without a settings store the save reports false, the same as a save that did not succeed.
    if (!ports.settings) co_return false;
    co_return co_await ports.settings->save(storeId, std::move(record));
}

QCoro::Task<PosSettings> loadRecord(Ports ports, int64_t storeId, PosSettings fallback) {
    // Without a store the caller's record comes back unchanged, so the steps after the reload work
    // on the settings already in memory.
    if (!ports.settings) co_return fallback;
    co_return co_await ports.settings->load(storeId);
}

QCoro::Task<void> savePrinter(Ports ports, int64_t storeId, PosSettingsPrintChoice choice) {
    if (ports.savePrinterSettings) co_await ports.savePrinterSettings(storeId, printerUpdate(choice));
}

pos_settings_save::Steps stepsFor(QPointer<PosSaleController> self, const Ports &ports) {
    // Fixed once for the save, the print choice and the reload, so all three address the same
    // store even if the controller is gone by then.
    const int64_t storeId = self ? self->storeId() : 0;
    pos_settings_save::Steps steps;
    // The steps check `self` when they run, not when they are built. Saving the record and the
    // print choice needs only the ports and the store id, so both can still run after the screen
    // has closed.
    steps.currentRecord = [self] { return self ? self->settings() : PosSettings{}; };
    steps.setRecord = [self](const PosSettings &record) {
        if (self) self->editBill([&](PosSaleModel &bill) { bill.settings = record; });
    };
    steps.save = [ports, storeId](PosSettings record) { return saveRecord(ports, storeId, std::move(record)); };
    steps.pushHoldWorkspace = [self, ports](std::string ws) { return pushIfOpen(self, ports, std::move(ws)); };
    steps.savePrinterSettings = [ports, storeId](PosSettingsPrintChoice c) { return savePrinter(ports, storeId, c); };
    steps.load = [self, ports, storeId] {
        return loadRecord(ports, storeId, self ? self->settings() : PosSettings{});
    };
    steps.applyToBill = [self](const PosSettings &saved) {
        if (self) applyToBill(*self, saved);
    };
    steps.showMessage = [self, ports](const PosSettingsSavedMessage &m) {
        if (!self || !ports.messages) return;
        const QString mark = m.saved ? QStringLiteral("✓  ") : QStringLiteral("⚠  ");
        ports.messages->showSnackBar(self->view(), PosSnackBar{mark + m.text,
                                                               m.saved ? PosSnackTone::green : PosSnackTone::orange,
                                                               kMessageDuration});
    };
    return steps;
}

QCoro::Task<void> showSettingsDialog(Ports ports, QPointer<PosSaleController> self) {
    // The printers first; a failed listing offers only the system default.
    std::vector<platform::PrinterInfo> printers;
    try {
        if (ports.listPrinters) printers = co_await ports.listPrinters();
    } catch (...) {
        printers.clear();
    }
    // The screen may have closed while the printers were being listed.
    if (!self || !ports.messages) co_return;
    // The dialog is a child of the view, so it can be deleted with the screen during the wait
    // below. The QPointer then turns null and the final deleteLater is skipped.
    QPointer<PosSettingsDialog> dialog =
        makeDialog(PosSettingsDialogModel(self->settings(), self->taxes(), std::move(printers)), self->view());
    dialog->setOnSave([self, ports, dialog](const PosSettingsDialogModel &model) {
        // Detached, so the save handler need not wait and the work can go on after the dialog has
        // closed. The dialog and the controller are passed as guarded pointers because either may
        // vanish first.
        async::detached(pos_settings_save::run(model, QPointer<QDialog>(dialog.data()), stepsFor(self, ports)));
    });
    co_await ports.messages->showDialog(dialog.data(), RouteOptions{});
    if (dialog) dialog->deleteLater();
}

} // namespace

Ports appPorts(const PosSalePorts &sale) {
    Ports p;
    p.settings = sale.settings;
    p.session = sale.session;
    p.messages = sale.messages;
    p.listPrinters = []() -> QCoro::Task<std::vector<platform::PrinterInfo>> {
        // Looked up when the list is asked for, not when the ports are built. The local shared_ptr
        // keeps the service alive until the listing has finished.
        const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
        if (!service) co_return std::vector<platform::PrinterInfo>{};
        co_return co_await service->listPrinters();
    };
    p.pushHoldWorkspace = [](DesktopStoreApi api, std::string ws, int64_t storeId) {
        return PosFloorSync::pushHoldWorkspace(std::move(api), std::move(ws), storeId);
    };
    p.savePrinterSettings = [](int64_t storeId, PrinterSettingsUpdate update) {
        return PosReceiptHelper::savePrinterSettings(storeId, std::move(update));
    };
    return p;
}

std::function<QCoro::Task<void>(PosSaleController *)> makeHook(Ports ports) {
    return [ports](PosSaleController *controller) {
        // The coroutine gets its own copy of the ports and a guarded pointer, so neither the
        // returned function nor the controller has to outlive it.
        return showSettingsDialog(ports, QPointer<PosSaleController>(controller));
    };
}

PosSettingsDialog *makeDialog(PosSettingsDialogModel model, QWidget *parent) {
    auto *dialog = new PosSettingsDialog(std::move(model), parent);
    // A negative default would put a negative charge on every new bill.
    dialog->packagingField()->setValidator(pos_sale_widgets::unsignedDecimalValidator(dialog->packagingField()));
    return dialog;
}

PrinterSettingsUpdate printerUpdate(const PosSettingsPrintChoice &choice) {
    PrinterSettingsUpdate u;
    // A missing name is passed on as an explicit clear, not just as an unset field.
    if (choice.printerName) u.printerName = *choice.printerName;
    else u.clearPrinter = true;
    u.paperSize = choice.paperSize;
    u.directPrint = choice.directPrint;
    return u;
}

void applyToBill(PosSaleController &controller, const PosSettings &saved) {
    const PosSettingsBillChanges changes = PosSettingsDialogModel::billChanges(saved);
    // Payment splits already on the bill do not survive this edit: its last step replaces the
    // whole list.
    controller.editBill([&](PosSaleModel &bill) {
        bill.saleType = changes.saleType;
        bill.setDeliveryType(changes.deliveryType);
        bill.packagingController = changes.packagingText;
        if (changes.lineDiscountPercent) {
            for (CartLine &line : bill.cart) {
                // A discount already on the line wins: with a default of 5, a line at 0 gets 5 and
                // a line at 10 keeps its 10.
                if (line.discountPercent <= 0) pos_page::applyDiscountPercent(line, *changes.lineDiscountPercent);
            }
        }
        // Both must be empty, so a bill already under way keeps the country and state it has.
        if (bill.cart.empty() && bill.billingAddress.isEmpty()) bill.applyDefaultBillingGeo();
        // After the lines and charges: the amount payable now is the bill's as it now stands.
        bill.paymentSplits = {PaymentSplit{changes.paymentMethod, bill.payableNow(), QString()}};
    });
}

} // namespace pos_settings_hook
