// The page frame's operations on the sale: the sales-type choice with its notes, the
// wholesale flag of the channel section, F9 and the switch between the two layouts.
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QUrl>
#include <chrono>
#include <stdexcept>

// The type is stored and announced before anything is checked, so the note only informs and the
// choice stands either way. Without a billing state code there is nothing to compare and no note
// is shown.
void PosSaleController::chooseSaleType(int type) {
    bill_.saleType = type;
    emit changed();
    const PosAddressModel &billing = bill_.billingAddress;
    if (billing.isEmpty() || billing.stateCode.isEmpty()) return;
    const QString &state = bill_.storeState;
    const QString &code = bill_.storeStateCode;
    constexpr std::chrono::milliseconds kNote{2000};
    // State codes are compared, not names. With store code "27" and billing code "29", type 1
    // shows the note and type 2 stays silent; with "27" on both sides it is the other way round.
    if (type == 1 && billing.stateCode != code) {
        showMessage({QStringLiteral("Note: Billing address is outside ") + state + QStringLiteral(" (") + code +
                         QStringLiteral("). Intra-State requires same state."),
                     PosSnackTone::standard, kNote});
    } else if (type == 2 && billing.stateCode == code) {
        showMessage({QStringLiteral("Note: Billing address is in ") + state +
                         QStringLiteral(". Inter-State requires state outside ") + state + QStringLiteral("."),
                     PosSnackTone::standard, kNote});
    }
}

// The session's store list is asked first. The controller's own flag answers when the store is not
// in that list or reading it throws.
bool PosSaleController::wholesaleOffered() const {
    try {
        for (const SellerStore &s : ports_.session->stores())
            if (s.id == storeId_) return s.supportsWholesale;
    } catch (...) {
    }
    return supportsWholesale_;
}

// A bill being placed is read-only, so the call is ignored then. The payment amount is synced
// before changed() so that listeners do not see the emptied cart with the old payment.
void PosSaleController::clearCart() {
    if (placing_) return;
    bill_.cart.clear();
    bill_.syncPaymentAmount();
    emit changed();
}

// Anything but "legacy" counts as "standard", and choosing the current mode saves nothing. Ports
// and store id are copied first because the controller may be gone once the save resumes; no
// member is touched after that point.
QCoro::Task<void> PosSaleController::setPosUiMode(QString mode) {
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    const std::string next = mode == QStringLiteral("legacy") ? "legacy" : "standard";
    if (bill_.settings.posUiMode == next) co_return;
    bill_.settings.posUiMode = next;
    if (next == "legacy") customerSectionExpanded_ = true;
    emit changed();
    focusBarcodeScan();

    const PosSettings settings = bill_.settings;
    try {
        co_await ports.settings->save(storeId, settings);
    } catch (...) {
    }
    // The preference has its own try block, so it is still written when saving the settings
    // failed.
    try {
        ports.settings->setLayoutModePreference(storeId, next);
    } catch (...) {
    }
}

// Every failure reaches the caller as an exception: a scheme other than http or https, a status
// outside 200 to 299, or an empty body.
QCoro::Task<QByteArray> PosSaleController::fetchCustomerImage(QString url) {
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        throw std::runtime_error("not a web address");
    const std::shared_ptr<PosSession> session = ports_.session;
    DesktopStoreApi api = session->storeApi();
    const ApiClient::RawReply reply = co_await api.client().fetchBytes(url.toStdString());
    if (reply.status < 200 || reply.status >= 300 || reply.body.isEmpty()) throw std::runtime_error("no image");
    co_return reply.body;
}
