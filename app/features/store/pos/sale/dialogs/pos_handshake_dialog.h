#pragma once
// The modal wait for a buyer's approval (420 wide): what the cashier tells the buyer, the
// SMS cost panel, the status row, "Continue & Send OTP" or "Resend quote", and "Cancel".
// It closes by itself with 1 when the server reports the handshake accepted, and with 0
// on a rejection, an expiry or Cancel. Opened with EscNoHide and no barrier dismissal,
// and Esc alone does not close it either: only Cancel ends the wait early.
//
// Also the small one-button notices of the approval ("No Internet", "User not found").
#include "data/api/desktop_store_api.h"
#include "features/store/pos/sale/dialogs/pos_handshake_wait.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>

class BusySpinner;
class NotificationBadgeController;
class QLabel;
class QPushButton;
class QVBoxLayout;

class PosHandshakeWaitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    struct Fields {
        int64_t storeId = 0;
        int64_t handshakeId = 0;
        QString amountLabel;  // credit plus gift wallet, formatted
        int validityMinutes = 10;
        bool hasPushDevice = true;
    };

    // `updates` may be null. The intervals are the wait's (tests shorten them).
    PosHandshakeWaitDialog(Fields fields, DesktopStoreApi api, NotificationBadgeController *updates,
                           QWidget *parent = nullptr,
                           std::chrono::milliseconds pollInterval = PosHandshakeWait::kPollInterval,
                           std::chrono::milliseconds closeDelay = PosHandshakeWait::kCloseDelay);
    ~PosHandshakeWaitDialog() override;

    const Fields &fields() const { return fields_; }
    PosHandshakeWait &wait() { return *wait_; }

    // The texts as shown, for tests.
    QString titleText() const;
    QString firstLine() const;
    QString secondLine() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    // The height the layout needs at the fixed width, wrapped lines included.
    void fitHeight();
    void buildSmsCostPanel();
    void cancel();

    Fields fields_;
    PosHandshakeWait *wait_;
    bool started_ = false;
    QLabel *titleIcon_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *line1_ = nullptr;
    QLabel *line2_ = nullptr;
    QWidget *costPanel_ = nullptr;
    QVBoxLayout *costLayout_ = nullptr;
    BusySpinner *statusSpinner_ = nullptr;
    QLabel *statusIcon_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *sendButton_ = nullptr;
    BusySpinner *sendSpinner_ = nullptr;
    QPushButton *resendButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};

namespace pos_handshake {

enum class NoticeIcon { wifiOff, personOff };

// A small modal notice with an icon, a title, a text and one "OK" button (accept()).
QDialog *makeNoticeDialog(NoticeIcon icon, const QString &title, const QString &text, QWidget *parent = nullptr);

// The texts of the notices and messages of the approval.
inline constexpr const char *kNoInternetTitle = "No Internet";
inline constexpr const char *kNoInternetText =
    "CC / Gift Wallet sales need internet so the buyer can receive the handshake push and confirm. "
    "Connect to the internet and try again.";
inline constexpr const char *kUserNotFoundTitle = "User not found";
inline constexpr const char *kUserNotFoundText =
    "CC / Gift Wallet needs a registered Zentora customer.\n\n"
    "Ask them to create an account in the Zentora app or website, then look up their mobile again.";

} // namespace pos_handshake
