/*
 * Implements the top bar: title, store name, breadcrumb, back button, website badges, sync state
 * and log-out. The bar finds its controllers through the widget tree when it is shown or gets a
 * new parent, hands them to its parts, and each part redraws on its controller's changed signal.
 * The width of the window, not of the bar, picks one of three layouts, which decides what parts
 * are visible. The wording and the bar's value come from free functions without widgets, so they
 * depend only on their arguments. Syncing, opening website pages and logging out run as detached
 * coroutines, so the code after a wait must check what still exists.
 */
#include "features/shell/sync_app_bar.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/shell_parts.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"
#include "platform/platform_services.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor kOnBar(255, 255, 255);
// White at two thirds strength, for secondary texts and chevrons.
const QColor kDimOnBar(255, 255, 255, 170);
const QColor kPill(0xFF, 0xD5, 0x4F);        // the badge's yellow
const QColor kPillInk(0x0D, 0x2B, 0x45);     // dark blue on it
const QColor kSyncingBar(0xFF, 0xB3, 0x00);  // amber
const QColor kSyncedBar(0x9C, 0xE6, 0x9E);   // light green

// The size is that of the icon, not of the button. Focus comes by the Tab key only, so a click
// does not take the keyboard away from the page below. The caller connects the click.
QToolButton *barIconButton(QWidget *parent, const QString &objectName, const QString &icon, const QString &tooltip,
                           int size = AppTheme::Size::icon) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(shell_icons::icon(icon, kOnBar, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// ---- texts and values ---------------------------------------------------------------

SyncAppBarLayout sync_app_bar::layoutFor(int windowWidth) {
    // The limits belong to the wider layout: a window exactly kMediumFrom wide is already medium.
    // The order of the tests needs kMediumFrom to be no larger than kWideFrom.
    if (windowWidth < kMediumFrom) return SyncAppBarLayout::compact;
    if (windowWidth < kWideFrom) return SyncAppBarLayout::medium;
    return SyncAppBarLayout::wide;
}

// The compact bar has room for the short title only; medium and wide share the long one.
QString sync_app_bar::title(SyncAppBarLayout layout) {
    return layout == SyncAppBarLayout::compact ? QStringLiteral("Zentora") : QStringLiteral("Zentora - Sellers App");
}

QString sync_app_bar::lastSyncText(const std::optional<QDateTime> &lastSyncAt, const QDateTime &now) {
    // A missing time is a normal state, not an error. The caller puts "Last sync: " in front, so
    // this reads "Last sync: Never".
    if (!lastSyncAt) return QStringLiteral("Never");
    return SyncAppBar::formatLastSync(*lastSyncAt, now);
}

// The first matching line wins, so the order is the order of importance. With 2 refused and 5
// pending items the text is "2 refused"; the pending ones are not mentioned until the refused
// count is 0. After a failed sync, no count is shown.
QString sync_app_bar::stateText(const SyncState &state, bool stale) {
    if (state.status == SyncStatus::syncing)
        return QString::number(static_cast<int>(std::lround(state.percentLeft()))) + QStringLiteral("% sync left");
    if (state.status == SyncStatus::error) return QStringLiteral("Sync failed — retry");
    if (state.refusedCount >= 1) return QString::number(state.refusedCount) + QStringLiteral(" refused");
    if (state.waitingCount >= 1) return QString::number(state.waitingCount) + QStringLiteral(" waiting");
    if (state.pendingCount >= 1) return QString::number(state.pendingCount) + QStringLiteral(" pending");
    // Reached only when no sync is running or failed and all three counts are below 1, so neither
    // this text nor the two below can hide outstanding work.
    if (!state.lastSyncAt) return QStringLiteral("Not synced");
    if (stale) return QStringLiteral("Sync recommended");
    return QStringLiteral("Up to date");
}

// Turns a percentage into the filled share of the bar, from 0 to 1. When idle, 99.6 counts as
// full, so a finished sync shows no sliver; while syncing the same value gives 0.996. Values
// outside the range are clamped: 130 becomes 1 and -5 becomes 0.
double sync_app_bar::barValue(bool syncing, double percentComplete) {
    // Must come before the clamp: every comparison with NaN is false, so std::clamp would hand it
    // on to the painting code.
    if (!std::isfinite(percentComplete)) percentComplete = 0;
    if (!syncing && percentComplete >= 99.5) return 1.0;
    return std::clamp(percentComplete / 100.0, 0.0, 1.0);
}

// Compares the exact labels. "Home" is also what the breadcrumb assumes when it has no session, so
// this function hides it in that case too.
bool sync_app_bar::showsBreadcrumb(const std::string &sectionLabel) {
    return sectionLabel != "Home" && sectionLabel != "My Stores";
}

// Below 1 the label is ignored and a plain text is used. With a count of 3 and the label "3" the
// result begins with "Notifications (3)".
QString sync_app_bar::notificationsTooltip(int count, const std::string &label) {
    if (count < 1) return QStringLiteral("Notifications — open on website");
    return QStringLiteral("Notifications (") + QString::fromStdString(label) + QStringLiteral(") — open on website");
}

QString sync_app_bar::supportTooltip(int count, const std::string &label) {
    if (count < 1) return QStringLiteral("Support chat — open on website");
    return QStringLiteral("Support (") + QString::fromStdString(label) + QStringLiteral(") — open on website");
}

// Month names are in English whatever the system language. The year appears only when it differs
// from the present one, and both years are taken in local time, so the change happens at local
// midnight. A sync at 9:05 on the third of March reads "03 Mar, 09:05" in the same year.
QString SyncAppBar::formatLastSync(const QDateTime &at, const QDateTime &now) {
    const QDateTime local = at.toLocalTime();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const bool thisYear = local.date().year() == now.toLocalTime().date().year();
    return english.toString(local, thisYear ? QStringLiteral("dd MMM, HH:mm") : QStringLiteral("dd MMM yyyy, HH:mm"));
}

// Asks the registered platform clock and not Qt's current time, so whoever replaces that clock
// also controls the year test in formatLastSync().
QDateTime SyncAppBar::now() {
    return QDateTime::fromMSecsSinceEpoch(platform::Registry::clock().nowMillis()).toLocalTime();
}

// ---- the log-out question -----------------------------------------------------------

namespace {

class QtLogoutConfirmation final : public LogoutConfirmation {
public:
    // A coroutine that waits for the answer without blocking the event loop. Every way out other
    // than accepting the dialog, including no result at all, counts as no.
    QCoro::Task<bool> confirm(QWidget *context) override {
        // Tied to the window of the context and not to the context itself, so the dialog belongs
        // to the whole window. Without a context it has no parent.
        auto *dialog = new QDialog(context ? context->window() : nullptr);
        dialog->setObjectName(QStringLiteral("logoutDialog"));
        dialog->setWindowTitle(QStringLiteral("Log out?"));
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                                   AppTheme::Spacing::lg);
        layout->setSpacing(AppTheme::Spacing::lg);
        auto *heading = new QLabel(QStringLiteral("Log out?"), dialog);
        AppTheme::setTextRole(heading, AppTheme::TextRole::title);
        layout->addWidget(heading);
        layout->addWidget(new QLabel(QStringLiteral("Are you sure you want to log out?"), dialog));
        auto *buttons = new QDialogButtonBox(dialog);
        auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("logoutCancel"));
        AppTheme::setButtonKind(cancel, AppTheme::ButtonKind::text);
        auto *yes = buttons->addButton(QStringLiteral("Log out"), QDialogButtonBox::AcceptRole);
        yes->setObjectName(QStringLiteral("logoutConfirm"));
        AppTheme::setButtonKind(yes, AppTheme::ButtonKind::danger);
        // Makes Enter confirm the question.
        yes->setDefault(true);
        // The button box only reports which role was pressed; these two connections turn that into
        // the dialog's result code.
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
        const std::optional<int> code = co_await showAppDialog(dialog);
        // Left to the event loop, since the coroutine may be resumed from within the dialog's own
        // finishing code.
        dialog->deleteLater();
        co_return code && *code == QDialog::Accepted;
    }
};

} // namespace

std::shared_ptr<LogoutConfirmation> makeQtLogoutConfirmation() { return std::make_shared<QtLogoutConfirmation>(); }

// ---- private parts ------------------------------------------------------------------

// Shown only while there is a section to go back to.
class SyncAppBar::BackButton : public QToolButton {
public:
    explicit BackButton(QWidget *parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("syncAppBarBack"));
        setIcon(shell_icons::icon(QStringLiteral("arrow_back"), kOnBar, AppTheme::Size::icon));
        setIconSize(QSize(AppTheme::Size::icon, AppTheme::Size::icon));
        setToolTip(QStringLiteral("Go back (Esc / Alt + ←)"));
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // An action given through setAction() replaces the session's own step back; the session is
        // used only while there is none. With neither, the click does nothing.
        connect(this, &QToolButton::clicked, this, [this] {
            if (action_) action_();
            else if (session_) session_->goBack();
        });
    }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Can be called repeatedly with the same session, which findControllers() does on every show.
    // The early return and the disconnect make sure that one changed signal causes one rebuild,
    // not one for each call.
    void bind(StoreSessionController *session) {
        if (session_ == session) return;
        if (session_) session_->disconnect(this);
        session_ = session;
        if (session_) connect(session_, &StoreSessionController::changed, this, [this] { rebuild(); });
        rebuild();
    }
    // Decided by the session's history alone. An action set by setAction() has no say in whether
    // the button is visible.
    void rebuild() { setVisible(session_ && session_->canGoBack()); }

private:
    // Becomes null by itself when the session is destroyed, so the click and rebuild() can test
    // it.
    QPointer<StoreSessionController> session_;
    std::function<void()> action_;
};

// Chevron, the section's group (dimmer) and a smaller chevron, then the section.
class SyncAppBar::Breadcrumb : public QWidget {
public:
    // Creates all four parts once; rebuild() later only changes texts and visibility. The section
    // is the only part with a stretch, so it takes the spare width.
    explicit Breadcrumb(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("syncAppBarBreadcrumb"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppTheme::Spacing::sm, 0, 0, 0);
        row->setSpacing(AppTheme::Spacing::xs);
        chevron_ = new QLabel(this);
        chevron_->setPixmap(shell_icons::pixmap(QStringLiteral("chevron_right"), kDimOnBar, 18, devicePixelRatioF()));
        group_ = new ElidedLabel(this);
        group_->setObjectName(QStringLiteral("syncAppBarBreadcrumbGroup"));
        QFont small = group_->font();
        small.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::caption));
        group_->setFont(small);
        group_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(kDimOnBar)));
        smallChevron_ = new QLabel(this);
        smallChevron_->setPixmap(
            shell_icons::pixmap(QStringLiteral("chevron_right"), kDimOnBar, 14, devicePixelRatioF()));
        section_ = new ElidedLabel(this);
        section_->setObjectName(QStringLiteral("syncAppBarSection"));
        row->addWidget(chevron_);
        row->addWidget(group_);
        row->addWidget(smallChevron_);
        row->addWidget(section_, 1);
    }
    // Follows the same pattern as BackButton::bind(): drop the old session's signal, connect the
    // new one, and refresh at once, because a signal sent before the connection would have been
    // missed.
    void bind(StoreSessionController *session) {
        if (session_ == session) return;
        if (session_) session_->disconnect(this);
        session_ = session;
        if (session_) connect(session_, &StoreSessionController::changed, this, [this] { rebuild(); });
        rebuild();
    }
    // Whether the layout lets it show; the section decides the rest.
    void setAllowed(bool allowed) {
        // Stored, because later changes of the section must respect it as well: in the compact
        // layout, rebuild() then keeps the breadcrumb hidden.
        allowed_ = allowed;
        rebuild();
    }
    void rebuild() {
        // Without a session the label is "Home", which is never shown. The early return below
        // therefore also guards the use of session_ after it.
        const std::string label = session_ ? session_->sectionLabel() : std::string("Home");
        const bool shown = allowed_ && sync_app_bar::showsBreadcrumb(label);
        setVisible(shown);
        if (!shown) return;
        const auto group = session_->sectionGroupLabel();
        // The group and its chevron come and go together; otherwise a section without a group
        // would have two chevrons in a row.
        group_->setVisible(group.has_value());
        smallChevron_->setVisible(group.has_value());
        group_->setFullText(group ? QString::fromStdString(*group) : QString());
        section_->setFullText(QString::fromStdString(label));
    }

private:
    QPointer<StoreSessionController> session_;
    bool allowed_ = true;
    QLabel *chevron_;
    ElidedLabel *group_;
    QLabel *smallChevron_;
    ElidedLabel *section_;
};

// A white icon with a yellow pill over its top-right corner when there is a badge text.
class SyncAppBar::BadgeIconButton : public QToolButton {
public:
    // icon_ is set in the initializer list because setCompact() at the end already draws from it.
    BadgeIconButton(QWidget *parent, const QString &objectName, const QString &icon) : QToolButton(parent), icon_(icon) {
        setObjectName(objectName);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setCompact(false);
    }
    void setCompact(bool compact) {
        const int size = compact ? 20 : 22;
        setIcon(shell_icons::icon(icon_, kOnBar, size));
        setIconSize(QSize(size, size));
        // The button is larger than the icon to leave room for the pill: 38 by 36 px around a 22
        // px icon, or 36 by 34 around a 20 px one.
        setFixedSize(size + 16, size + 14);
    }
    // The dynamic property is the only place where the text is kept, and it can be read from
    // outside the class by name. Setting it does not repaint, hence the update(). An empty text
    // removes the pill.
    void setBadgeText(const QString &text) {
        setProperty("badgeText", text);
        update();
    }
    QString badgeText() const { return property("badgeText").toString(); }

protected:
    void paintEvent(QPaintEvent *event) override {
        // The normal button goes first, so the pill lies on top of the icon and the hover
        // background.
        QToolButton::paintEvent(event);
        const QString text = badgeText();
        if (text.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setBold(true);
        f.setPointSize(9);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int h = std::max(16, fm.height());
        // Never narrower than high: a single digit gets a round pill and longer texts stretch it
        // sideways. The extra 8 px are padding, 4 at both ends.
        const int w = std::max(h, fm.horizontalAdvance(text) + 8);
        // Over the icon's top-right corner, overlapping it.
        const QRect iconRect((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2,
                             iconSize().width(), iconSize().height());
        // The second value keeps the pill inside the button, with half a pixel left for its
        // outline. For a 16 px pill on the 38 px button the first value is 29 - 8 + 4 = 25 and the
        // second 38 - 16 - 0.5 = 21.5, so it starts at 21.5. Longer texts grow to the left.
        QRectF pill(std::min<qreal>(iconRect.right() - w / 2.0 + 4, width() - w - 0.5), 0.5, w, h);
        p.setPen(QPen(kPillInk, 1));
        p.setBrush(kPill);
        p.drawRoundedRect(pill, h / 2.0, h / 2.0);
        p.setPen(kPillInk);
        p.drawText(pill, Qt::AlignCenter, text);
    }

private:
    QString icon_;
};

// The notification and support buttons of the badge controller.
class SyncAppBar::WebsiteBadgeIcons : public QWidget {
public:
    explicit WebsiteBadgeIcons(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("syncAppBarBadges"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        notifications_ = new BadgeIconButton(this, QStringLiteral("syncAppBarNotifications"), QStringLiteral("bell"));
        support_ = new BadgeIconButton(this, QStringLiteral("syncAppBarSupport"), QStringLiteral("headset"));
        row->addWidget(notifications_);
        row->addWidget(support_);
        // The task runs on by itself after the click; nothing here waits for it or uses a result.
        // Without a controller the click has no effect.
        connect(notifications_, &QToolButton::clicked, this, [this] {
            if (badges_) async::detached(badges_->openNotificationsOnWebsite());
        });
        connect(support_, &QToolButton::clicked, this, [this] {
            if (badges_) async::detached(badges_->openSupportOnWebsite());
        });
        // Sets the plain tooltips and empty badges before any controller is bound.
        rebuild();
    }
    // Swaps the controller like the bind() methods above, so both buttons listen to one controller
    // at a time.
    void bind(NotificationBadgeController *badges) {
        if (badges_ == badges) return;
        if (badges_) badges_->disconnect(this);
        badges_ = badges;
        if (badges_) connect(badges_, &NotificationBadgeController::changed, this, [this] { rebuild(); });
        rebuild();
    }
    void setCompact(bool compact) {
        notifications_->setCompact(compact);
        support_->setCompact(compact);
    }
    // The count chooses the wording of the tooltip, while the label is the text on the pill.
    // Without a controller both are empty, which gives the plain tooltip and no pill.
    void rebuild() {
        const int n = badges_ ? badges_->notificationBadgeCount() : 0;
        const int s = badges_ ? badges_->supportBadgeCount() : 0;
        const std::string nLabel = badges_ ? badges_->notificationLabel() : std::string();
        const std::string sLabel = badges_ ? badges_->supportLabel() : std::string();
        notifications_->setToolTip(plain_text::toolTip(sync_app_bar::notificationsTooltip(n, nLabel)));
        notifications_->setBadgeText(QString::fromStdString(nLabel));
        support_->setToolTip(plain_text::toolTip(sync_app_bar::supportTooltip(s, sLabel)));
        support_->setBadgeText(QString::fromStdString(sLabel));
    }

private:
    QPointer<NotificationBadgeController> badges_;
    BadgeIconButton *notifications_;
    BadgeIconButton *support_;
};

// A thin bar and the state text on a translucent rounded background.
class SyncAppBar::SyncProgressChip : public QWidget {
public:
    explicit SyncProgressChip(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("syncAppBarSyncChip"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppTheme::Spacing::sm + 2, AppTheme::Spacing::xs + 2, AppTheme::Spacing::sm + 2,
                                AppTheme::Spacing::xs + 2);
        row->setSpacing(AppTheme::Spacing::sm);
        // The state text is never cut: the chip is always as wide as it needs.
        row->setSizeConstraint(QLayout::SetFixedSize);
        // A bare widget without a class of its own: eventFilter() below does its painting. It only
        // has a fixed height here, as show() gives it its width.
        bar_ = new QWidget(this);
        bar_->setFixedHeight(6);
        text_ = new QLabel(this);
        text_->setTextFormat(Qt::PlainText);
        text_->setObjectName(QStringLiteral("syncAppBarSyncState"));
        QFont f = text_->font();
        f.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::label));
        f.setWeight(QFont::DemiBold);
        text_->setFont(f);
        row->addWidget(bar_, 0, Qt::AlignVCenter);
        row->addWidget(text_);
        bar_->installEventFilter(this);
    }
    // Takes new values and redraws; despite the name it does not change the visibility, and it
    // hides QWidget::show() for callers of this class. The bar is 56 px wide in the medium layout
    // and 90 in the wide one.
    void show(bool syncing, double percentComplete, const QString &text, bool medium) {
        syncing_ = syncing;
        value_ = sync_app_bar::barValue(syncing, percentComplete);
        bar_->setFixedWidth(medium ? 56 : 90);
        text_->setText(text);
        // Published as properties so that the painted state can be read from outside; the painting
        // itself uses the members.
        setProperty("barValue", value_);
        setProperty("syncing", syncing_);
        bar_->update();
        update();
    }

protected:
    // Half the height as radius gives the background round ends at whatever height the text needs.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 34));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
    // Paints the bar in place of bar_ itself. Returning true ends the paint event there, so
    // nothing is drawn over it; all other events go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == bar_ && event->type() == QEvent::Paint) {
            QPainter p(bar_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            const QRectF r(bar_->rect());
            p.setBrush(QColor(255, 255, 255, 50));
            p.drawRoundedRect(r, 3, 3);
            p.setBrush(syncing_ ? kSyncingBar : kSyncedBar);
            // The filled part is a share of the width: 0.4 of a 90 px bar is 36 px. At 0 only the
            // pale track is painted.
            if (value_ > 0) p.drawRoundedRect(QRectF(r.x(), r.y(), r.width() * value_, r.height()), 3, 3);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget *bar_;
    QLabel *text_;
    bool syncing_ = false;
    double value_ = 0;
};

// ---- the bar ------------------------------------------------------------------------

SyncAppBar::SyncAppBar(QWidget *parent) : QWidget(parent), logoutConfirmation_(makeQtLogoutConfirmation()) {
    setObjectName(QStringLiteral("syncAppBar"));
    AppTheme::setAppBar(this);
    // A plain QWidget subclass does not draw a background from a style sheet unless this is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(AppTheme::Size::appBar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppTheme::Spacing::lg, 0, AppTheme::Spacing::sm, 0);
    row->setSpacing(AppTheme::Spacing::xs);
    // Keeps the layout from forcing a minimum width on the bar. Together with minimumSizeHint()
    // this lets the window become narrower than the sum of the parts.
    row->setSizeConstraint(QLayout::SetNoConstraint);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("syncAppBarIcon"));
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("syncAppBarTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(AppTheme::pixelSize(AppTheme::TextRole::subtitle));
    title_->setFont(bold);
    // The title keeps its room; the store name and the breadcrumb give way first.
    title_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    storeNameLabel_ = new ElidedLabel(this);
    storeNameLabel_->setObjectName(QStringLiteral("syncAppBarStoreName"));
    storeNameLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(kDimOnBar)));
    switchButton_ = barIconButton(this, QStringLiteral("syncAppBarSwitchStore"), QStringLiteral("swap"),
                                  QStringLiteral("Switch store"), 18);
    // The action is looked up at the time of the click, so setSwitchStoreAction() may replace it
    // without a new connection.
    connect(switchButton_, &QToolButton::clicked, this, [this] {
        if (switchStore_) switchStore_();
    });
    breadcrumb_ = new Breadcrumb(this);

    back_ = new BackButton(this);
    badgeIcons_ = new WebsiteBadgeIcons(this);
    syncIcon_ = barIconButton(this, QStringLiteral("syncAppBarSyncIcon"), QStringLiteral("sync"),
                              QStringLiteral("Sync All"));
    connect(syncIcon_, &QToolButton::clicked, this, [this] {
        if (sync_) async::detached(sync_->syncAll());
    });

    // Holds the chip, the time and the button, so relayout() can show or hide them as one. It and
    // syncIcon_ take turns: the icon belongs to the compact layout, the group to the other two.
    syncGroup_ = new QWidget(this);
    syncGroup_->setObjectName(QStringLiteral("syncAppBarSyncGroup"));
    auto *group = new QHBoxLayout(syncGroup_);
    group->setContentsMargins(AppTheme::Spacing::sm, 0, 0, 0);
    group->setSpacing(AppTheme::Spacing::sm);
    chip_ = new SyncProgressChip(syncGroup_);
    lastSync_ = new QLabel(syncGroup_);
    lastSync_->setObjectName(QStringLiteral("syncAppBarLastSync"));
    lastSync_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(kDimOnBar)));
    syncButton_ = new QPushButton(syncGroup_);
    syncButton_->setObjectName(QStringLiteral("syncAppBarSyncButton"));
    AppTheme::setButtonKind(syncButton_, AppTheme::ButtonKind::tonal);
    syncButton_->setCursor(Qt::PointingHandCursor);
    syncButton_->setMinimumWidth(84);
    connect(syncButton_, &QPushButton::clicked, this, [this] {
        if (sync_) async::detached(sync_->syncAll());
    });
    group->addWidget(chip_);
    group->addWidget(lastSync_);
    group->addWidget(syncButton_);

    logout_ = barIconButton(this, QStringLiteral("syncAppBarLogout"), QStringLiteral("logout"),
                            QStringLiteral("Log out"));
    connect(logout_, &QToolButton::clicked, this, [this] { async::detached(logOut()); });

    row->addWidget(icon_);
    row->addWidget(title_, 0);
    row->addSpacing(AppTheme::Spacing::sm);
    row->addWidget(storeNameLabel_, 0);
    row->addWidget(switchButton_);
    // The breadcrumb is the part that takes the free width, which pushes the buttons to the right
    // edge.
    row->addWidget(breadcrumb_, 1);
    row->addStretch(0);
    row->addWidget(back_);
    row->addWidget(badgeIcons_);
    row->addWidget(syncIcon_);
    row->addWidget(syncGroup_);
    row->addWidget(logout_);

    // Last, because it touches nearly every part made above. No controllers are known yet; they
    // are looked up when the bar is shown or gets a parent.
    relayout();
}

SyncAppBar::~SyncAppBar() = default;

// Width 0 means the bar never limits how narrow the window can be; the layouts and the elided
// labels deal with the lack of space.
QSize SyncAppBar::minimumSizeHint() const { return {0, AppTheme::Size::appBar}; }

void SyncAppBar::setStoreName(std::optional<QString> name) {
    storeName_ = std::move(name);
    rebuildTitle();
}

// The button's visibility depends on whether an action exists, so the title part is refreshed here
// as well.
void SyncAppBar::setSwitchStoreAction(std::function<void()> action) {
    switchStore_ = std::move(action);
    rebuildTitle();
}

void SyncAppBar::setGoBackAction(std::function<void()> action) { back_->setAction(std::move(action)); }

void SyncAppBar::setLogoutConfirmation(std::shared_ptr<LogoutConfirmation> confirmation) {
    // Null brings back the Qt dialog, so logOut() can rely on there being an object to ask.
    logoutConfirmation_ = confirmation ? std::move(confirmation) : makeQtLogoutConfirmation();
}

// A change of parent or a show may bring other controllers into reach, so both look them up and
// then fall through to the layout check. The event always goes on to QWidget afterwards.
bool SyncAppBar::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::Show: findControllers(); [[fallthrough]];
    case QEvent::Resize: relayout(); break;
    default: break;
    }
    return QWidget::event(e);
}

bool SyncAppBar::eventFilter(QObject *watched, QEvent *e) {
    // The layout follows the window's width, and the window can be resized without the bar getting
    // a resize of its own. The event is only observed and is passed on.
    if (watched == watchedWindow_ && e->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, e);
}

// May run any number of times. Each part is bound again only if its controller is a different one,
// so repeated shows do not pile up connections.
void SyncAppBar::findControllers() {
    QWidget *w = window();
    if (w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        // A bar without a parent is its own window; its resizes already arrive in event(), so it
        // does not filter itself.
        if (w && w != this) w->installEventFilter(this);
    }
    auth_ = app_controllers::find<AuthController>(this);
    auto *session = app_controllers::find<StoreSessionController>(this);
    auto *sync = app_controllers::find<SyncController>(this);
    auto *badges = app_controllers::find<NotificationBadgeController>(this);
    session_ = session;
    back_->bind(session);
    breadcrumb_->bind(session);
    badgeIcons_->bind(badges);
    badges_ = badges;
    // The old controller is released before the new one is connected, as otherwise both would
    // drive the same chip.
    if (sync_ != sync) {
        if (sync_) sync_->disconnect(this);
        sync_ = sync;
        if (sync_) connect(sync_, &SyncController::changed, this, [this] { rebuildSync(); });
    }
    // Runs even if the controller is the same, which also brings the time of the last sync up to
    // date on each show.
    rebuildSync();
}

// Called for every resize step but does work only when a limit is crossed. The empty icon pixmap
// marks the first call, where the new layout may equal the initial value of layout_ and nothing
// has been set up.
void SyncAppBar::relayout() {
    const int width = window() ? window()->width() : this->width();
    const SyncAppBarLayout next = sync_app_bar::layoutFor(width);
    // The first call sets everything up.
    const bool changedLayout = next != layout_ || icon_->pixmap().isNull();
    // Set before the rebuild calls below, since rebuildTitle() and rebuildSync() read it.
    layout_ = next;
    if (!changedLayout) return;
    const bool compact = layout_ == SyncAppBarLayout::compact;
    const int iconSize = compact ? 26 : 30;
    icon_->setPixmap(shell_icons::appIcon(iconSize, devicePixelRatioF()));
    icon_->setFixedSize(iconSize, iconSize);
    title_->setFullText(sync_app_bar::title(layout_));
    breadcrumb_->setAllowed(!compact);
    badgeIcons_->setCompact(compact);
    syncIcon_->setVisible(compact);
    syncGroup_->setVisible(!compact);
    rebuildTitle();
    // Needed on leaving the compact layout: the chip and the button are not updated while it is
    // active and would otherwise show an old state.
    rebuildSync();
}

void SyncAppBar::rebuildTitle() {
    const bool compact = layout_ == SyncAppBarLayout::compact;
    // A name made only of spaces counts as none. The switch button needs three things at once: a
    // layout that is not compact, a name and an action.
    const bool named = storeName_ && !storeName_->trimmed().isEmpty();
    storeNameLabel_->setVisible(!compact && named);
    storeNameLabel_->setFullText(named ? *storeName_ : QString());
    switchButton_->setVisible(!compact && named && static_cast<bool>(switchStore_));
}

SyncState SyncAppBar::syncState() const {
    // The override wins over the controller. Without either, a default state is used, so callers
    // never have to test for null.
    if (stateOverride_) return *stateOverride_;
    return sync_ ? sync_->state() : SyncState{};
}

bool SyncAppBar::lastSyncStale() const {
    if (staleOverride_) return *staleOverride_;
    // With no controller to ask, the last sync is taken as stale.
    return sync_ ? sync_->isLastSyncStale() : true;
}

// Brings the sync part in line with the present state. Only the controls of the active layout are
// touched: the icon alone when compact, otherwise chip, time and button.
void SyncAppBar::rebuildSync() {
    const SyncState state = syncState();
    const bool syncing = state.status == SyncStatus::syncing;
    if (layout_ == SyncAppBarLayout::compact) {
        syncIcon_->setIcon(shell_icons::icon(syncing ? QStringLiteral("sync_filled") : QStringLiteral("sync"), kOnBar,
                                             AppTheme::Size::icon));
        syncIcon_->setToolTip(syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync All"));
        // Disabled while a sync runs, so a second one cannot be started from here; syncButton_
        // follows the same rule.
        syncIcon_->setEnabled(!syncing);
        return;
    }
    chip_->show(syncing, state.percentComplete(), sync_app_bar::stateText(state, lastSyncStale()),
                layout_ == SyncAppBarLayout::medium);
    // The medium layout drops the time to save width; the text is set all the same.
    lastSync_->setVisible(layout_ == SyncAppBarLayout::wide);
    lastSync_->setText(QStringLiteral("Last sync: ") + sync_app_bar::lastSyncText(state.lastSyncAt, now()));
    syncButton_->setText(syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync All"));
    syncButton_->setEnabled(!syncing);
}

QCoro::Task<void> SyncAppBar::logOut() {
    // The bar can be destroyed while the question is open. After the wait, members are reached
    // only through this pointer, once it has been tested.
    QPointer<SyncAppBar> self(this);
    // A copy of the shared pointer keeps the object alive through the wait, even if
    // setLogoutConfirmation() replaces it meanwhile.
    const auto confirmation = logoutConfirmation_;
    const bool yes = co_await confirmation->confirm(this);
    // Only an explicit yes, and only while the bar is still shown.
    if (!yes || !self || !self->isVisible()) co_return;
    // Read after the answer and not before, so the controller used is the current one. Nothing of
    // the bar is touched once logout() has begun, so the bar may disappear during it.
    QPointer<AuthController> auth = self->auth_;
    if (!auth) co_return;
    co_await auth->logout();
}
