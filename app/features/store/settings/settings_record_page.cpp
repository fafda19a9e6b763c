/*
 * Builds the scrolling frame of a settings page and runs its two asynchronous jobs, reading the
 * record and saving the form. Both follow one pattern: set a flag, call refresh(), wait, check
 * that the page still exists, store the outcome, call refresh() again and emit a signal. The
 * widgets' enabled and visible states are derived in refresh() from those flags and the failure
 * text, so a change of state must be followed by a call to it. Derived pages supply showRecord()
 * and, for forms, payload().
 */
#include "features/store/settings/settings_record_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/focus_keys.h"
#include "data/local/synced_record_repository.h"
#include "features/sync/mutation_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace settings_record;

namespace {
// The column stays readable on a wide window.
constexpr int kColumnMaxWidth = 760;
} // namespace

SettingsRecordPage::SettingsRecordPage(int64_t storeId, const char *pageKey, std::string entity, const QString &title,
                                       QWidget *parent)
    : QWidget(parent), storeId_(storeId), entity_(std::move(entity)) {
    setObjectName(QString::fromLatin1(pageKey));
    const auto c = AppTheme::light().colors();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the host follow the viewport's width, so wrapped texts reflow; with the horizontal bar
    // off, a wider host could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the Tab order, so Tab goes from control to control.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *host = new QWidget(scroll);
    host->setObjectName(QStringLiteral("settingsHost"));
    auto *hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                                   AppTheme::Spacing::xl);
    auto *columnWidget = new QWidget(host);
    // Past this width the column stays centred: with 1000 pixels available it takes 760 and leaves
    // 120 on each side.
    columnWidget->setMaximumWidth(kColumnMaxWidth);
    auto *stack = new QVBoxLayout(columnWidget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(AppTheme::Spacing::lg);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, columnWidget);
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QStringLiteral("settingsTitle"));
        AppTheme::setTextRole(heading, AppTheme::TextRole::headline);
        stack->addWidget(heading);
    }

    auto *failureFrame = new QFrame(columnWidget);
    failureFrame->setObjectName(QStringLiteral("settingsLoadFailure"));
    failureFrame->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and radius to the frame; a bare rule would also reach
    // the label and button inside it.
    failureFrame->setStyleSheet(QStringLiteral("#settingsLoadFailure { background: %1; border-radius: %2px; }")
                                    .arg(AppTheme::hex(c.errorContainer))
                                    .arg(AppTheme::Radius::md));
    auto *failureLine = new QHBoxLayout(failureFrame);
    failureLine->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::md,
                                    AppTheme::Spacing::md);
    failureLine->setSpacing(AppTheme::Spacing::md);
    failureText_ = new QLabel(failureFrame);
    failureText_->setObjectName(QStringLiteral("settingsLoadFailureText"));
    failureText_->setWordWrap(true);
    // The text includes an exception's description, whose angle brackets must not be read as
    // markup.
    failureText_->setTextFormat(Qt::PlainText);
    failureText_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.error)));
    retry_ = new QPushButton(kRetry, failureFrame);
    retry_->setObjectName(QStringLiteral("settingsRetry"));
    AppTheme::setButtonKind(retry_, AppTheme::ButtonKind::outlined);
    retry_->setAutoDefault(false);
    retry_->setCursor(Qt::PointingHandCursor);
    failureLine->addWidget(failureText_, 1);
    failureLine->addWidget(retry_, 0, Qt::AlignVCenter);
    failureRow_ = failureFrame;
    failureRow_->hide();
    stack->addWidget(failureRow_);

    // Nested between the failure row and the stretch, so what a derived page adds lands below the
    // failure message and stays at the top of a tall window.
    column_ = new QVBoxLayout;
    column_->setSpacing(AppTheme::Spacing::md);
    stack->addLayout(column_);
    stack->addStretch(1);
    hostLayout->addWidget(columnWidget, 1);
    scroll->setWidget(host);
    outer->addWidget(scroll);

    // Enter on a focused button presses it, as Space does.
    focus_keys::install();

    QPointer<SettingsRecordPage> self(this);
    connect(retry_, &QPushButton::clicked, this, [self] {
        // load() does not check for a read under way, so the check is made here.
        if (self && !self->reading_) async::detached(self->load());
    });
    // The one read, after the first frame.
    QTimer::singleShot(0, this, [self] {
        // The event loop runs this after the derived constructors have finished. Calling load()
        // directly here would reach the virtual refresh() and showRecord() before the derived page
        // and its widgets exist.
        if (self) async::detached(self->load());
    });
}

// During a retry failure_ still holds the last reason, so the row stays visible with its button
// disabled until the new read ends.
void SettingsRecordPage::refresh() {
    failureRow_->setVisible(!failure_.isEmpty());
    failureText_->setText(failure_.isEmpty() ? QString() : kLoadFailedPrefix + failure_);
    retry_->setEnabled(!reading_);
}

QCoro::Task<void> SettingsRecordPage::load() {
    QPointer<SettingsRecordPage> self(this);
    reading_ = true;
    refresh();
    // The outcome is gathered in locals, which live in the coroutine even if the page is destroyed
    // during the wait; members are written only after the check on self.
    std::optional<Json> record;
    QString failure;
    try {
        record = co_await SyncedRecordRepository().get(entity_, storeId_);
    } catch (...) {
        const std::string what = crash_log::describe(std::current_exception());
        crash_log::logUncaught(what);
        failure = QString::fromStdString(what);
        // An empty failure means success below, so an exception without a description needs some
        // text, or the page would allow saving with nothing read.
        if (failure.isEmpty()) failure = QStringLiteral("unknown error");
    }
    if (!self) co_return;
    reading_ = false;
    failure_ = failure;
    // Tells of the latest read only: a failure after an earlier success turns Save off again. A
    // read that finds no record counts as a success.
    readOk_ = failure.isEmpty();
    if (readOk_) showRecord(record);
    refresh();
    // Emitted last, so listeners find the flags and widgets settled, and nothing here uses the
    // page afterwards.
    emit readEnded();
}

SettingsFormPage::SettingsFormPage(int64_t storeId, const char *pageKey, std::string entity, const QString &title,
                                   std::string op, const QString &saveLabel, QWidget *parent)
    : SettingsRecordPage(storeId, pageKey, std::move(entity), title, parent), op_(std::move(op)),
      saveLabel_(saveLabel) {
    // The button is in no layout yet; the derived constructor has to place it in its column.
    save_ = new QPushButton(saveLabel_, this);
    save_->setObjectName(QStringLiteral("settingsSave"));
    AppTheme::setButtonKind(save_, AppTheme::ButtonKind::filled);
    save_->setAutoDefault(false);
    save_->setCursor(Qt::PointingHandCursor);
    save_->setMinimumHeight(AppTheme::Size::control);
    save_->setMinimumWidth(140);
    // Nothing to save over until the record has been read.
    save_->setEnabled(false);
    QPointer<SettingsFormPage> self(this);
    connect(save_, &QPushButton::clicked, this, [self] {
        if (self) async::detached(self->save());
    });
}

// Runs for changes of both the read and the save state. While a save is under way the button is
// disabled and reads "Saving…"; after a failed read it is disabled under its usual label.
void SettingsFormPage::refresh() {
    SettingsRecordPage::refresh();
    save_->setText(saving_ ? kSaving : saveLabel_);
    save_->setEnabled(readOk() && !reading() && !saving_);
}

QCoro::Task<void> SettingsFormPage::save() {
    // Repeats the button's own conditions because save() is public and can be called without a
    // click.
    if (saving_ || !readOk() || reading()) co_return;
    QPointer<SettingsFormPage> self(this);
    saving_ = true;
    refresh();
    // The payload is taken once, before the wait, so edits made while the save runs are not part
    // of it.
    auto body = std::make_shared<Json>(payload());
    QString failure;
    try {
        co_await MutationHelper::apply(self.data(), op_, body);
    } catch (...) {
        // The helper reports its own failures; anything else escaping it still must not
        // leave the button saving.
        const std::string what = crash_log::describe(std::current_exception());
        crash_log::logUncaught(what);
        failure = QString::fromStdString(what);
    }
    // The page may have been closed during the wait; from here on members are used.
    if (!self) co_return;
    if (!failure.isEmpty())
        MutationHelper::showAppSnackBar(this, (kSaveFailedPrefix + failure).toStdString(),
                                        QColor::fromRgba(app_snack_bar::kError));
    // Reached after success and failure alike, so the button always comes back on a page that
    // still exists.
    saving_ = false;
    refresh();
    emit saveEnded();
}
