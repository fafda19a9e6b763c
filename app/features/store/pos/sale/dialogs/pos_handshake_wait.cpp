/*
 * Decides when a buyer has approved, rejected or let expire a sale handshake, and runs the SMS
 * one-time-password requests beside that wait. Poll replies go through statusMessage() and
 * applyStatusMessage() to decideStatus(); realtime events reach the same decision through
 * onPusher(). The first final outcome enters finish(), which stops the timer and asks for the
 * close after a delay. The coroutines share the flags finished_ and disposed_ and test them again
 * after each await, because the wait may end or be deleted while a request is under way.
 */
#include "features/store/pos/sale/dialogs/pos_handshake_wait.h"

#include "core/utils/async.h"
#include "features/notifications/notification_badge_controller.h"

#include <QCoroTask>
#include <charconv>
#include <cmath>
#include <exception>

namespace pos_handshake {

int64_t confirmCode(const Json &value) {
    if (value.is_boolean()) return 0;
    if (value.is_number()) return json_util::asInt(value).value_or(0);
    if (value.is_string()) return json_util::asIntLoose(value).value_or(0);
    return 0;
}

namespace {

// True when `word` occurs in `text` other than right after "not " or "un".
bool affirms(const QString &text, const QString &word) {
    // Each hit is judged by the text just before it, and the search resumes one character on. In
    // "unconfirmed, later confirmed" the hit at 2 follows "un" and is skipped, while the one at 19
    // returns true.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const QStringView before = QStringView(text).left(at);
        if (!before.endsWith(u"not ") && !before.endsWith(u"un")) return true;
    }
    return false;
}

} // namespace

// Any code other than 1, 2 or 3 falls through to the message. "Not confirmed" with no code matches
// neither refusal word, affirms() skips the hit after "not ", and the result is waiting with the
// message shown in its original case.
StatusDecision decideStatus(const QString &message, const Json &isConfirm) {
    switch (confirmCode(isConfirm)) {
    case 1: return {Outcome::accepted, QString::fromUtf8(kAcceptedText)};
    case 2: return {Outcome::rejected, QString::fromUtf8(kRejectedText)};
    case 3: return {Outcome::expired, QString::fromUtf8(kExpiredText)};
    default: break;
    }
    const QString lower = message.toLower();
    // The refusal words are tested first, so a text holding both "accepted" and "rejected" counts
    // as rejected.
    if (lower.contains(u"rejected")) return {Outcome::rejected, QString::fromUtf8(kRejectedText)};
    if (lower.contains(u"expired")) return {Outcome::expired, QString::fromUtf8(kExpiredText)};
    if (affirms(lower, QStringLiteral("confirmed")) || affirms(lower, QStringLiteral("accepted")))
        return {Outcome::accepted, QString::fromUtf8(kAcceptedText)};
    return {Outcome::waiting, message.isEmpty() ? QString::fromUtf8(kWaitingText) : message};
}

QString statusMessage(const Json &data) {
    for (const char *key : {"mesg", "status_label"}) {
        if (auto text = json_util::asText(json_util::get(data, key)))
            return QString::fromStdString(*text);
    }
    return {};
}

} // namespace pos_handshake

using pos_handshake::Outcome;

PosHandshakeWait::PosHandshakeWait(Config config, DesktopStoreApi api, NotificationBadgeController *updates,
                                   QObject *parent)
    : QObject(parent), config_(config), api_(std::move(api)) {
    // The timer is only configured here; start() sets it running. The event subscription below is
    // live from construction, and its handle is kept so that dispose() can cut it before the
    // object is destroyed.
    pollTimer_.setInterval(config_.pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { async::detached(poll()); });
    if (updates)
        updatesSubscription_ = connect(updates, &NotificationBadgeController::handshakeUpdates, this,
                                       [this](const Json &event) { onPusher(event); });
}

PosHandshakeWait::~PosHandshakeWait() { dispose(); }

void PosHandshakeWait::setIntervals(std::chrono::milliseconds pollInterval, std::chrono::milliseconds closeDelay) {
    // The timer keeps its own copy of the interval, so it must be set along with config_. The
    // close delay is read from config_ only when finish() runs.
    config_.pollInterval = pollInterval;
    config_.closeDelay = closeDelay;
    pollTimer_.setInterval(pollInterval);
}

void PosHandshakeWait::start() {
    pollTimer_.start();
    // The repeating timer first fires after a whole interval, so this extra shot makes the first
    // request without that delay. The wait may already be over when it runs, hence the new
    // active() test.
    QTimer::singleShot(0, this, [this] {
        if (!active()) return;
        async::detached(poll());
        if (!config_.hasPushDevice) async::detached(loadSmsQuote());
    });
}

// Runs from the destructor as well as from outside, so it must bear being called twice: stopping a
// stopped timer and disconnecting an empty or used connection do nothing.
void PosHandshakeWait::dispose() {
    disposed_ = true;
    pollTimer_.stop();
    disconnect(updatesSubscription_);
}

bool PosHandshakeWait::canAfford() const {
    return quote_ && json_util::get(*quote_, "can_afford") == Json(true);
}

void PosHandshakeWait::setStatusText(const QString &text) {
    statusText_ = text;
    emit changed();
}

QCoro::Task<void> PosHandshakeWait::poll() {
    if (!active()) co_return;
    // The QPointer turns null if the wait is deleted during the request. It has to be tested
    // before active(), which reads members; the catch branch touches no member at all.
    QPointer<PosHandshakeWait> self(this);
    ApiResponse reply;
    try {
        reply = co_await api_.posCcHandshakeStatus(config_.storeId, config_.handshakeId);
    } catch (const std::exception &) {
        co_return;  // the next tick asks again
    }
    if (!self || !active() || !reply.ok || !reply.data) co_return;
    applyStatusMessage(pos_handshake::statusMessage(*reply.data), json_util::get(*reply.data, "is_confirm"));
}

void PosHandshakeWait::onPusher(const Json &event) {
    if (!active()) return;
    const Json &id = json_util::get(event, "handshake_id");
    // An event without a usable id may be ours: only the server can tell.
    if (!id.is_number() || id.is_boolean()) {
        async::detached(poll());
        return;
    }
    // An id that gives no integer is an empty optional, which compares unequal, so such an event
    // is dropped like one for another handshake.
    if (json_util::asInt(id) != config_.handshakeId) return;
    const auto decision = pos_handshake::decideStatus(pos_handshake::statusMessage(event),
                                                      json_util::get(event, "is_confirm"));
    switch (decision.outcome) {
    // The decision's text is not shown here; the poll's own reply sets the status and may finish
    // the wait.
    case Outcome::accepted: async::detached(poll()); break;
    case Outcome::waiting: setStatusText(decision.statusText); break;
    case Outcome::rejected:
    case Outcome::expired: finish(false, decision.statusText); break;
    }
}

void PosHandshakeWait::applyStatusMessage(const QString &message, const Json &isConfirm) {
    if (!active()) return;
    const auto decision = pos_handshake::decideStatus(message, isConfirm);
    if (decision.outcome == Outcome::waiting) setStatusText(decision.statusText);
    else finish(decision.outcome == Outcome::accepted, decision.statusText);
}

void PosHandshakeWait::finish(bool accepted, const QString &finalText) {
    if (finished_ || disposed_) return;
    // Set before setStatusText() emits changed(), so listeners already see the wait as finished,
    // and an overlapping reply that arrives later stops at its active() test.
    finished_ = true;
    accepted_ = accepted;
    pollTimer_.stop();
    setStatusText(finalText);
    QTimer::singleShot(config_.closeDelay, this, [this, accepted] {
        if (!disposed_) emit closeRequested(accepted);
    });
}

QCoro::Task<void> PosHandshakeWait::loadSmsQuote() {
    if (!active() || loadingQuote_) co_return;
    QPointer<PosHandshakeWait> self(this);
    // Raised before the await so that a second call returns at the guard above. The old error is
    // cleared in the same step, so it is not shown while the new quote loads.
    loadingQuote_ = true;
    quoteError_.reset();
    emit changed();
    try {
        const ApiResponse reply = co_await api_.posCcHandshakeSmsQuote(config_.storeId, config_.handshakeId);
        if (!self || !active()) co_return;
        if (!reply.ok || !reply.data)
            quoteError_ = reply.message.empty() ? QStringLiteral("Could not load SMS cost.")
                                                : QString::fromStdString(reply.message);
        else quote_ = *reply.data;
    } catch (const std::exception &e) {
        if (!self || !active()) co_return;
        quoteError_ = QStringLiteral("SMS quote failed: ") + QString::fromUtf8(e.what());
    }
    loadingQuote_ = false;
    emit changed();
}

QCoro::Task<void> PosHandshakeWait::confirmAndSendOtpSms() {
    // Needs a loaded, affordable quote, and sendingOtp_ keeps a second click from sending another
    // SMS while the first request is open.
    if (!active() || sendingOtp_ || !canAfford()) co_return;
    QPointer<PosHandshakeWait> self(this);
    sendingOtp_ = true;
    emit changed();
    try {
        const ApiResponse reply = co_await api_.posCcHandshakeSmsSend(config_.storeId, config_.handshakeId);
        if (!self || !active()) co_return;
        sendingOtp_ = false;
        if (reply.ok) {
            otpSent_ = true;
            // Assigned directly instead of through setStatusText(), so the flag, the text and any
            // error reach listeners in the one changed() at the end.
            statusText_ = QString::fromUtf8(pos_handshake::kOtpSentText);
        } else {
            // A failed send shares quoteError_ with a failed quote. The quote itself stays, so
            // canAfford() still holds and the send can be tried again.
            quoteError_ = reply.message.empty() ? QStringLiteral("SMS failed.") : QString::fromStdString(reply.message);
        }
    } catch (const std::exception &e) {
        if (!self || !active()) co_return;
        sendingOtp_ = false;
        quoteError_ = QStringLiteral("SMS send failed: ") + QString::fromUtf8(e.what());
    }
    emit changed();
}
