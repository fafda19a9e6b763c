// Placing a sale: the checks of the bill in their fixed order, the bill number, the
// buyer's approval, the store call, and what follows a stored sale (the shift's cash,
// the reset, the seat, the invoice and the "Sale Completed" dialog).
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/utils/money_format.h"
#include "core/utils/time_text.h"
#include "features/shell/website_address.h"
#include "features/store/pos/pos_sale_address.h"
#include "features/store/pos/pos_sale_controller.h"
#include "features/store/pos/pos_sale_handshake.h"
#include "features/store/pos/pos_sale_invoice.h"
#include "features/store/pos/pos_sale_payload.h"
#include "features/store/pos/pos_sale_place_dialogs.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <cmath>
#include <exception>

namespace {

// Amounts up to half a paisa count as zero, so a remainder of double arithmetic neither asks for
// the wallet approval nor is noted as a cash sale.
constexpr double kHalfPaisa = 0.005;
// Below this the credit is a rounding remainder: it needs the approval but not the
// credit tests.
constexpr double kCreditTestFloor = 0.5;
// Applies in both directions: against 500.00 payable, 500.50 collected passes and 500.51 is
// refused.
constexpr double kPaymentTolerance = 0.5;
// Counted in characters of the trimmed text: seven are refused, eight pass.
constexpr int kMinMobileLength = 8;

QString describe(const std::exception_ptr &error) { return QString::fromStdString(crash_log::describe(error)); }

// Takes the time from the platform clock service, so the dialog and the invoice follow the same
// clock.
QDateTime localNow() {
    return QDateTime::fromMSecsSinceEpoch(platform::Registry::clock().nowMillis(), Qt::LocalTime);
}

} // namespace

QCoro::Task<void> PosSaleController::placeOrder() {
    // The callers' test of placing() starts only after the checks, the bill number and
    // the approval: a second press meanwhile would place the bill twice.
    if (placeOrderRunning_) co_return;
    // Set before the first co_await; from then on a second call returns at the test above until
    // the flag is lowered below.
    placeOrderRunning_ = true;
    QPointer<PosSaleController> self(this);
    // The exception is kept and handled after the try block, because the handling touches members
    // and must first know that the controller still exists.
    std::exception_ptr error;
    try {
        co_await placeCheckedOrder();
    } catch (...) {
        error = std::current_exception();
    }
    // The controller may have been destroyed while the coroutine was suspended; past this test its
    // members can be used again.
    if (!self) co_return;
    placeOrderRunning_ = false;
    if (error) {
        crash_log::logUncaught(crash_log::describe(error));
        // The exception may have come after setPlacing(true), so the placing state is lowered here
        // as well.
        setPlacing(false);
        ports_.beeps->error();
        showMessage({QStringLiteral("Could not place the sale: ") + describe(error), PosSnackTone::red});
    }
}

// Runs the checks in order and returns at the first one that fails, before anything is stored and
// with the cart and payments still in place. After a co_await the controller is tested through
// self before its members are used again. An exception from a step before the store call travels
// up to placeOrder, which reports it.
QCoro::Task<void> PosSaleController::placeCheckedOrder() {
    QPointer<PosSaleController> self(this);
    // A copy in the coroutine frame, so the ports can be reached across a suspension without going
    // through the controller.
    const PosSalePorts ports = ports_;
    // Held for the whole run: the bill number and the later preview are asked for the same store
    // even if storeId_ changes in between.
    const int64_t storeId = storeId_;
    // Captures the bare this pointer, so after a co_await it may be called only once self has been
    // tested.
    const auto refuse = [this](const QString &text) {
        ports_.beeps->error();
        showMessage({text, PosSnackTone::red});
    };

    // Comes first so that an empty bill never leads to the question of opening a shift.
    if (bill_.cart.empty()) {
        showMessage({QStringLiteral("Cart is empty. Add products to place an order.")});
        co_return;
    }

    // When no shift is open afterwards the sale stops without a message from here. The shift's id
    // goes into the payload further down.
    const bool opened = co_await ports.shift->ensureOpenShift(view_);
    if (!self || !opened) co_return;

    const double ccAmount = bill_.ccAmount();
    // Either kind of wallet money, store credit or gift wallet, is enough to require the mobile
    // number, a registered customer and the buyer's approval.
    const bool usesWallets = ccAmount > kHalfPaisa || bill_.giftWalletApplied() > kHalfPaisa;
    if (usesWallets) {
        if (phoneController_.trimmed().size() < kMinMobileLength) {
            setCustomerSectionExpanded(true);
            refuse(QStringLiteral("Customer mobile is required for CC / Gift Wallet payment."));
            co_return;
        }
        // Must stay ahead of the credit tests, which dereference bill_.customer without a check of
        // their own.
        if (!pos_sale_handshake::isRegisteredCustomer(bill_.customer)) {
            setCustomerSectionExpanded(true);
            ports.beeps->error();
            QPointer<QDialog> notice = pos_place_dialogs::makeUserNotFoundDialog(view_);
            co_await ports.messages->showDialog(notice);
            // The pointer is null if the dialog was destroyed while it was open, for example along
            // with its parent.
            if (notice) notice->deleteLater();
            co_return;
        }
        if (ccAmount > kCreditTestFloor) {
            const PosCustomerData &customer = *bill_.customer;
            if (!customer.ccEnabled) {
                refuse(QStringLiteral("CC (Cash Credit) is not enabled for this store/customer."));
                co_return;
            }
            // The same half rupee is allowed over the limit: with 500.00 available, 500.50 passes
            // and 500.51 is refused.
            if (ccAmount > customer.ccAvailable + kCreditTestFloor) {
                refuse(QStringLiteral("CC amount ") + MoneyFormat::inr(ccAmount) +
                       QStringLiteral(" exceeds available credit ") + MoneyFormat::inr(customer.ccAvailable) +
                       QStringLiteral("."));
                co_return;
            }
        }
    }

    // A negative split would be counted here but never sent: the server and the shift
    // would see more money than the bill.
    for (const PaymentSplit &split : bill_.paymentSplits) {
        // For example, splits of 600 and -100 add up to 500 and would pass the comparison below on
        // a bill of 500.
        if (split.amount < 0) {
            refuse(QStringLiteral("Payment amounts cannot be negative."));
            co_return;
        }
    }
    const double collected = bill_.paymentsTotal();
    const double payingNow = bill_.payableNow();
    // Compared with the amount payable now, not the net payable, and by absolute difference, so
    // too much money is refused as well as too little.
    if (std::abs(collected - payingNow) > kPaymentTolerance) {
        refuse(QStringLiteral("Payment mismatch: Collected ") + MoneyFormat::inr(collected) +
               QStringLiteral(" vs Paying Now ") + MoneyFormat::inr(payingNow));
        co_return;
    }

    if (const std::optional<QString> warning = bill_.getSalesTypeValidationWarning()) {
        QPointer<QDialog> dialog = pos_place_dialogs::makeSalesTypeWarningDialog(
            *warning, bill_.storeState, bill_.storeStateCode, bill_.saleType, view_);
        // Auto-fix changes the sales type and goes on, proceed goes on unchanged, and any other
        // answer stops the sale. That includes no answer, since an empty optional equals neither
        // value.
        const std::optional<int> answer = co_await ports.messages->showDialog(dialog);
        if (dialog) dialog->deleteLater();
        if (!self) co_return;
        if (answer == pos_place_dialogs::kAutoFix) {
            bill_.autoSyncSalesTypeFromBilling();
            emit changed();
        } else if (answer != pos_place_dialogs::kProceed) {
            co_return;
        }
    }

    // Taken for good: a later stop leaves a gap in the bill numbers.
    const QString billNumber = QString::fromStdString(co_await ports.settings->nextBillId(storeId));
    if (!self) co_return;

    // Stays empty for a bill without wallet money, and goes into the payload that way.
    std::optional<int64_t> handshakeId;
    if (usesWallets) {
        // The request carries the bill number, which is why the number is taken before the
        // approval.
        handshakeId = co_await createAndWaitWalletHandshake(billNumber);
        if (!self) co_return;
        // Without a positive id there is no approval to attach, so the sale ends here, before the
        // placing state is raised.
        if (!handshakeId || *handshakeId < 1) co_return;
    }

    setPlacing(true);
    // Both syncs run before the clone and the payload, which read the models. The clone comes
    // after the delivery sync so that it replaces whatever delivery address the sync left.
    syncBillingModelFromControllers();
    syncDeliveryModelFromControllers();
    if (sameAsBilling_) bill_.deliveryAddress = bill_.billingAddress.clone();

    pos_sale_payload::SaleFields fields;
    fields.billNumber = billNumber;
    fields.cashierShiftId = ports.shift->shiftId();
    fields.handshakeId = handshakeId;
    fields.saleChannel = saleChannel_;
    fields.buyerStore = buyerStore_;
    fields.buyerGstin = buyerGstinController_;
    fields.autoImport = autoImport_;
    fields.sameAsBilling = sameAsBilling_;
    fields.markAsDelivered = markAsDelivered_;
    fields.customerName = customerNameController_;
    fields.phone = phoneController_;
    fields.orderNote = orderNoteController_;
    fields.createdAt = time_text::nowLocalIso();
    // Shared with the store call, which may change it: client_uuid is read back from this same
    // object once the sale is stored.
    auto payload = std::make_shared<Json>(pos_sale_payload::buildPosCreate(bill_, fields));

    bool stored = false;
    std::exception_ptr storeError;
    try {
        stored = co_await ports.mutations->apply(view_, "pos.create", payload, true, false);
    } catch (...) {
        storeError = std::current_exception();
    }
    if (!self) co_return;
    // Lowered before the outcome is looked at, so the failure branches below leave the placing
    // state as well.
    setPlacing(false);
    // The store call reports nothing itself here: a sale that was not stored must say so,
    // and the bill stays for another try.
    if (storeError) {
        crash_log::logUncaught(crash_log::describe(storeError));
        refuse(QStringLiteral("Could not save the sale: ") + describe(storeError));
        co_return;
    }
    // No exception was thrown, but nothing was written either; the bill is kept here too.
    if (!stored) {
        refuse(QStringLiteral("Sale was not saved (no store selected)."));
        co_return;
    }

    // The sale is final from here on; nothing below may report it as failed.
    pos_sale_invoice::CompletedSale sale;
    // The store step keeps the number unless another sale already holds it.
    sale.billNumber =
        QString::fromStdString(json_util::asText(json_util::get(*payload, "client_uuid")).value_or(billNumber.toStdString()));
    // The sale is copied out of the controller because resetForNewSale clears the cart, customer,
    // addresses and payments before the invoice and the dialog use them.
    sale.customerName = pos_sale_payload::saleCustomerName(customerNameController_);
    sale.mobile = phoneController_.trimmed();
    sale.lines = bill_.cart;
    sale.splits = bill_.paymentSplits;
    sale.netPayable = bill_.netPayable();
    sale.totalDiscounts = bill_.totalDiscounts();
    sale.giftWalletApplied = bill_.giftWalletApplied();
    sale.ccAmount = bill_.ccAmount();
    // Has its own try block: an exception here would otherwise reach placeOrder and be shown as a
    // sale that could not be placed.
    try {
        // Cash splits are summed and noted once: "Cash" 300 and " CASH " 200 give 500, while a
        // split with another method adds nothing.
        double cash = 0;
        for (const PaymentSplit &split : sale.splits)
            if (split.method.trimmed().toUpper() == QStringLiteral("CASH")) cash += split.amount;
        if (cash > kHalfPaisa) ports.shift->noteLocalCashSale(cash);
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    sale.billingLine = pos_address_text::printableLine(bill_.billingAddress);
    // With one address for both, the billing line is reused instead of formatting the delivery
    // model.
    sale.shippingLine = sameAsBilling_ ? sale.billingLine : pos_address_text::printableLine(bill_.deliveryAddress);
    sale.buyerGstin = buyerGstinController_.trimmed();
    sale.deliveryType = bill_.deliveryType;
    sale.saleChannel = saleChannel_;
    sale.markAsDelivered = markAsDelivered_;
    sale.packagingCost = bill_.packagingCost();
    // Part of the net payable: without it the printed summary would not add up.
    sale.deliveryCharges = bill_.deliveryCharges();
    sale.taxableAmount = bill_.taxableAmount();
    sale.totalTaxes = bill_.totalTaxes();
    sale.roundOff = bill_.currentRoundOff();
    sale.receiptFooter = QString::fromStdString(bill_.settings.receiptFooter);

    // If the next number cannot be read, the preview already shown is kept; a failed preview must
    // not disturb a stored sale.
    QString preview = nextBillIdPreview_;
    try {
        preview = QString::fromStdString(co_await ports.settings->peekNextBillId(storeId));
    } catch (...) {
    }
    if (!self) co_return;

    // Read before the reset, which replaces floorChip_ and with it the seat to release.
    const std::optional<int64_t> seatId = floorChip_.floorSeatId;
    resetForNewSale(preview);
    // The hook is optional and runs detached, so the receipt dialog does not wait for the seat.
    if (hooks_.releaseFloorSeatAfterPay) async::detached(hooks_.releaseFloorSeatAfterPay(this, seatId));
    // Must come before the sale is moved into the dialog call below. The reset leaves
    // bill_.settings alone, so autoPrint can still be read.
    if (bill_.settings.autoPrint) startInvoicePrint(sale, false);

    co_await showReceiptDialog(std::move(sale));
    if (!self) co_return;
    // Starts only after the receipt dialog has closed.
    async::detached(loadData());
}

// Takes the sale by value so that the coroutine owns it while the dialog is open and can still
// print it afterwards.
QCoro::Task<void> PosSaleController::showReceiptDialog(pos_sale_invoice::CompletedSale sale) {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    QPointer<QDialog> dialog = new PosSaleCompletedDialog(sale, localNow(), view_);
    const std::optional<int> outcome = co_await ports.messages->showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
    // Printing from the dialog passes forceDialog as true, unlike the automatic print. An outcome
    // that is neither button, or none at all, needs no further step.
    if (outcome == PosSaleCompletedDialog::kPrintInvoice) {
        startInvoicePrint(sale, true);
    } else if (outcome == PosSaleCompletedDialog::kNewSale) {
        // Runs alongside the reload that follows the dialog.
        async::detached(clearPosForNewSale());
    }
}

// Collects the store, user, origin and time, then starts the print without waiting for it. An
// exception while these are gathered is only logged, since the sale is already stored.
void PosSaleController::startInvoicePrint(const pos_sale_invoice::CompletedSale &sale, bool forceDialog) {
    try {
        pos_sale_invoice::PrintContext context;
        context.storeId = storeId_;
        context.stores = ports_.session->stores();
        context.user = ports_.session->user();
        context.baseOrigin = website_address::baseOriginFor(view_);
        // The time at which this print starts, so a later print from the dialog carries a later
        // time.
        context.now = localNow();
        ReceiptDocumentArgs args = pos_sale_invoice::invoiceArgs(sale, context, forceDialog);
        async::detached(ports_.printer->printReceipt(view_, std::move(args), storeId_, forceDialog));
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}

// Fetches a fresh bill number preview and resets the till again, falling back to the current
// preview if the read fails.
QCoro::Task<void> PosSaleController::clearPosForNewSale() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    QString preview = nextBillIdPreview_;
    try {
        preview = QString::fromStdString(co_await ports.settings->peekNextBillId(storeId_));
    } catch (...) {
    }
    if (self) resetForNewSale(preview);
}

// Puts the bill back to its starting state without suspending, so no other code on this thread
// sees it half cleared. Listeners hear of it through the one changed signal at the end.
void PosSaleController::resetForNewSale(const QString &nextBillIdPreview) {
    bill_.cart.clear();
    nextBillIdPreview_ = nextBillIdPreview;
    floorChip_ = PosFloorChip{};
    customerNameController_ = defaultWalkInName();
    phoneController_.clear();
    bill_.customer.reset();
    bill_.useGiftWallet = false;
    bill_.fullAdvance = true;
    bill_.remainingOnCredit = false;
    bill_.advanceController.clear();
    addressIdController_.clear();
    orderNoteController_.clear();
    bill_.manualRoundOff = false;
    bill_.roundOffController = QStringLiteral("0.00");
    buyerStore_.reset();
    buyerStoreSearchController_.clear();
    buyerGstinController_.clear();
    autoImport_ = false;
    bill_.billingAddress = PosAddressModel{};
    bill_.deliveryAddress = PosAddressModel{};
    sameAsBilling_ = true;
    // The typed address text goes together with the models, because placeCheckedOrder syncs the
    // models from the controllers before it builds the payload.
    clearAddressControllers();
    addressEditorOpen_ = false;
    // The new bill starts with a single split of amount 0 in the store's default payment method.
    bill_.paymentSplits = {PaymentSplit{QString::fromStdString(bill_.settings.defaultPayment), 0, QString()}};
    emit changed();
}
