#pragma once
// The sale screen's estimate companion: saves the bill as an estimate (quotation) without
// an order or a stock change and offers its print, prints a stored estimate through the
// invoice printer, loads one back into the cart, and opens the estimates list with its
// Cancel. It works on the screen's controller and the ports below only, so it runs
// without a window; after each wait it goes on only while the controller lives (a cancel
// is still recorded here when the screen has gone).
//
// Every server step is guarded: offline, estimates are saved, listed, printed, loaded and
// cancelled here and reach the server with the next sync.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"
#include "features/store/pos/sale/pos_companion_hooks.h"
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PosSaleController;

namespace pos_estimate_hooks {

using RowHandler = std::function<QCoro::Task<void>(Json row)>;

struct Ports {
    std::shared_ptr<PosSession> session;    // the store endpoints, the user and the account's stores
    std::shared_ptr<PosMessages> messages;  // bars and the questions
    std::shared_ptr<PosInvoicePrinter> printer;
    std::function<QCoro::Task<bool>(DesktopStoreApi api, int64_t localId, int64_t storeId)> push;
    std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)> sync;
    std::function<QCoro::Task<void>(DesktopStoreApi api, Json row, int64_t storeId)> cancelOnServer;
    // The estimates list; completes when it has closed.
    std::function<QCoro::Task<void>(QPointer<QWidget> context, std::vector<Json> rows, RowHandler onPrint,
                                    RowHandler onLoad, RowHandler onCancel)>
        showList;
};

// The sale screen's session, messages and invoice printer with the estimate store's
// push, sync and cancel and the estimates list dialog.
Ports appPorts(const PosSalePorts &ports);

class PosEstimateCompanion : public std::enable_shared_from_this<PosEstimateCompanion> {
public:
    explicit PosEstimateCompanion(Ports ports);

    // The estimate document of the bill on the screen.
    static Json cartSnapshot(const PosSaleController &page);

    // "Save estimate?", then the save. Nothing while a sale is being placed or another
    // save runs.
    QCoro::Task<void> confirmSaveEstimate(PosSaleController *page);
    // Saves, pushes, resets the screen for the next customer and offers the print.
    QCoro::Task<void> saveEstimate(PosSaleController *page);
    // "Estimate … saved": every answer but "Done" prints. `row` is a pos_estimates row.
    QCoro::Task<void> afterEstimateSaved(PosSaleController *page, Json row);
    QCoro::Task<void> printEstimateRow(PosSaleController *page, Json row);
    // Replaces the cart with the estimate's lines and its customer's name and phone.
    QCoro::Task<void> loadEstimateIntoCart(PosSaleController *page, Json row);
    // Syncs, then lists the store's estimates.
    QCoro::Task<void> showEstimatesDialog(PosSaleController *page);
    // The list's Cancel: cancelled here (and on the server when it can be reached), then a
    // fresh list over the one it was pressed in.
    QCoro::Task<void> cancelEstimate(PosSaleController *page, Json row);

    bool busy() const { return saving_; }

private:
    QCoro::Task<void> save(QPointer<PosSaleController> page);
    void message(PosSaleController *page, const QString &text, PosSnackTone tone) const;

    Ports ports_;
    bool saving_ = false;
    bool listLoading_ = false;
};

// Sets confirmSaveEstimate and showEstimatesDialog on `hooks`, both on one companion.
void install(PosCompanionHooks &hooks, Ports ports);

} // namespace pos_estimate_hooks
