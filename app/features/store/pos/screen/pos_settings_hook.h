#pragma once
// The sale screen's POS settings hook: lists the printers, opens the settings dialog
// over the screen and, on "Save Settings", saves the record, pushes the hold workspace,
// stores the print choice, reloads the record and applies the new defaults to the bill.
#include "data/api/desktop_store_api.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/pos/settings/pos_settings_dialog.h"
#include "platform/print_service.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PosSaleController;

namespace pos_settings_hook {

struct Ports {
    std::shared_ptr<PosSettingsStore> settings;
    std::shared_ptr<PosSession> session;
    std::shared_ptr<PosMessages> messages;
    std::function<QCoro::Task<std::vector<platform::PrinterInfo>>()> listPrinters;
    std::function<QCoro::Task<bool>(DesktopStoreApi api, std::string holdWorkspace, int64_t storeId)> pushHoldWorkspace;
    std::function<QCoro::Task<void>(int64_t storeId, PrinterSettingsUpdate update)> savePrinterSettings;
};

// The sale screen's settings, session and messages with the registered print service,
// the floor push and the print preferences.
Ports appPorts(const PosSalePorts &ports);

// PosCompanionHooks::showSettingsDialog: completes when the dialog has closed.
std::function<QCoro::Task<void>(PosSaleController *)> makeHook(Ports ports);

// The dialog as the hook shows it: the packaging field takes no sign.
PosSettingsDialog *makeDialog(PosSettingsDialogModel model, QWidget *parent);

// The print preferences of a save: no printer clears the one saved before.
PrinterSettingsUpdate printerUpdate(const PosSettingsPrintChoice &choice);

// The saved defaults onto the bill: sales and delivery type, packaging, one split of the
// default method for the amount payable now, the default discount on lines without one
// and, for an empty cart with an empty billing address, the default country and state.
void applyToBill(PosSaleController &controller, const PosSettings &saved);

} // namespace pos_settings_hook
