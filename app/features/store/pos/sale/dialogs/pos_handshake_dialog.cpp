/*
 * Shows the progress of a customer's approval and lets the cashier pay for and send a code by SMS.
 * The dialog keeps no progress of its own: a PosHandshakeWait child holds the state, and each of
 * its change signals makes the dialog redraw the status, the buttons and the cost panel from it.
 * Buttons start coroutines on that object and do not wait for them. The wait begins at the first
 * show and ends either by its own close request or by Cancel, with result 1 for accepted and 0
 * otherwise. A separate factory builds simple one-button notices from the same drawing helpers.
 */
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/painted_icon.h"
#include "features/store/pos/print/pos_print_preview_pane.h"  // BusySpinner

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using Theme = AppTheme;
using Sp = AppTheme::Spacing;

// The shapes that glyph() can draw; a new entry needs its own case there.
enum class Glyph { sms, handshake, wifiOff, personOff, check, cancel };

// Every coordinate is a fraction of the side `s`, so the shapes scale together: at s = 100 the pen
// is 9 wide and the slash runs from (14, 14) to (86, 86).
QPixmap glyph(Glyph g, int size, const QColor &color) {
    const QIcon icon = painted_icon::make(size, [g, color](QPainter &p, qreal s, QIcon::Mode) {
        QPen pen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        auto slash = [&] { p.drawLine(QPointF(s * 0.14, s * 0.14), QPointF(s * 0.86, s * 0.86)); };
        switch (g) {
        case Glyph::sms: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(s * 0.12, s * 0.16, s * 0.76, s * 0.54), s * 0.1, s * 0.1);
            p.drawPath(bubble);
            p.drawLine(QPointF(s * 0.3, s * 0.7), QPointF(s * 0.22, s * 0.88));
            p.drawLine(QPointF(s * 0.22, s * 0.88), QPointF(s * 0.46, s * 0.7));
            // The brush is set only after the bubble and its tail are drawn, so that they stay
            // outlines while the three dots are filled.
            p.setBrush(color);
            for (qreal x : {0.33, 0.5, 0.67}) p.drawEllipse(QPointF(s * x, s * 0.43), s * 0.03, s * 0.03);
            break;
        }
        case Glyph::handshake:
            p.drawLine(QPointF(s * 0.06, s * 0.42), QPointF(s * 0.3, s * 0.3));
            p.drawLine(QPointF(s * 0.94, s * 0.42), QPointF(s * 0.7, s * 0.3));
            p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.5, s * 0.38));
            p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.42, s * 0.52));
            p.drawLine(QPointF(s * 0.2, s * 0.58), QPointF(s * 0.46, s * 0.8));
            p.drawLine(QPointF(s * 0.46, s * 0.8), QPointF(s * 0.8, s * 0.56));
            p.drawLine(QPointF(s * 0.34, s * 0.56), QPointF(s * 0.54, s * 0.72));
            p.drawLine(QPointF(s * 0.46, s * 0.5), QPointF(s * 0.64, s * 0.64));
            break;
        case Glyph::wifiOff:
            // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock, so
            // each arc runs from 45 to 135 degrees, across the top. The three share the centre
            // (0.5, 0.78). The rectangle of the largest sticks out of the square, but its drawn
            // part spans only about 0.06 to 0.94 across and starts at 0.16 from the top.
            for (qreal r : {0.62, 0.42, 0.22})
                p.drawArc(QRectF(s * (0.5 - r), s * (0.78 - r), s * 2 * r, s * 2 * r), 45 * 16, 90 * 16);
            p.setBrush(color);
            p.drawEllipse(QPointF(s * 0.5, s * 0.78), s * 0.04, s * 0.04);
            slash();
            break;
        case Glyph::personOff:
            p.drawEllipse(QPointF(s * 0.5, s * 0.32), s * 0.16, s * 0.16);
            // Only the upper half of this ellipse is drawn, from y = 0.88 up to 0.58, which makes
            // the shoulders; its lower half would fall outside the square.
            p.drawArc(QRectF(s * 0.18, s * 0.58, s * 0.64, s * 0.6), 0, 180 * 16);
            slash();
            break;
        case Glyph::check:
            p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.42, s * 0.42);
            p.drawLine(QPointF(s * 0.3, s * 0.52), QPointF(s * 0.44, s * 0.66));
            p.drawLine(QPointF(s * 0.44, s * 0.66), QPointF(s * 0.7, s * 0.38));
            break;
        case Glyph::cancel:
            p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.42, s * 0.42);
            p.drawLine(QPointF(s * 0.35, s * 0.35), QPointF(s * 0.65, s * 0.65));
            p.drawLine(QPointF(s * 0.65, s * 0.35), QPointF(s * 0.35, s * 0.65));
            break;
        }
    });
    return icon.pixmap(size);
}

// The box is fixed at 24 pixels while the pixmaps put in it are 22 or 18, so the text beside it
// starts at the same place for either size.
QLabel *iconLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setFixedSize(24, 24);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Some of these texts come from server replies, so plain text makes any markup in them appear
// literally. Wrapping makes the height depend on the width, which is why fitHeight() exists.
QLabel *wrapped(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Replaces the label's whole style sheet, so a second call overrides the first rather than adding
// to it.
void colored(QLabel *l, const QColor &c) { l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c))); }

// A value that does not read as a number becomes 0, so the cost lines show 0.00 instead of
// failing.
double real(const Json &v) { return json_util::asDouble(v).value_or(0); }
QString jsonText(const Json &v) {
    if (auto t = json_util::asText(v)) return QString::fromStdString(*t);
    return {};
}
// Two decimals, a point and no thousands separators, whatever the system locale: 1234.5 gives
// "1234.50".
QString money(double v) { return QString::number(v, 'f', 2); }

} // namespace

// `fields` is moved into the member before the body runs, so everything below must read `fields_`.
// The wait object has to exist before the texts are built, since the first line depends on it, and
// all widgets must exist before the closing rebuild().
PosHandshakeWaitDialog::PosHandshakeWaitDialog(Fields fields, DesktopStoreApi api,
                                               NotificationBadgeController *updates, QWidget *parent,
                                               std::chrono::milliseconds pollInterval,
                                               std::chrono::milliseconds closeDelay)
    : QDialog(parent), fields_(std::move(fields)) {
    PosHandshakeWait::Config config;
    config.storeId = fields_.storeId;
    config.handshakeId = fields_.handshakeId;
    config.hasPushDevice = fields_.hasPushDevice;
    config.pollInterval = pollInterval;
    config.closeDelay = closeDelay;
    // Parented to the dialog, so Qt deletes it together with the dialog; it is only started in
    // showEvent().
    wait_ = new PosHandshakeWait(config, std::move(api), updates, this);

    setModal(true);
    setFixedWidth(kWidth);
    const auto c = AppTheme::light().colors();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(Sp::sm);
    titleIcon_ = iconLabel(this);
    titleIcon_->setPixmap(glyph(fields_.hasPushDevice ? Glyph::handshake : Glyph::sms, 22, c.primary));
    title_ = new QLabel(fields_.hasPushDevice ? QStringLiteral("Buyer Handshake") : QStringLiteral("OTP SMS confirm"),
                        this);
    AppTheme::setTextRole(title_, AppTheme::TextRole::title);
    setWindowTitle(title_->text());
    titleRow->addWidget(titleIcon_);
    titleRow->addWidget(title_, 1);
    root->addLayout(titleRow);

    // Both lines are composed once, from the fields and the wait's initial state. rebuild() does
    // not touch them, so later changes show only in the status, the cost panel and the buttons.
    line1_ = wrapped(wait_->needsOtpFirst()
                         ? QStringLiteral("New / no-app customer — confirm SMS cost, then send OTP for ") +
                               fields_.amountLabel + QStringLiteral(".")
                         : QStringLiteral("Ask the customer to Approve / Reject ") + fields_.amountLabel +
                               QStringLiteral(" on their Zentora app or website (Handshakes)."),
                     this);
    line2_ = wrapped(QStringLiteral("Valid for %1 min. ").arg(fields_.validityMinutes) +
                         (fields_.hasPushDevice ? QStringLiteral("FCM push sent to their app.")
                                                : QStringLiteral("Confirm wallet debit below before SMS.")),
                     this);
    AppTheme::setTextRole(line2_, AppTheme::TextRole::caption);
    colored(line2_, c.onSurfaceMuted);
    root->addWidget(line1_);
    root->addWidget(line2_);

    // The panel itself stays for the dialog's life; buildSmsCostPanel() replaces only what is
    // inside it.
    costPanel_ = new QWidget(this);
    costLayout_ = new QVBoxLayout(costPanel_);
    costLayout_->setContentsMargins(0, 0, 0, 0);
    costLayout_->setSpacing(Sp::xs);
    root->addWidget(costPanel_);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(Sp::sm);
    statusSpinner_ = new BusySpinner(16, this);
    statusIcon_ = iconLabel(this);
    status_ = wrapped(QString(), this);
    statusRow->addWidget(statusSpinner_);
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(status_, 1);
    root->addLayout(statusRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Sp::sm);
    buttons->addStretch(1);
    resendButton_ = new QPushButton(QStringLiteral("Resend quote"), this);
    AppTheme::setButtonKind(resendButton_, AppTheme::ButtonKind::outlined);
    // "&&": a lone "&" would mark a mnemonic and vanish from the label.
    sendButton_ = new QPushButton(QStringLiteral("Continue && Send OTP"), this);
    AppTheme::setButtonKind(sendButton_, AppTheme::ButtonKind::filled);
    // A child of the button and in no layout, so rebuild() has to place it by hand.
    sendSpinner_ = new BusySpinner(16, sendButton_);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    AppTheme::setButtonKind(cancelButton_, AppTheme::ButtonKind::text);
    for (QPushButton *b : {resendButton_, sendButton_, cancelButton_}) {
        // Keeps QDialog from making one of these the default button, so a stray Enter does not
        // send an SMS or cancel the wait.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    // Resending starts by loading a fresh quote; this click sends no SMS by itself.
    connect(resendButton_, &QPushButton::clicked, this, [this] { async::detached(wait_->loadSmsQuote()); });
    connect(sendButton_, &QPushButton::clicked, this, [this] { async::detached(wait_->confirmAndSendOtpSms()); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(wait_, &PosHandshakeWait::changed, this, [this] { rebuild(); });
    connect(wait_, &PosHandshakeWait::closeRequested, this, [this](bool accepted) {
        // A close request that arrives while the dialog is hidden is dropped, so a dialog that has
        // already ended is not finished a second time with another result.
        if (isVisible()) done(accepted ? 1 : 0);
    });
    // Draws the initial state, since no change signal has come yet.
    rebuild();
}

// The child wait object is deleted only later, in the QObject base destructor, when this class's
// part is already gone. Disposing of it here ends it while the dialog is still whole. After Cancel
// this is the second call, so dispose() must tolerate being repeated.
PosHandshakeWaitDialog::~PosHandshakeWaitDialog() { wait_->dispose(); }

QString PosHandshakeWaitDialog::titleText() const { return title_->text(); }
QString PosHandshakeWaitDialog::firstLine() const { return line1_->text(); }
QString PosHandshakeWaitDialog::secondLine() const { return line2_->text(); }

// A dialog can be shown more than once, so the flag lets the wait start only the first time.
// Starting it in the constructor instead would risk a close request while the dialog is not yet
// visible, and such a request is ignored.
void PosHandshakeWaitDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    wait_->start();
}

void PosHandshakeWaitDialog::keyPressEvent(QKeyEvent *event) {
    // Esc would reject the dialog; leaving the wait takes Cancel.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PosHandshakeWaitDialog::closeEvent(QCloseEvent *event) {
    // The window's close button counts as Cancel, unless the outcome is already taken.
    if (!wait_->finished()) {
        // Ignoring the event stops Qt from closing the window by itself; cancel() then ends the
        // wait and finishes the dialog with result 0.
        event->ignore();
        cancel();
        return;
    }
    QDialog::closeEvent(event);
}

// The base class runs first, so its own handling of the event is over before the height is
// measured.
bool PosHandshakeWaitDialog::event(QEvent *event) {
    const bool handled = QDialog::event(event);
    // A text that wraps onto another line after the state was built (a longer status, a
    // font of the style sheet) asks for a new layout: the height follows it.
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void PosHandshakeWaitDialog::fitHeight() {
    QLayout *root = layout();
    if (!root) return;
    // Applies pending layout changes first; otherwise the height could be computed from outdated
    // sizes.
    root->activate();
    // The minimum and the hint of a box layout leave out wrapping, so a window sized by
    // them cuts the last line of a wrapped label: ask for the height at our width.
    const int height = root->hasHeightForWidth() ? root->totalHeightForWidth(kWidth) : root->totalSizeHint().height();
    // Setting the height only when it differs matters because a resize can bring another layout
    // request, which leads back here through event(). Once the height fits, the chain stops.
    if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
}

// Does nothing once the wait has finished: the outcome stands, and the wait's own close request
// ends the dialog. Disposing comes before done() so that the wait is stopped by the time the
// dialog closes.
void PosHandshakeWaitDialog::cancel() {
    if (wait_->finished()) return;
    wait_->dispose();
    done(0);
}

// Runs after every change signal and redraws everything that varies. It may be called at any time
// after construction, as it reads only the current state of the wait.
void PosHandshakeWaitDialog::rebuild() {
    const auto c = AppTheme::light().colors();
    const PosHandshakeWait &w = *wait_;
    buildSmsCostPanel();

    const QString &statusText = w.statusText();
    // The spinner also keeps turning after the finish while the status still mentions "Waiting" or
    // "OTP". The match is case-sensitive and depends on the wording of the wait's status texts, so
    // rewording those changes what is shown here.
    const bool busy = !w.finished() || statusText.contains(u"Waiting") || statusText.contains(u"OTP");
    statusSpinner_->setVisible(busy);
    statusSpinner_->setRunning(busy);
    statusIcon_->setVisible(!busy);
    if (!busy) {
        // The final icon is also chosen by wording: "Accepted" contains "accept" in lower case and
        // gets the check mark, while "Rejected" does not and gets the cross.
        const bool ok = statusText.toLower().contains(u"accept");
        statusIcon_->setPixmap(glyph(ok ? Glyph::check : Glyph::cancel, 18, ok ? c.success : c.error));
    }
    status_->setText(statusText);

    // Exactly one of the two buttons is visible, depending on whether the code has been sent.
    // Sending needs enough balance; resending does not test for it, since it only fetches a new
    // quote.
    resendButton_->setVisible(w.otpSent());
    resendButton_->setEnabled(!w.finished() && !w.sendingOtp());
    sendButton_->setVisible(!w.otpSent());
    sendButton_->setEnabled(!w.finished() && !w.sendingOtp() && w.canAfford());
    sendButton_->setText(w.sendingOtp() ? QString() : QStringLiteral("Continue && Send OTP"));
    if (w.sendingOtp()) {
        sendButton_->setMinimumWidth(sendButton_->sizeHint().width());
        // Centres the spinner in the button, whose label is blank meanwhile: a button 120 wide and
        // a spinner 16 wide give x = (120 - 16) / 2 = 52.
        const QSize s = sendSpinner_->sizeHint();
        sendSpinner_->move((sendButton_->width() - s.width()) / 2, (sendButton_->height() - s.height()) / 2);
    }
    sendSpinner_->setVisible(w.sendingOtp());
    sendSpinner_->setRunning(w.sendingOtp());
    cancelButton_->setEnabled(!w.finished());
    // Comes last because the texts, the visibility and the panel changed above all affect the
    // height.
    fitHeight();
}

// Empties the panel and builds one of four views, tested in this order: loading, failed with a
// retry, not loaded yet, and the quote card. Loading wins over a quote from before, so old figures
// are not shown while new ones are fetched.
void PosHandshakeWaitDialog::buildSmsCostPanel() {
    const auto c = AppTheme::light().colors();
    const PosHandshakeWait &w = *wait_;
    while (QLayoutItem *item = costLayout_->takeAt(0)) {
        // deleteLater() matters here: the change may have been set off by a click on the retry or
        // load button in this very panel, and deleting that button at once would destroy it inside
        // its own click handler. takeAt() hands over the layout item, which is therefore deleted
        // directly.
        if (QWidget *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // A widget added to a shown layout appears only on the next turn of the event loop, and
    // the layout counts it from then on: shown now, the height below includes it at once.
    auto showPanel = [this] {
        for (int i = 0; i < costLayout_->count(); ++i)
            if (QWidget *widget = costLayout_->itemAt(i)->widget()) widget->show();
    };
    // The target is passed in because errors go either straight into the panel or inside the card.
    auto addError = [&](QVBoxLayout *into, QWidget *parent, const QString &message) {
        QLabel *error = wrapped(message, parent);
        colored(error, c.error);
        into->addWidget(error);
    };

    if (w.loadingQuote()) {
        auto *row = new QWidget(costPanel_);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new BusySpinner(16, row);
        spinner->setRunning(true);
        h->addWidget(spinner);
        h->addWidget(new QLabel(QStringLiteral("Loading SMS cost…"), row), 1);
        costLayout_->addWidget(row);
        showPanel();
        return;
    }
    if (!w.quote()) {
        if (w.quoteError()) {
            addError(costLayout_, costPanel_, *w.quoteError());
            auto *retry = new QPushButton(QStringLiteral("Retry quote"), costPanel_);
            AppTheme::setButtonKind(retry, AppTheme::ButtonKind::outlined);
            // Once the wait has finished a new quote serves no purpose, so the button stays
            // visible but disabled.
            retry->setEnabled(!w.finished());
            connect(retry, &QPushButton::clicked, this, [this] { async::detached(wait_->loadSmsQuote()); });
            costLayout_->addWidget(retry, 0, Qt::AlignLeft);
        } else {
            auto *load = new QPushButton(QStringLiteral("Load OTP SMS cost"), costPanel_);
            load->setIcon(QIcon(glyph(Glyph::sms, 18, c.primary)));
            AppTheme::setButtonKind(load, AppTheme::ButtonKind::tonal);
            load->setEnabled(!w.finished());
            connect(load, &QPushButton::clicked, this, [this] { async::detached(wait_->loadSmsQuote()); });
            costLayout_->addWidget(load, 0, Qt::AlignLeft);
        }
        showPanel();
        return;
    }

    // These references point into the quote held by the wait object, so they must not be kept
    // beyond this call; a new quote may replace it.
    const Json &q = *w.quote();
    const Json &nested = json_util::get(q, "quote");
    // Only a missing or null symbol falls back to the rupee sign; an empty string is kept, and the
    // amounts then appear without a symbol.
    const QString symbol = json_util::has(nested, "symbol") && !json_util::get(nested, "symbol").is_null()
                               ? jsonText(json_util::get(nested, "symbol"))
                               : QStringLiteral("₹");
    const Json &driver = json_util::get(nested, "send_driver");
    // A null driver is treated as "dummy", so the mode line further down appears for it too.
    const QString sendDriver = driver.is_null() ? QStringLiteral("dummy") : jsonText(driver);
    const Json &buyer = json_util::get(q, "buyer");

    auto *box = new QFrame(costPanel_);
    AppTheme::setCard(box);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(Sp::md, Sp::md, Sp::md, Sp::md);
    v->setSpacing(Sp::xs);
    auto *heading = new QLabel(QStringLiteral("Confirm OTP SMS — wallet debit"), box);
    AppTheme::setTextRole(heading, AppTheme::TextRole::subtitle);
    v->addWidget(heading);
    const QString confirmMessage = jsonText(json_util::get(q, "confirm_message"));
    // The message is optional; without the test an empty label would still take up a line and its
    // spacing.
    if (!confirmMessage.isEmpty()) v->addWidget(wrapped(confirmMessage, box));
    v->addWidget(wrapped(QStringLiteral("To: +") + jsonText(json_util::get(buyer, "dialing_code")) + QStringLiteral(" ") +
                             jsonText(json_util::get(buyer, "phone_masked")),
                         box));
    v->addWidget(wrapped(QStringLiteral("SMS cost: ") + symbol + money(real(json_util::get(nested, "amount"))), box));
    // Both balances come from the quote and nothing is subtracted here: 100 and 99.5 read as
    // "₹100.00 → ₹99.50".
    v->addWidget(wrapped(QStringLiteral("Wallet: ") + symbol + money(real(json_util::get(q, "wallet_balance"))) +
                             QStringLiteral(" → ") + symbol + money(real(json_util::get(q, "wallet_balance_after"))),
                         box));
    if (sendDriver == u"dummy") {
        QLabel *mode = wrapped(QStringLiteral("Mode: DUMMY (OTP logged on server)."), box);
        colored(mode, c.onSurfaceMuted);
        v->addWidget(mode);
    }
    if (!w.canAfford()) addError(v, box, QStringLiteral("Insufficient wallet balance. Recharge first."));
    // An error can exist alongside a quote. It is then shown inside the card, so the cost stays
    // readable, and may follow the balance warning.
    if (w.quoteError()) addError(v, box, *w.quoteError());
    if (w.otpSent()) {
        QLabel *sent = wrapped(QStringLiteral("OTP SMS sent. Ask customer for the code / wait for Accept."), box);
        colored(sent, c.success);
        v->addWidget(sent);
    }
    costLayout_->addWidget(box);
    showPanel();
}

namespace pos_handshake {

// Returns the dialog without showing it; the caller has to open it and, if `parent` is null, also
// delete it. Any icon value other than wifiOff gives the crossed-out person.
QDialog *makeNoticeDialog(NoticeIcon icon, const QString &title, const QString &text, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *dialog = new QDialog(parent);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(PosHandshakeWaitDialog::kWidth);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(Sp::xl, Sp::xl, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(Sp::sm);
    QLabel *iconView = iconLabel(dialog);
    iconView->setPixmap(glyph(icon == NoticeIcon::wifiOff ? Glyph::wifiOff : Glyph::personOff, 22, c.error));
    auto *titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    AppTheme::setTextRole(titleLabel, AppTheme::TextRole::title);
    titleRow->addWidget(iconView);
    titleRow->addWidget(titleLabel, 1);
    root->addLayout(titleRow);
    QLabel *body = wrapped(text, dialog);
    body->setObjectName(QStringLiteral("noticeText"));
    root->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    AppTheme::setButtonKind(ok, AppTheme::ButtonKind::filled);
    // Unlike in the wait dialog, Enter may press the button here, since dismissing a notice has no
    // further effect.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(ok);
    root->addLayout(row);
    return dialog;
}

} // namespace pos_handshake
