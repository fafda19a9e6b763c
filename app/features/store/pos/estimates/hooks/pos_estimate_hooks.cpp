/*
 * Runs the estimate actions of the sale screen as coroutines that share one companion object.
 * Saving goes from the question to the local write, the push, the reset of the screen and the
 * offer to print. The list path syncs, reads the stored rows and hands the dialog three handlers
 * that lead back into printing, loading and cancelling; a cancel then opens the list again. Two
 * flags, one for saving and one for reading the list, turn away a second press. The screen may go
 * during any wait, so each coroutine holds the controller through a QPointer and tests it again
 * before touching it.
 */
#include "features/store/pos/estimates/hooks/pos_estimate_hooks.h"

#include "core/utils/crash_log.h"
#include "features/session/website_address.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/estimates/pos_estimate_dialogs.h"
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "features/store/pos/estimates/pos_estimates_dialog.h"
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>
#include <map>

namespace pos_estimate_hooks {

namespace {

namespace text = pos_estimate_rules::text;
// Upper bound for the count of open estimates shown on the screen; each update of the count is
// held to it.
constexpr int kMaxCount = 999999;

// Takes the exception as a pointer, so it can be called from a catch-all block. It only logs; a
// caller that wants the cashier to know shows its own message.
void logFailure(const char *action, const std::exception_ptr &error) {
    crash_log::logUncaught(std::string(action) + ": " + crash_log::describe(error));
}

// Blank text counts as missing, so the value_or chains in loadEstimateIntoCart move on to their
// next source. Filled text is returned untrimmed.
std::optional<QString> filledText(const Json &v) {
    const std::optional<std::string> t = json_util::asText(v);
    if (!t || QString::fromStdString(*t).trimmed().isEmpty()) return std::nullopt;
    return QString::fromStdString(*t);
}

// The list's handlers, as coroutines of their own: the list may be gone before they end.
QCoro::Task<void> printFromList(std::weak_ptr<PosEstimateCompanion> weak, QPointer<PosSaleController> self, Json row) {
    // The locked pointer lives until the end of the if statement and so keeps the companion alive
    // across the whole wait.
    if (auto companion = weak.lock(); companion && self) co_await companion->printEstimateRow(self, std::move(row));
}

QCoro::Task<void> loadFromList(std::weak_ptr<PosEstimateCompanion> weak, QPointer<PosSaleController> self, Json row) {
    if (auto companion = weak.lock(); companion && self) co_await companion->loadEstimateIntoCart(self, std::move(row));
}

QCoro::Task<void> cancelFromList(std::weak_ptr<PosEstimateCompanion> weak, QPointer<PosSaleController> self, Json row) {
    // The controller is not tested here, unlike in the two handlers above: cancelEstimate still
    // marks the row as cancelled when the screen has gone.
    if (auto companion = weak.lock()) co_await companion->cancelEstimate(self, std::move(row));
}

} // namespace

Ports appPorts(const PosSalePorts &sale) {
    Ports p;
    p.session = sale.session;
    p.messages = sale.messages;
    p.printer = sale.printer;
    p.push = &PosEstimateService::pushToServer;
    p.sync = &PosEstimateService::syncWithServer;
    p.cancelOnServer = &PosEstimateService::cancelOnServer;
    // A plain forwarding function, not a coroutine: it returns the dialog's own task, and the
    // arguments are moved straight through.
    p.showList = [](QPointer<QWidget> context, std::vector<Json> rows, RowHandler onPrint, RowHandler onLoad,
                    RowHandler onCancel) -> QCoro::Task<void> {
        return PosEstimatesDialog::show(std::move(context), std::move(rows), std::move(onPrint), std::move(onLoad),
                                        std::move(onCancel));
    };
    return p;
}

// The object must be owned by a shared_ptr, as install makes it, because the coroutines call
// shared_from_this, which throws without such an owner.
PosEstimateCompanion::PosEstimateCompanion(Ports ports) : ports_(std::move(ports)) {}

// Does nothing when the controller has gone or there is no messages port, so callers can pass
// their QPointer without a test of their own.
void PosEstimateCompanion::message(PosSaleController *page, const QString &text, PosSnackTone tone) const {
    if (page && ports_.messages) ports_.messages->showSnackBar(page->view(), PosSnackBar{text, tone});
}

// Name and phone come from the screen's entry fields, not from the customer found for the bill.
Json PosEstimateCompanion::cartSnapshot(const PosSaleController &page) {
    return pos_estimate_rules::cartSnapshot(page.bill(), page.customerNameController(), page.phoneController());
}

// ---- saving -------------------------------------------------------------------------

QCoro::Task<void> PosEstimateCompanion::confirmSaveEstimate(PosSaleController *page) {
    // The strong reference sits in the coroutine's frame, so the companion outlives each wait even
    // if the hooks that own it are dropped meanwhile.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self || self->placing() || saving_) co_return;
    // One question and one save at a time: two quick presses save one estimate.
    QScopedValueRollback<bool> running(saving_, true);
    try {
        // Tested before the question so that an empty cart opens no dialog. save tests it again,
        // since saveEstimate reaches it without passing here.
        if (self->bill().cart.empty()) {
            message(self, text::kEmptyCart, PosSnackTone::standard);
            co_return;
        }
        // Without a messages port the question cannot be asked, and nothing is saved unasked.
        if (!ports_.messages) co_return;
        const int lines = static_cast<int>(self->bill().cart.size());
        // The dialog is a child of the view, so it is deleted with the view if the screen closes
        // during the wait. The QPointer then turns null and the deleteLater below is skipped.
        QPointer<PosSaveEstimateDialog> dialog =
            new PosSaveEstimateDialog(lines, self->bill().netPayable(), self->view());
        const std::optional<int> answer = co_await ports_.messages->showDialog(dialog);
        if (dialog) dialog->deleteLater();
        // Cancel, Esc and a missing answer all differ from kSave and stop here. The placing test
        // is repeated because a sale may have started while the question was open.
        if (answer != PosSaveEstimateDialog::kSave || !self || self->placing()) co_return;
        co_await save(self);
    } catch (...) {
        logFailure("Estimate save", std::current_exception());
    }
}

// The save without the question. confirmSaveEstimate calls save directly and not this method,
// because it has already set saving_ and would be turned away by the test below.
QCoro::Task<void> PosEstimateCompanion::saveEstimate(PosSaleController *page) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self || saving_) co_return;
    // Puts the flag back on every way out, an exception or an early co_return included; a flag
    // left set would block all later saves.
    QScopedValueRollback<bool> running(saving_, true);
    try {
        co_await save(self);
    } catch (...) {
        logFailure("Estimate save", std::current_exception());
    }
}

// The local write divides this method: a failure before it leaves the bill on the screen, while
// afterwards the estimate exists and later failures must not look like a failed save. The caller
// holds saving_ throughout.
QCoro::Task<void> PosEstimateCompanion::save(QPointer<PosSaleController> self) {
    auto keep = shared_from_this();
    if (!self) co_return;
    if (self->bill().cart.empty()) {
        message(self, text::kEmptyCart, PosSnackTone::standard);
        co_return;
    }
    // Everything needed from the screen is read before the first wait. Later the bill may have
    // changed or the controller may be gone.
    const Json snapshot = cartSnapshot(*self);
    const std::optional<AuthUser> user = ports_.session ? ports_.session->user() : std::nullopt;
    const int64_t storeId = self->storeId();
    const QString noteText = self->orderNoteController().trimmed();
    // A note of spaces only is stored as no note.
    const std::optional<std::string> note =
        noteText.isEmpty() ? std::nullopt : std::optional<std::string>(noteText.toStdString());
    const std::optional<int64_t> staffId = user ? std::optional<int64_t>(user->id) : std::nullopt;
    const std::optional<std::string> staffName = user ? std::optional<std::string>(user->displayName()) : std::nullopt;

    Json lines = snapshot["cart"];
    Json customer = snapshot["customer"];
    Json totals = snapshot["totals"];
    int64_t localId = 0;
    try {
        // The local write comes first, since the id it returns is what the push and the reading
        // back below work with.
        localId = co_await PosEstimateService::save(std::move(lines), std::move(customer), note, staffId, staffName,
                                                    storeId, std::move(totals));
    } catch (...) {
        // Nothing was written: the bill stays on the screen for another try.
        logFailure("Estimate save", std::current_exception());
        message(self, QStringLiteral("The estimate could not be saved. Try again."), PosSnackTone::red);
        co_return;
    }

    // Offline the estimate stays unsent; the next estimate sync pushes it.
    try {
        if (ports_.session && ports_.push) {
            const DesktopStoreApi api = ports_.session->storeApi();
            co_await ports_.push(api, localId, storeId);
        }
    } catch (...) {
    }

    std::optional<Json> row;
    try {
        // Read after the push, so the number shown is the one the row holds by then. If the read
        // fails or finds nothing, the message uses the fallback number and no print is offered.
        row = co_await PosEstimateService::byId(localId);
    } catch (...) {
        row.reset();
    }
    const QString number = row ? pos_estimate_rules::numberOf(*row) : text::kNumberFallback;

    // The estimate is stored by now; with the screen gone there is just nothing left to reset or
    // tell.
    if (!self) co_return;
    // Adjusted by one without asking the store again; showEstimatesDialog later sets the count
    // from the rows themselves.
    self->setOpenEstimateCount(std::clamp(self->openEstimateCount() + 1, 0, kMaxCount));
    // The bill can be cleared before the print is offered, because the print is made from the
    // stored row.
    co_await self->clearPosForNewSale();
    if (!self) co_return;
    message(self, text::savedMessage(number), PosSnackTone::darkBlue);
    // Awaited inside the save, so busy() stays true until the question is answered and a chosen
    // print has ended.
    if (row) co_await afterEstimateSaved(self, *row);
}

QCoro::Task<void> PosEstimateCompanion::afterEstimateSaved(PosSaleController *page, Json row) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self || !ports_.messages) co_return;
    QPointer<PosEstimateSavedDialog> dialog =
        new PosEstimateSavedDialog(pos_estimate_rules::numberOf(row), self->view());
    const std::optional<int> answer = co_await ports_.messages->showDialog(dialog);
    if (dialog) dialog->deleteLater();
    // Closing with Esc, or getting no answer at all, passes this test and goes on to the print.
    if (!self || !PosEstimateSavedDialog::printsAfter(answer)) co_return;
    co_await printEstimateRow(self, std::move(row));
}

// ---- printing and loading -----------------------------------------------------------

QCoro::Task<void> PosEstimateCompanion::printEstimateRow(PosSaleController *page, Json row) {
    // The document comes from `row` and the store details, never from the bill, so this serves a
    // fresh save and an old row from the list alike.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self || !ports_.printer) co_return;
    try {
        pos_estimate_rules::PrintContext context;
        context.storeId = self->storeId();
        if (ports_.session) {
            // Has its own try so that a failure to get the stores costs the receipt its store
            // details but not the whole print.
            try {
                context.stores = ports_.session->stores();
            } catch (...) {
                context.stores.clear();  // printed as "Store" with the store's page address
            }
            context.user = ports_.session->user();
        }
        context.baseOrigin = website_address::baseOriginFor(self->view());
        ReceiptDocumentArgs args = pos_estimate_rules::estimateArgs(row, context);
        const QPointer<QWidget> view(self->view());
        co_await ports_.printer->printReceipt(view, std::move(args), context.storeId, true);
    } catch (...) {
        logFailure("Estimate print", std::current_exception());
    }
}

QCoro::Task<void> PosEstimateCompanion::loadEstimateIntoCart(PosSaleController *page, Json row) {
    // All checks and conversions work on local values, so an estimate that is refused leaves the
    // bill untouched. Nothing is awaited in this method, which keeps the product pointers
    // collected below valid until they are used.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    // The bill is read-only while a sale is being placed.
    if (!self || self->placing()) co_return;
    try {
        const Json document = PosEstimateService::decodePayload(row);
        const Json &cart = json_util::get(document, "cart");
        if (!cart.is_array() || cart.empty()) {
            message(self, text::kNoItems, PosSnackTone::standard);
            co_return;
        }
        const Json &customerValue = json_util::get(document, "customer");
        // Anything but an object becomes an empty one, so the name and phone lookups find nothing
        // and fall back to the row.
        const Json customer = customerValue.is_object() ? customerValue : Json::object();

        // Collects the wanted ids first and then fills them in one pass over the products, instead
        // of searching the products once per line. Cart ids 5, 9, 5 make two entries.
        std::map<int64_t, const LocalProduct *> byId;
        for (const Json &object : cart)
            if (auto id = json_util::asInt(json_util::get(object, "product_id"))) byId.emplace(*id, nullptr);
        // The first product with an id wins; a later one with the same id is passed over.
        for (const LocalProduct &p : self->products())
            if (auto it = byId.find(p.id); it != byId.end() && !it->second) it->second = &p;
        std::vector<CartLine> lines;
        const int64_t storeId = self->storeId();
        for (const Json &object : cart) {
            if (!object.is_object()) continue;
            const std::optional<int64_t> id = json_util::asInt(json_util::get(object, "product_id"));
            // The loop above has already entered the id, so this adds nothing to the map. Null
            // means the product is not in the screen's list, and loadedLine then builds one from
            // the stored line.
            const LocalProduct *product = id ? byId[*id] : nullptr;
            lines.push_back(pos_estimate_rules::loadedLine(object, product, storeId));
        }
        // A negative price would count in the item value and not in the net.
        for (const CartLine &line : lines) {
            // One such line refuses the whole estimate, before anything on the screen has changed.
            if (line.unitPrice < 0) {
                message(self, QString::fromUtf8(pos_page::kNegativePriceText), PosSnackTone::red);
                co_return;
            }
        }

        // The name saved in the document goes first, then the row's own column, then the walk-in
        // text.
        const QString name = filledText(json_util::get(customer, "name"))
                                 .value_or(filledText(json_util::get(row, "customer_name")).value_or(text::kWalkIn));
        // Ends in an empty text rather than being skipped, so the phone of the previous customer
        // does not stay beside the new name.
        const QString phone = filledText(json_util::get(customer, "phone"))
                                  .value_or(filledText(json_util::get(row, "customer_phone")).value_or(QString()));
        // One update of the screen; the found customer, addresses, charges, note and floor
        // chip stay, and the estimate stays open.
        {
            // Signals sent while blocked are dropped, not queued. The block must therefore end
            // before changed() is emitted by hand below, or the screen would not hear of the new
            // cart.
            const QSignalBlocker quiet(self.data());
            self->editBill([&lines](PosSaleModel &bill) { bill.cart = lines; });
            self->setCustomerNameController(name);
            self->setPhoneController(phone);
            self->syncPaymentAmount();
        }
        emit self->changed();
    } catch (...) {
        logFailure("Estimate load", std::current_exception());
    }
}

// ---- the list -----------------------------------------------------------------------

QCoro::Task<void> PosEstimateCompanion::showEstimatesDialog(PosSaleController *page) {
    // Syncs if it can, reads the local rows, sets the count from them and then waits for the
    // dialog to close.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    // A second press while the list is still being read opens no second list.
    if (!self || listLoading_) co_return;
    const int64_t storeId = self->storeId();
    std::vector<Json> rows;
    {
        // Covers only the sync and the read and ends before the list is shown. If it lasted until
        // the list closed, cancelEstimate could not open the fresh list over the one still
        // standing.
        QScopedValueRollback<bool> loading(listLoading_, true);
        try {
            // A failed sync is passed over, and the list shows what is stored locally.
            if (ports_.session && ports_.sync) {
                const DesktopStoreApi api = ports_.session->storeApi();
                co_await ports_.sync(api, storeId);
            }
        } catch (...) {
        }
        try {
            rows = co_await PosEstimateService::list(storeId);
        } catch (...) {
            logFailure("Estimates list", std::current_exception());
            co_return;
        }
    }
    if (!self) co_return;
    if (rows.empty()) {
        message(self, text::kNoEstimates, PosSnackTone::standard);
        co_return;
    }
    // The rows may include estimates that are no longer open, so the count is not the row count:
    // open, cancelled, open gives 2.
    const auto open = std::count_if(rows.begin(), rows.end(), [](const Json &row) {
        return json_util::get(row, "status") == "open";
    });
    // Limited in the wider type first, so the conversion to int cannot overflow.
    self->setOpenEstimateCount(static_cast<int>(std::min<std::ptrdiff_t>(open, kMaxCount)));
    if (!ports_.showList) co_return;
    try {
        // Held weakly so that an open list does not keep the companion alive by itself.
        std::weak_ptr<PosEstimateCompanion> weak = keep;
        // These lambdas are not coroutines themselves: a coroutine lambda keeps its captures in
        // the closure, which may be destroyed with the list while the task still runs. Passing
        // them as arguments copies them into the task's own frame.
        RowHandler onPrint = [weak, self](Json row) { return printFromList(weak, self, std::move(row)); };
        RowHandler onLoad = [weak, self](Json row) { return loadFromList(weak, self, std::move(row)); };
        RowHandler onCancel = [weak, self](Json row) { return cancelFromList(weak, self, std::move(row)); };
        const QPointer<QWidget> view(self->view());
        co_await ports_.showList(view, std::move(rows), std::move(onPrint), std::move(onLoad), std::move(onCancel));
    } catch (...) {
        logFailure("Estimates list", std::current_exception());
    }
}

QCoro::Task<void> PosEstimateCompanion::cancelEstimate(PosSaleController *page, Json row) {
    // The server is told first, then the local row is marked, then the list is shown anew. Only
    // the local mark decides whether the cancel counts as done here.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    try {
        const std::optional<int64_t> localId = json_util::asInt(json_util::get(row, "id"));
        // With the screen gone the store is taken from the row, or is 0 if the row names none.
        const int64_t storeId =
            self ? self->storeId() : json_util::asInt(json_util::get(row, "store_id")).value_or(0);
        // Not reached, the server hears of it at the next sync: a pull that still lists it
        // open keeps it cancelled here and posts the cancel again.
        try {
            // Skipped when the screen has gone; the local mark below is still made.
            if (self && ports_.session && ports_.cancelOnServer) {
                const DesktopStoreApi api = ports_.session->storeApi();
                co_await ports_.cancelOnServer(api, row, storeId);
            }
        } catch (...) {
        }
        if (localId) co_await PosEstimateService::markCancelled(*localId);
        if (!self) co_return;
        // Held at zero, so a count that was already 0 does not turn negative.
        self->setOpenEstimateCount(std::clamp(self->openEstimateCount() - 1, 0, kMaxCount));
    } catch (...) {
        // If the local mark fails, neither the count nor the list is touched.
        logFailure("Estimate cancel", std::current_exception());
        co_return;
    }
    co_await showEstimatesDialog(self);
}

// Both hooks capture the same shared pointer and so own the companion together. Sharing one object
// is what makes saving_ and listLoading_ hold across all presses.
void install(PosCompanionHooks &hooks, Ports ports) {
    auto companion = std::make_shared<PosEstimateCompanion>(std::move(ports));
    hooks.confirmSaveEstimate = [companion](PosSaleController *page) { return companion->confirmSaveEstimate(page); };
    hooks.showEstimatesDialog = [companion](PosSaleController *page) { return companion->showEstimatesDialog(page); };
}

} // namespace pos_estimate_hooks
