// Placing a sale: the checks of the bill in their fixed order, the bill number, the
// buyer's approval, the store call, and what follows a stored sale (the shift's cash,
// the reset, the seat, the invoice and the "Sale Completed" dialog).
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/utils/money_format.h"
#include "core/utils/time_text.h"
#include "features/session/website_address.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/sale/pos_sale_address.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/pos_sale_handshake.h"
#include "features/store/pos/print/pos_sale_invoice.h"
#include "features/store/pos/sale/pos_sale_payload.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <cmath>
#include <exception>

namespace {

constexpr double kHalfPaisa = 0.005;
// Below this the credit is a rounding remainder: it needs the approval but not the
// credit tests.
constexpr double kCreditTestFloor = 0.5;
constexpr double kPaymentTolerance = 0.5;
constexpr int kMinMobileLength = 8;

QString describe(const std::exception_ptr &error) { return QString::fromStdString(crash_log::describe(error)); }

QDateTime localNow() {
    return QDateTime::fromMSecsSinceEpoch(platform::Registry::clock().nowMillis(), Qt::LocalTime);
}

} // namespace

QCoro::Task<void> PosSaleController::placeOrder() {
    // The callers' test of placing() is not enough: a second press before this call has
    // set it would place the bill twice.
    if (placeOrderRunning_) co_return;
    placeOrderRunning_ = true;
    QPointer<PosSaleController> self(this);
    std::exception_ptr error;
    try {
        co_await placeCheckedOrder();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    placeOrderRunning_ = false;
    setPlacing(false);
    if (error) {
        crash_log::logUncaught(crash_log::describe(error));
        ports_.beeps->error();
        showMessage({QStringLiteral("Could not place the sale: ") + describe(error), PosSnackTone::red});
    }
}

PosSaleController::PlacingSnapshot PosSaleController::takePlacingSnapshot() const {
    PlacingSnapshot s;
    s.bill = bill_;
    s.phone = phoneController_;
    s.customerName = customerNameController_;
    s.buyerGstin = buyerGstinController_;
    s.orderNote = orderNoteController_;
    s.saleChannel = saleChannel_;
    s.buyerStore = buyerStore_;
    s.autoImport = autoImport_;
    s.sameAsBilling = sameAsBilling_;
    s.markAsDelivered = markAsDelivered_;
    s.billingFields = {billingNameController_,  billingPhoneController_, billingLine1Controller_,
                       billingLine2Controller_, billingCityController_,  billingPincodeController_};
    s.deliveryFields = {deliveryNameController_,  deliveryPhoneController_, deliveryLine1Controller_,
                        deliveryLine2Controller_, deliveryCityController_,  deliveryPincodeController_};
    s.floorSeatId = floorChip_.floorSeatId;
    s.floorChip = floorChip_;
    return s;
}

QCoro::Task<void> PosSaleController::placeCheckedOrder() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    const auto refuse = [this](const QString &text) {
        ports_.beeps->error();
        showMessage({text, PosSnackTone::red});
    };

    if (bill_.cart.empty()) {
        showMessage({QStringLiteral("Cart is empty. Add products to place an order.")});
        co_return;
    }
    // From here on the bill is read-only (placeOrder lowers the flag on every stop), so
    // what is checked below is what is approved, stored, printed and counted.
    setPlacing(true);

    const bool opened = co_await ports.shift->ensureOpenShift(view_);
    if (!self || !opened) co_return;

    PlacingSnapshot sale = takePlacingSnapshot();
    const PosSaleModel &bill = sale.bill;
    // A line beyond what the editors take, from a held bill or an estimate, would be
    // sold for nothing.
    if (!bill.figuresValid()) {
        refuse(QStringLiteral("Bill totals are not valid."));
        co_return;
    }
    // Nor may a negative price: its line would count in the item value and not in the net.
    for (const CartLine &line : bill.cart) {
        if (line.unitPrice < 0) {
            refuse(QString::fromUtf8(pos_page::kNegativePriceText));
            co_return;
        }
    }

    const double ccAmount = bill.ccAmount();
    const double walletAmount = bill.giftWalletApplied();
    const bool usesWallets = ccAmount > kHalfPaisa || walletAmount > kHalfPaisa;
    if (usesWallets) {
        if (sale.phone.trimmed().size() < kMinMobileLength) {
            setCustomerSectionExpanded(true);
            refuse(QStringLiteral("Customer mobile is required for CC / Gift Wallet payment."));
            co_return;
        }
        if (!pos_sale_handshake::isRegisteredCustomer(bill.customer)) {
            setCustomerSectionExpanded(true);
            ports.beeps->error();
            QPointer<QDialog> notice = pos_place_dialogs::makeUserNotFoundDialog(view_);
            co_await ports.messages->showDialog(notice);
            if (notice) notice->deleteLater();
            co_return;
        }
        if (ccAmount > kCreditTestFloor) {
            const PosCustomerData &customer = *bill.customer;
            if (!customer.ccEnabled) {
                refuse(QStringLiteral("CC (Cash Credit) is not enabled for this store/customer."));
                co_return;
            }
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
    for (const PaymentSplit &split : bill.paymentSplits) {
        if (split.amount < 0) {
            refuse(QStringLiteral("Payment amounts cannot be negative."));
            co_return;
        }
    }
    const double collected = bill.paymentsTotal();
    const double payingNow = bill.payableNow();
    if (std::abs(collected - payingNow) > kPaymentTolerance) {
        refuse(QStringLiteral("Payment mismatch: Collected ") + MoneyFormat::inr(collected) +
               QStringLiteral(" vs Paying Now ") + MoneyFormat::inr(payingNow));
        co_return;
    }

    if (const std::optional<QString> warning = bill.getSalesTypeValidationWarning()) {
        QPointer<QDialog> dialog = pos_place_dialogs::makeSalesTypeWarningDialog(
            *warning, bill.storeState, bill.storeStateCode, bill.saleType, view_);
        const std::optional<int> answer = co_await ports.messages->showDialog(dialog);
        if (dialog) dialog->deleteLater();
        if (!self) co_return;
        if (answer == pos_place_dialogs::kAutoFix) {
            // The sale and the screen both take the fixed type.
            sale.bill.autoSyncSalesTypeFromBilling();
            bill_.saleType = sale.bill.saleType;
            emit changed();
        } else if (answer != pos_place_dialogs::kProceed) {
            co_return;
        }
    }

    // Taken for good: a later stop leaves a gap in the bill numbers.
    const QString billNumber = QString::fromStdString(co_await ports.settings->nextBillId(storeId));
    if (!self) co_return;

    std::optional<int64_t> handshakeId;
    if (usesWallets) {
        handshakeId = co_await createAndWaitWalletHandshake(billNumber, bill.customer, ccAmount, walletAmount);
        if (!self) co_return;
        if (!handshakeId || *handshakeId < 1) co_return;
    }

    // The addresses as the editor held them; the screen's records follow as well.
    syncBillingModelFromControllers();
    syncDeliveryModelFromControllers();
    if (sameAsBilling_) bill_.deliveryAddress = bill_.billingAddress.clone();
    syncSnapshotAddresses(sale);

    pos_sale_payload::SaleFields fields;
    fields.billNumber = billNumber;
    fields.cashierShiftId = ports.shift->shiftId();
    fields.handshakeId = handshakeId;
    fields.saleChannel = sale.saleChannel;
    fields.buyerStore = sale.buyerStore;
    fields.buyerGstin = sale.buyerGstin;
    fields.autoImport = sale.autoImport;
    fields.sameAsBilling = sale.sameAsBilling;
    fields.markAsDelivered = sale.markAsDelivered;
    fields.customerName = sale.customerName;
    fields.phone = sale.phone;
    fields.orderNote = sale.orderNote;
    fields.createdAt = time_text::nowLocalIso();
    auto payload = std::make_shared<Json>(pos_sale_payload::buildPosCreate(bill, fields));

    bool stored = false;
    std::exception_ptr storeError;
    const uint64_t markAtStore = productMark_;
    try {
        stored = co_await ports.mutations->apply(view_, "pos.create", payload, true, false);
    } catch (...) {
        storeError = std::current_exception();
    }
    if (!self) co_return;
    // The store call reports nothing itself here: a sale that was not stored must say so,
    // and the bill stays for another try.
    if (storeError) {
        crash_log::logUncaught(crash_log::describe(storeError));
        refuse(QStringLiteral("Could not save the sale: ") + describe(storeError));
        co_return;
    }
    if (!stored) {
        refuse(QStringLiteral("Sale was not saved (no store selected)."));
        co_return;
    }

    // The sale is final from here on; nothing below may report it as failed.
    try {
        deductSoldStock(*payload, markAtStore);
        passOverSoldStock(*payload);
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    pos_sale_invoice::CompletedSale done;
    // The store step keeps the number unless another sale already holds it.
    done.billNumber =
        QString::fromStdString(json_util::asText(json_util::get(*payload, "client_uuid")).value_or(billNumber.toStdString()));
    done.customerName = pos_sale_payload::saleCustomerName(sale.customerName);
    done.mobile = sale.phone.trimmed();
    done.lines = bill.cart;
    done.splits = bill.paymentSplits;
    done.netPayable = bill.netPayable();
    done.totalDiscounts = bill.totalDiscounts();
    done.giftWalletApplied = walletAmount;
    done.ccAmount = ccAmount;
    try {
        double cash = 0;
        for (const PaymentSplit &split : done.splits)
            if (split.method.trimmed().toUpper() == QStringLiteral("CASH")) cash += split.amount;
        if (cash > kHalfPaisa) ports.shift->noteLocalCashSale(cash);
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
    done.billingLine = pos_address_text::printableLine(bill.billingAddress);
    done.shippingLine = sale.sameAsBilling ? done.billingLine : pos_address_text::printableLine(bill.deliveryAddress);
    done.buyerGstin = sale.buyerGstin.trimmed();
    done.deliveryType = bill.deliveryType;
    done.saleChannel = sale.saleChannel;
    done.markAsDelivered = sale.markAsDelivered;
    done.packagingCost = bill.packagingCost();
    // Part of the net payable: without it the printed summary would not add up.
    done.deliveryCharges = bill.deliveryCharges();
    done.taxableAmount = bill.taxableAmount();
    done.totalTaxes = bill.totalTaxes();
    done.roundOff = bill.currentRoundOff();
    done.receiptFooter = QString::fromStdString(bill.settings.receiptFooter);

    QString preview = nextBillIdPreview_;
    try {
        preview = QString::fromStdString(co_await ports.settings->peekNextBillId(storeId));
    } catch (...) {
    }
    if (!self) co_return;

    // The next bill may be started once the screen is reset.
    placing_ = false;
    resetForNewSale(preview);
    if (hooks_.releaseFloorSeatAfterPay) async::detached(hooks_.releaseFloorSeatAfterPay(this, sale.floorChip));
    if (bill.settings.autoPrint) startInvoicePrint(done, false);

    co_await showReceiptDialog(std::move(done));
    if (!self) co_return;
    // The catalog is not read again: the stock the sale took is already off above.
    focusBarcodeScan();
    async::detached(refreshAfterSale());
}

void PosSaleController::deductSoldStock(const Json &payload, uint64_t markAtStore) {
    // Taken off again it would count twice; read before the commit, the record is behind.
    if (productMark_ != markAtStore) {
        refreshChangedProducts();
        return;
    }
    bool any = false;
    bool options = false;
    for (const Json &line : json_util::objectElements(json_util::get(payload, "items"))) {
        const int64_t id = json_util::asIntLoose(json_util::get(line, "product_id")).value_or(0);
        const std::optional<double> qty = json_util::asDouble(json_util::get(line, "qty"));
        if (id > 0 && products_.deductStock(id, qty.value_or(1))) any = true;
        options = options || json_util::get(line, "option_id").is_number();
    }
    if (any) emit changed();
    // A product with options holds what its options hold, which only the store knows
    // exactly (an option never goes below 0): the product is read again.
    if (options) refreshChangedProducts();
}

void PosSaleController::passOverSoldStock(const Json &payload) {
    // A read on its way answers for the record as it was; it is let be.
    if (productsRefreshing_ || loading_) return;
    // A product the screen does not hold took no stock here: its row is read as it is.
    for (const Json &line : json_util::objectElements(json_util::get(payload, "items"))) {
        const int64_t id = json_util::asIntLoose(json_util::get(line, "product_id")).value_or(0);
        if (id > 0 && !products_.containsId(id)) return;
    }
    const std::string billNumber = json_util::asText(json_util::get(payload, "client_uuid")).value_or("");
    if (billNumber.empty()) return;
    if (const auto mark = ports_.catalog->markPastSaleStock(storeId_, productMark_, billNumber)) productMark_ = *mark;
}

QCoro::Task<void> PosSaleController::refreshAfterSale() {
    QPointer<PosSaleController> self(this);
    try {
        co_await readCounters();
    } catch (...) {
        // The counters keep theirs until the next refresh.
    }
    if (self) co_await refreshPosRemote();
}

QCoro::Task<void> PosSaleController::showReceiptDialog(pos_sale_invoice::CompletedSale sale) {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    QPointer<QDialog> dialog = new PosSaleCompletedDialog(sale, localNow(), view_);
    const std::optional<int> outcome = co_await ports.messages->showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
    if (outcome == PosSaleCompletedDialog::kPrintInvoice) {
        startInvoicePrint(sale, true);
    } else if (outcome == PosSaleCompletedDialog::kNewSale) {
        // Runs alongside the reload that follows the dialog.
        async::detached(clearPosForNewSale());
    }
}

void PosSaleController::startInvoicePrint(const pos_sale_invoice::CompletedSale &sale, bool forceDialog) {
    try {
        pos_sale_invoice::PrintContext context;
        context.storeId = storeId_;
        context.stores = ports_.session->stores();
        context.user = ports_.session->user();
        context.baseOrigin = website_address::baseOriginFor(view_);
        context.now = localNow();
        ReceiptDocumentArgs args = pos_sale_invoice::invoiceArgs(sale, context, forceDialog);
        async::detached(ports_.printer->printReceipt(view_, std::move(args), storeId_, forceDialog));
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}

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
    clearAddressControllers();
    addressEditorOpen_ = false;
    bill_.paymentSplits = {PaymentSplit{QString::fromStdString(bill_.settings.defaultPayment), 0, QString()}};
    emit changed();
}
