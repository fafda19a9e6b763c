#pragma once
// The wait for a buyer's approval of a credit or gift-wallet sale, without widgets: the
// status poll, the realtime hints of the badges controller, the outcome, and the SMS
// one-time-password path (cost quote, then send). The dialog shows it and closes when it
// asks to.
//
// Only the server's status endpoint can approve: a realtime event can reject or expire
// the handshake, but an event that says "accepted" only asks the server again at once.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>

class NotificationBadgeController;

namespace pos_handshake {

enum class Outcome { waiting, accepted, rejected, expired };

struct StatusDecision {
    Outcome outcome = Outcome::waiting;
    QString statusText;

    bool operator==(const StatusDecision &) const = default;
};

inline constexpr const char *kWaitingText = "Waiting for buyer to confirm…";
inline constexpr const char *kAcceptedText = "Handshake Accepted — placing order…";
inline constexpr const char *kRejectedText = "Handshake Rejected";
inline constexpr const char *kExpiredText = "Handshake Expired";
inline constexpr const char *kOtpSentText = "OTP SMS sent — enter OTP with customer / wait for confirm…";

// `is_confirm` as an integer: a number cut to its integer part, a text holding an
// integer, else 0 (missing, true/false, other text).
int64_t confirmCode(const Json &value);

// The outcome of a status: a code of 1, 2 or 3 decides alone; without one the lower-cased
// message is read: "rejected", then "expired", then "confirmed" or "accepted" unless the
// word follows "not " or "un".
StatusDecision decideStatus(const QString &message, const Json &isConfirm);

// `mesg`, else `status_label`, else "" of a status reply or an event.
QString statusMessage(const Json &data);

} // namespace pos_handshake

class PosHandshakeWait : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{3000};
    static constexpr std::chrono::milliseconds kCloseDelay{450};

    struct Config {
        int64_t storeId = 0;
        int64_t handshakeId = 0;
        bool hasPushDevice = true;
        std::chrono::milliseconds pollInterval = kPollInterval;
        std::chrono::milliseconds closeDelay = kCloseDelay;
    };

    // `updates` may be null: the wait then runs on the poll alone.
    PosHandshakeWait(Config config, DesktopStoreApi api, NotificationBadgeController *updates,
                     QObject *parent = nullptr);
    ~PosHandshakeWait() override;

    // Starts the poll timer and, on the next turn of the event loop, the first poll and
    // (for a buyer without a push device) the SMS quote.
    void start();
    // The dialog went away (Cancel, closed): the timer stops and late replies change nothing.
    void dispose();

    // Before start() (the dialog's creator may shorten them).
    void setIntervals(std::chrono::milliseconds pollInterval, std::chrono::milliseconds closeDelay);

    const Config &config() const { return config_; }
    bool needsOtpFirst() const { return !config_.hasPushDevice; }
    const QString &statusText() const { return statusText_; }
    bool finished() const { return finished_; }
    // The outcome taken by finish(); none while waiting.
    const std::optional<bool> &accepted() const { return accepted_; }
    bool sendingOtp() const { return sendingOtp_; }
    bool loadingQuote() const { return loadingQuote_; }
    bool otpSent() const { return otpSent_; }
    const std::optional<QString> &quoteError() const { return quoteError_; }
    const std::optional<Json> &quote() const { return quote_; }
    // A quote whose `can_afford` is true.
    bool canAfford() const;
    bool pollTimerActive() const { return pollTimer_.isActive(); }

    // One status request; its reply is applied when it arrives (replies may overlap).
    QCoro::Task<void> poll();
    // One buyer-approval event of the realtime channel.
    void onPusher(const Json &event);
    // A status reply of the server.
    void applyStatusMessage(const QString &message, const Json &isConfirm);
    // Runs once: stops the poll, shows `finalText` and asks to close `closeDelay` later.
    void finish(bool accepted, const QString &finalText);
    QCoro::Task<void> loadSmsQuote();
    QCoro::Task<void> confirmAndSendOtpSms();

signals:
    void changed();
    // Emitted once, `closeDelay` after the outcome, unless disposed meanwhile.
    void closeRequested(bool accepted);

private:
    bool active() const { return !finished_ && !disposed_; }
    void setStatusText(const QString &text);

    Config config_;
    DesktopStoreApi api_;
    QTimer pollTimer_;
    QMetaObject::Connection updatesSubscription_;
    QString statusText_ = QString::fromUtf8(pos_handshake::kWaitingText);
    bool finished_ = false;
    bool disposed_ = false;
    std::optional<bool> accepted_;
    bool sendingOtp_ = false;
    bool loadingQuote_ = false;
    bool otpSent_ = false;
    std::optional<QString> quoteError_;
    std::optional<Json> quote_;
};
