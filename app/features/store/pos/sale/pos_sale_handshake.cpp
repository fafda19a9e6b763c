/*
 * Gets the buyer's approval for a sale that uses credit or the gift wallet, and yields a handshake
 * id only when the buyer confirmed. Control passes through a connectivity check, the
 * registered-customer check, the create request and the reading of its reply, then a dialog that
 * waits for the answer. Each stop tells the cashier why, as long as the controller still exists,
 * and returns no id; placeCheckedOrder ends the sale on that. The controller can be destroyed
 * during any wait, so it is tested again before its members are used.
 */
#include "features/store/pos/sale/pos_sale_handshake.h"

#include "core/network/connectivity_service.h"
#include "core/utils/money_format.h"
#include "core/widgets/app_navigator.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/sync/app_controllers.h"

#include <exception>

namespace pos_sale_handshake {

// A missing customer, an unregistered one and one without an id all give false. After a true
// answer the id can be dereferenced, which the wait below relies on.
bool isRegisteredCustomer(const std::optional<PosCustomerData> &customer) {
    return customer && customer->registered && customer->id.value_or(0) >= 1;
}

namespace {
bool isNumber(const Json &v) { return v.is_number() && !v.is_boolean(); }
} // namespace

std::variant<CreatedHandshake, QString> readCreateReply(const ApiResponse &reply) {
    // A reply marked ok but carrying no data is a failure too, since there is no id to wait for.
    if (!reply.ok || !reply.data) {
        std::string text = reply.firstError();
        if (text.empty()) text = reply.message;
        return text.empty() ? QString::fromUtf8(kCreateFailedText) : QString::fromStdString(text);
    }
    const Json &data = *reply.data;
    const Json &id = json_util::get(data, "handshake_id");
    const Json &validity = json_util::get(data, "validity_minutes");
    CreatedHandshake out;
    // A null id passes this test and is caught below, where it becomes 0 and fails the check for a
    // positive id.
    if (!id.is_null() && !isNumber(id)) return QString::fromUtf8(kInvalidReplyText);
    out.handshakeId = json_util::asInt(id).value_or(0);
    if (out.handshakeId <= 0) return QString::fromUtf8(kInvalidReplyText);
    // A null validity keeps the default of 10 minutes. The range is tested before the narrowing
    // cast: 3000000000 is above INT32_MAX (2147483647) and ends in the invalid-reply text instead
    // of a wrapped number.
    if (!validity.is_null()) {
        const auto minutes = isNumber(validity) ? json_util::asInt(validity) : std::nullopt;
        if (!minutes || *minutes < INT32_MIN || *minutes > INT32_MAX) return QString::fromUtf8(kInvalidReplyText);
        out.validityMinutes = static_cast<int>(*minutes);
    }
    // Only a literal true counts as having a push device, and an otp_preferred of true overrides
    // it. The struct's default of true therefore does not survive a parsed reply.
    out.hasPushDevice = json_util::get(data, "otp_preferred") != Json(true) &&
                        json_util::get(data, "has_push_device") == Json(true);
    return out;
}

} // namespace pos_sale_handshake

// Takes buyer and amounts from the live bill. Placing an order calls the other overload with the
// figures of its snapshot, so that what is approved is what is stored.
QCoro::Task<std::optional<int64_t>> PosSaleController::createAndWaitWalletHandshake(QString billNumber) {
    return createAndWaitWalletHandshake(std::move(billNumber), bill_.customer, bill_.ccAmount(),
                                        bill_.giftWalletApplied());
}

QCoro::Task<std::optional<int64_t>> PosSaleController::createAndWaitWalletHandshake(
    QString billNumber, std::optional<PosCustomerData> buyer, double ccAmount, double walletAmount) {
    using namespace pos_sale_handshake;
    QPointer<PosSaleController> self(this);

    // Without a view or a connectivity service the sale is taken to be online, and the create
    // request shows whether that holds.
    QPointer<ConnectivityService> connectivity = view_ ? app_controllers::find<ConnectivityService>(view_) : nullptr;
    bool online = true;
    if (connectivity) {
        try {
            online = co_await connectivity->ensureOnline();
        } catch (const std::exception &) {
            // The monitor could not say; the create request finds out.
        }
    }
    if (!self) co_return std::nullopt;
    if (!online) {
        ports_.beeps->error();
        QDialog *notice = pos_handshake::makeNoticeDialog(pos_handshake::NoticeIcon::wifiOff,
                                                          QString::fromUtf8(pos_handshake::kNoInternetTitle),
                                                          QString::fromUtf8(pos_handshake::kNoInternetText), view_);
        // The dialog may already be destroyed when the wait ends, so it is scheduled for deletion
        // only if the guard still points to it.
        QPointer<QDialog> guard(notice);
        co_await ports_.messages->showDialog(notice);
        if (guard) guard->deleteLater();
        co_return std::nullopt;
    }

    if (!isRegisteredCustomer(buyer)) {
        ports_.beeps->error();
        QDialog *notice = pos_handshake::makeNoticeDialog(pos_handshake::NoticeIcon::personOff,
                                                          QString::fromUtf8(pos_handshake::kUserNotFoundTitle),
                                                          QString::fromUtf8(pos_handshake::kUserNotFoundText), view_);
        QPointer<QDialog> guard(notice);
        co_await ports_.messages->showDialog(notice);
        if (guard) guard->deleteLater();
        co_return std::nullopt;
    }

    const int64_t buyerId = *buyer->id;
    std::optional<ApiResponse> reply;
    try {
        reply = co_await ports_.session->storeApi().posCcHandshakeCreate(storeId_, buyerId, billNumber.toStdString(),
                                                                         ccAmount, walletAmount);
    } catch (const std::exception &) {
        // No reply at all (refused connection, no route): the approval ends here.
    }
    if (!self) co_return std::nullopt;
    // No reply at all is turned into the same error form as a refused one, so both end in the
    // branch below.
    const auto created = reply ? readCreateReply(*reply) : std::variant<CreatedHandshake, QString>(
                                                               QString::fromUtf8(kCreateFailedText));
    if (const QString *error = std::get_if<QString>(&created)) {
        ports_.beeps->error();
        showMessage({*error, PosSnackTone::red});
        co_return std::nullopt;
    }
    const auto &handshake = std::get<CreatedHandshake>(created);

    PosHandshakeWaitDialog::Fields fields;
    fields.storeId = storeId_;
    fields.handshakeId = handshake.handshakeId;
    // The buyer approves one sum: 300 on credit and 200 from the wallet show as 500.
    fields.amountLabel = MoneyFormat::inr(ccAmount + walletAmount);
    fields.validityMinutes = handshake.validityMinutes;
    fields.hasPushDevice = handshake.hasPushDevice;
    NotificationBadgeController *badges = view_ ? app_controllers::find<NotificationBadgeController>(view_) : nullptr;
    QPointer<PosHandshakeWaitDialog> dialog =
        new PosHandshakeWaitDialog(fields, ports_.session->storeApi(), badges, view_);
    RouteOptions options;
    options.arguments = EscNoHide::arguments();
    // A click outside the dialog must not end the wait.
    options.barrierDismissible = false;
    const std::optional<int> result = co_await ports_.messages->showDialog(dialog, options);
    if (dialog) dialog->deleteLater();
    // The confirmation is returned before the controller is tested, as it needs no member. Any
    // other result, including none, counts as not confirmed.
    if (result == 1) co_return handshake.handshakeId;
    if (self) showMessage({QString::fromUtf8(kNotConfirmedText), PosSnackTone::orange});
    co_return std::nullopt;
}
