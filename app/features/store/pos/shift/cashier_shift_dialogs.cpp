/*
 * Builds the Qt dialogs for opening a shift, closing it and offering the Z-report, and makes them
 * awaitable from a coroutine. The ask methods of QtCashierShiftPrompts create a dialog, tie it to
 * the caller's screen, await showDialog(), read the input if it was accepted and then schedule the
 * deletion. showDialog() relies on DialogWait, which turns closing or destruction of the dialog
 * into one signal. Since the dialogs are shown without a nested event loop, they can vanish during
 * the wait, so they are held in a QPointer. They return text as typed; the close dialog gets its
 * rows, notes and difference from its model.
 */
#include "features/store/pos/shift/cashier_shift_dialogs.h"

#include "features/store/pos/print/pos_receipt_helper.h"

#include <QCoroSignal>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace texts = cashier_shift_texts;
namespace colors = cashier_shift_colors;

namespace {

// Gives #rrggbb for use in style sheets; an alpha value is dropped, so a translucent colour comes
// out opaque.
QString hex(const QColor &c) { return c.name(QColor::HexRgb); }

// One look for the three dialogs: white surface, dark text, a filled primary button
// and a quiet text button.
QString dialogStyle() {
    // The selectors in brackets match the dynamic properties role, kind and focused, which
    // label(), button() and PrefixedField set. %1 to %5 follow the order of the arg() call:
    // surface, body text, muted text, outline, dark blue. A new colour must be added at the end or
    // the numbers shift.
    return QStringLiteral(
               "QDialog { background: %1; }"
               "QLabel { color: %2; font-size: 14px; }"
               "QLabel[role=\"title\"] { font-size: 19px; font-weight: 600; }"
               "QLabel[role=\"caption\"] { color: %3; font-size: 12px; }"
               "QLabel[role=\"value\"] { font-weight: 600; }"
               "QFrame[role=\"field\"] { border: 1px solid %4; border-radius: 8px; background: %1; }"
               "QFrame[role=\"field\"][focused=\"true\"] { border: 2px solid %5; }"
               "QFrame[role=\"field\"] QLabel { color: %3; font-size: 15px; }"
               "QFrame[role=\"field\"] QLineEdit { border: none; background: transparent; font-size: 15px;"
               "  color: %2; padding: 0; }"
               "QPlainTextEdit { border: 1px solid %4; border-radius: 8px; padding: 4px 6px; font-size: 14px;"
               "  color: %2; background: %1; }"
               "QPlainTextEdit:focus { border: 2px solid %5; }"
               "QPushButton { min-height: 36px; padding: 0 18px; border-radius: 8px; font-size: 14px;"
               "  font-weight: 600; }"
               "QPushButton[kind=\"filled\"] { background: %5; color: white; border: none; }"
               "QPushButton[kind=\"filled\"]:hover { background: #21618C; }"
               "QPushButton[kind=\"filled\"]:focus { border: 2px solid #0E2F44; }"
               "QPushButton[kind=\"text\"] { background: transparent; color: %5; border: none; }"
               "QPushButton[kind=\"text\"]:hover { background: #EEF2F4; }"
               "QPushButton[kind=\"text\"]:focus { border: 2px solid %4; }"
               "QScrollArea { border: none; background: transparent; }")
        .arg(hex(colors::surface()), hex(colors::bodyText()), hex(colors::mutedText()), hex(colors::outline()),
             hex(colors::darkBlue()));
}

// A null role leaves the label with the base style. Plain text is forced because QLabel would
// otherwise guess the format and could render a text containing tags as rich text.
QLabel *label(const QString &text, const char *role, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (role) l->setProperty("role", role);
    return l;
}

// The kind property picks the look from dialogStyle(). It is set before the button is first shown,
// so the style need not be applied again.
QPushButton *button(const QString &text, bool filled, const char *objectName, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setProperty("kind", filled ? "filled" : "text");
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A bordered field with a fixed text before the line edit ("₹ ").
class PrefixedField : public QFrame {
public:
    // The frame draws the border and the line edit has none, so prefix and input look like one
    // field. The prefix is a separate label and therefore not part of the edit's text.
    PrefixedField(const QString &prefix, const QString &fieldName, QWidget *parent) : QFrame(parent) {
        setProperty("role", "field");
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(0);
        auto *pre = new QLabel(prefix, this);
        pre->setObjectName(fieldName + QStringLiteral("Prefix"));
        edit = new QLineEdit(this);
        edit->setObjectName(fieldName);
        // Only a hint for on-screen keyboards, not a validator: the field accepts any text, and
        // whoever reads it has to cope with that.
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setMinimumHeight(28);
        // Focus events go to the line edit, but the border belongs to the frame, so the frame
        // watches the edit for them.
        edit->installEventFilter(this);
        row->addWidget(pre);
        row->addWidget(edit, 1);
        setFocusProxy(edit);
    }
    // Owned by the frame as its child. The dialogs keep this pointer to set and read the text, so
    // it is valid as long as the field.
    QLineEdit *edit = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // Qt matches property selectors when a widget is polished, so the changed value shows
            // only after unpolish and polish. Without them the border would keep its old look.
            setProperty("focused", event->type() == QEvent::FocusIn);
            style()->unpolish(this);
            style()->polish(this);
        }
        // The event is only observed, not consumed: the base returns false and the line edit still
        // handles its focus change.
        return QFrame::eventFilter(watched, event);
    }
};

// "Label ……… value": the summary rows of the close dialog.
QWidget *kv(const QString &labelText, const QString &value, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *l = label(labelText, "caption", row);
    l->setObjectName(QStringLiteral("shiftRowLabel"));
    auto *v = label(value, "value", row);
    v->setObjectName(QStringLiteral("shiftRowValue"));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(l);
    layout->addStretch(1);
    layout->addWidget(v);
    return row;
}

// The layout has no parent until the caller adds it to the dialog's own layout, which then owns
// it. The stretch in front pushes both buttons to the right, with confirm last.
QHBoxLayout *buttonRow(QPushButton *cancel, QPushButton *confirm) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

void prepareDialog(QDialog *dialog, const char *objectName, const QString &title) {
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setWindowTitle(title);
    // Set on the dialog, the sheet also covers its children, which is why the helpers above set
    // only properties and no colours.
    dialog->setStyleSheet(dialogStyle());
    dialog->setAttribute(Qt::WA_StyledBackground, true);
}

// Reduces the possible ends of a dialog to a single one. Only the first finish() counts: once a
// dialog is accepted, its later destruction cannot replace the code with none. The done flag also
// records an end that came before anyone waited.
class DialogWait : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<int> result;
    void finish(std::optional<int> code) {
        if (done) return;
        // Both fields are set before the signal, because the waiting coroutine may resume from it
        // and read the result.
        done = true;
        result = code;
        emit finished();
    }
signals:
    void finished();
};

// The top-level window becomes the parent, not the screen widget itself. The window can outlive
// the screen, so parenting alone would not end the dialog; closeWithScreen() does that.
QWidget *dialogParent(QWidget *screen) { return screen ? screen->window() : nullptr; }

// A dialog about a screen that went away goes away with it.
void closeWithScreen(QDialog *dialog, QWidget *screen) {
    if (!screen) return;
    QPointer<QDialog> d(dialog);
    // reject() ends the wait with a code other than Accepted, so the caller gets no answer. With
    // the dialog as context object the connection disappears if the dialog goes first.
    QObject::connect(screen, &QObject::destroyed, dialog, [d] {
        if (d) d->reject();
    });
}

} // namespace

// ---- awaiting and messages ----------------------------------------------------------

QCoro::Task<std::optional<int>> cashier_shift_ui::showDialog(QDialog *dialog, bool closesOnOutsideClick) {
    // Held by the coroutine, so it outlives the dialog. It is also the context object of both
    // connections, so they end with it and the raw pointer in the lambdas cannot be used
    // afterwards.
    auto wait = std::make_shared<DialogWait>();
    DialogWait *raw = wait.get();
    QObject::connect(dialog, &QDialog::finished, raw, [raw](int code) { raw->finish(code); });
    // A dialog destroyed along with its parent window may not emit finished; without this
    // connection the coroutine would wait for good. The result is then none instead of a code.
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->finish(std::nullopt); });
    // The flag decides only whether the title bar has a close button; Escape still rejects. It
    // must be changed before show(), because changing window flags hides a visible window.
    if (!closesOnOutsideClick) dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Modality takes effect when the window is shown, so it is set first. show() returns at once,
    // unlike exec(), and the block on other windows lasts until the dialog closes.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // If the dialog ended while it was being shown, the signal has already passed and waiting for
    // it would not return.
    if (!wait->done) co_await qCoro(raw, &DialogWait::finished);
    co_return wait->result;
}

void cashier_shift_ui::showFloatingMessage(QWidget *screen, const QString &text, std::optional<QColor> colour,
                                           std::chrono::milliseconds duration) {
    QWidget *host = dialogParent(screen);
    // Without a screen there is no window to draw on, and the message is dropped.
    if (!host) return;
    const QString name = QStringLiteral("shiftMessage");
    // Messages are direct children of the window under one name, so a new one replaces the old
    // instead of covering it.
    for (QLabel *old : host->findChildren<QLabel *>(name, Qt::FindDirectChildrenOnly)) old->deleteLater();
    auto *bar = new QLabel(text, host);
    bar->setTextFormat(Qt::PlainText);
    bar->setObjectName(name);
    bar->setWordWrap(true);
    bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 12px 18px;"
                                      " font-size: 14px; }")
                           .arg(hex(colour.value_or(colors::darkBlue()))));
    // The window's width less 48, kept between 240 and 560: a window of 1000 gives 560, one of 600
    // gives 552 and one of 200 gives 240.
    const int width = std::min(560, std::max(240, host->width() - 48));
    // The width must be fixed before adjustSize(), which works out the height of the wrapped text
    // for it; the position below needs the final size.
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 24);
    bar->show();
    bar->raise();
    // The bar is the timer's context object, so a bar that was replaced early takes its timer with
    // it.
    QTimer::singleShot(duration, bar, &QObject::deleteLater);
}

// ---- open ---------------------------------------------------------------------------

OpenShiftDialog::OpenShiftDialog(QWidget *parent) : QDialog(parent) {
    prepareDialog(this, "openShiftDialog", texts::kOpenTitle);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = label(texts::kOpenTitle, "title", this);
    title->setObjectName(QStringLiteral("openShiftTitle"));
    auto *body = label(texts::kOpenBody, nullptr, this);
    body->setObjectName(QStringLiteral("openShiftBody"));
    body->setWordWrap(true);
    auto *fieldLabel = label(texts::kOpeningCash, "caption", this);
    auto *field = new PrefixedField(texts::kAmountPrefix, QStringLiteral("openingCashField"), this);
    amount_ = field->edit;
    // Confirming without typing returns "0", which opens the shift with no cash in the drawer.
    amount_->setText(QStringLiteral("0"));
    fieldLabel->setBuddy(amount_);

    auto *cancel = button(texts::kCancel, false, "openShiftCancel", this);
    auto *confirm = button(texts::kOpenConfirm, true, "openShiftConfirm", this);
    // Buttons in a QDialog are auto-default and become the default button when focused. Switched
    // off here, so that Open keeps that role.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    layout->addWidget(title);
    layout->addWidget(body);
    layout->addSpacing(4);
    layout->addWidget(fieldLabel);
    layout->addWidget(field);
    layout->addSpacing(8);
    layout->addLayout(buttonRow(cancel, confirm));
}

QString OpenShiftDialog::amountText() const { return amount_->text(); }

void OpenShiftDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    amount_->setFocus(Qt::OtherFocusReason);
    // With the text selected, the first key replaces the 0: typing 500 gives 500, not 0500.
    amount_->selectAll();
}

// ---- close --------------------------------------------------------------------------

CloseShiftDialog::CloseShiftDialog(CashierShiftCloseModel model, QWidget *parent)
    : QDialog(parent), model_(std::move(model)) {
    prepareDialog(this, "closeShiftDialog", texts::kCloseTitle);
    setFixedWidth(kWidth);
    // Title and buttons stay outside the scroll area, so they remain visible however long the
    // content is. The outer layout has no side margins; title, content and buttons bring their own
    // 24 pixels, which leaves the scroll bar at the dialog's edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 20, 0, 16);
    outer->setSpacing(10);
    auto *title = label(texts::kCloseTitle, "title", this);
    title->setObjectName(QStringLiteral("closeShiftTitle"));
    title->setContentsMargins(24, 0, 24, 0);
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("closeShiftScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(scroll);
    content_->setObjectName(QStringLiteral("closeShiftContent"));
    // The id selector limits the rule to this widget; a rule without a selector would also make
    // the children's backgrounds transparent.
    content_->setStyleSheet(QStringLiteral("#closeShiftContent { background: transparent; }"));
    auto *body = new QVBoxLayout(content_);
    body->setContentsMargins(24, 0, 24, 4);
    body->setSpacing(2);

    // Both notes are optional and stand above the sums, so the cashier sees them before counting.
    // Without them the rows move up.
    if (const auto note = model_.holdsNote()) {
        auto *box = new QLabel(*note, content_);
        box->setObjectName(QStringLiteral("closeShiftHoldsNote"));
        box->setWordWrap(true);
        box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px;"
                                          " color: %3; padding: 10px 12px; font-size: 13px; }")
                               .arg(hex(colors::noteBackground()), hex(colors::noteBorder()), hex(colors::noteText())));
        body->addWidget(box);
        body->addSpacing(10);
    }
    if (const auto note = model_.unsentNote()) {
        auto *line = new QLabel(*note, content_);
        line->setObjectName(QStringLiteral("closeShiftUnsentNote"));
        line->setWordWrap(true);
        line->setIndent(0);
        line->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; font-size: 13px; margin: 0;"
                                           " padding: 0 0 8px 0; }")
                                .arg(hex(colors::amber())));
        body->addWidget(line);
    }
    for (const auto &row : model_.rows()) body->addWidget(kv(row.label, row.value, content_));

    body->addSpacing(14);
    auto *countedLabel = label(texts::kCountedCash, "caption", content_);
    auto *field = new PrefixedField(texts::kAmountPrefix, QStringLiteral("countedCashField"), content_);
    counted_ = field->edit;
    counted_->setText(model_.initialCountedText());
    countedLabel->setBuddy(counted_);
    body->addWidget(countedLabel);
    body->addSpacing(4);
    body->addWidget(field);
    body->addSpacing(8);
    difference_ = new QLabel(content_);
    difference_->setObjectName(QStringLiteral("closeShiftDifference"));
    body->addWidget(difference_);
    body->addSpacing(12);

    auto *notesLabel = label(texts::kNotes, "caption", content_);
    notes_ = new QPlainTextEdit(content_);
    notes_->setObjectName(QStringLiteral("closeShiftNotes"));
    // Tab moves on to the buttons instead of writing a tab into the notes.
    notes_->setTabChangesFocus(true);
    notes_->setPlaceholderText(texts::kNotes);
    const int lines = notes_->fontMetrics().lineSpacing() * 2;
    // Room for two lines: with a line spacing of 17 and a document margin of 4, the field is 34 +
    // 8 + 14 = 56 pixels high. Longer notes scroll inside it.
    notes_->setFixedHeight(lines + 2 * static_cast<int>(notes_->document()->documentMargin()) + 14);
    notesLabel->setBuddy(notes_);
    body->addWidget(notesLabel);
    body->addSpacing(4);
    body->addWidget(notes_);
    scroll->setWidget(content_);
    outer->addWidget(scroll, 1);

    auto *cancel = button(texts::kCancel, false, "closeShiftCancel", this);
    auto *confirm = button(texts::kCloseConfirm, true, "closeShiftConfirm", this);
    // Enter never closes a shift by accident: only a focused button acts on it.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = buttonRow(cancel, confirm);
    buttons->setContentsMargins(24, 0, 24, 0);
    outer->addLayout(buttons);

    connect(counted_, &QLineEdit::textChanged, this, [this] { rebuildDifference(); });
    // The initial text was set before textChanged was connected, so the first difference has to be
    // worked out by this call.
    rebuildDifference();
}

QString CloseShiftDialog::countedText() const { return counted_->text(); }
QString CloseShiftDialog::notes() const { return notes_->toPlainText(); }

// Hands the raw text to the model at every change and shows the wording and colour it returns; the
// dialog does no arithmetic of its own.
void CloseShiftDialog::rebuildDifference() {
    const auto d = model_.difference(counted_->text());
    difference_->setText(d.text);
    difference_->setProperty("verdict", d.word);
    difference_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 15px; }").arg(hex(d.colour)));
}

void CloseShiftDialog::fitHeight() {
    // The content scrolls once the dialog would outgrow the window or the screen.
    int available = 0;
    if (QWidget *p = parentWidget()) available = p->window()->height();
    // Without a parent, or with a window higher than 2000, the screen's usable height is taken
    // instead, and 800 if there is no screen at all.
    if (available <= 0 || available > 2000) {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        available = s ? s->availableGeometry().height() : 800;
    }
    // setWidget() moved content_ into the scroll area's viewport, so its parent's height is the
    // visible part. What remains of the dialog's height is title, buttons and margins.
    const int chrome = height() - (content_->parentWidget() ? content_->parentWidget()->height() : 0);
    const int wanted = content_->sizeHint().height() + std::max(chrome, 0);
    // At most nine tenths of the available height. A dialog of 500 with a viewport of 380 has 120
    // around it; content of 600 then wants 720, but a window of 700 allows 630 and the rest
    // scrolls.
    resize(kWidth, std::min(wanted, available * 9 / 10));
}

void CloseShiftDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Done on showing, not in the constructor, because fitHeight() measures heights that exist
    // only once the layout has been applied.
    fitHeight();
    counted_->setFocus(Qt::OtherFocusReason);
    counted_->selectAll();
}

void CloseShiftDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With auto-default off a button may leave Enter unhandled, and the key then arrives here.
        // The focused button is clicked, be it Cancel or Close.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget())) {
            b->click();
            return;
        }
        // Enter after the amount leads on to the notes rather than to closing. In the notes it
        // starts a new line, which the text field handles itself.
        if (focusWidget() == counted_) {
            notes_->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Other keys keep QDialog's handling, so Escape still cancels.
    QDialog::keyPressEvent(event);
}

// ---- closed -------------------------------------------------------------------------

ShiftClosedDialog::ShiftClosedDialog(QWidget *parent) : QDialog(parent) {
    prepareDialog(this, "shiftClosedDialog", texts::kClosedTitle);
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    auto *title = label(texts::kClosedTitle, "title", this);
    title->setObjectName(QStringLiteral("shiftClosedTitle"));
    auto *body = label(texts::kClosedBody, nullptr, this);
    body->setObjectName(QStringLiteral("shiftClosedBody"));
    body->setWordWrap(true);
    auto *no = button(texts::kNo, false, "shiftClosedNo", this);
    auto *print = button(texts::kPrint, true, "shiftClosedPrint", this);
    no->setAutoDefault(false);
    print->setDefault(true);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addSpacing(8);
    layout->addLayout(buttonRow(no, print));
    // Enter right after the dialog appears accepts and prints. Declining skips only the report:
    // the controller asks after the server has closed the shift.
    print->setFocus(Qt::OtherFocusReason);
}

// ---- prompts ------------------------------------------------------------------------

QtCashierShiftPrompts::QtCashierShiftPrompts(cashier_shift_ui::MessageSink sink) : sink_(std::move(sink)) {}

QCoro::Task<std::optional<QString>> QtCashierShiftPrompts::askOpeningCash(QWidget *screen) {
    QPointer<OpenShiftDialog> dialog = new OpenShiftDialog(dialogParent(screen));
    closeWithScreen(dialog, screen);
    const auto code = co_await cashier_shift_ui::showDialog(dialog, false);
    std::optional<QString> out;
    // The QPointer is null if the dialog was destroyed during the wait; then, as after a cancel,
    // the answer stays none. The text must be copied before the deletion is scheduled below.
    if (dialog && code == QDialog::Accepted) out = dialog->amountText();
    if (dialog) dialog->deleteLater();
    co_return out;
}

QCoro::Task<std::optional<CloseShiftAnswer>> QtCashierShiftPrompts::askCloseShift(QWidget *screen,
                                                                                 CashierShiftCloseModel model) {
    QPointer<CloseShiftDialog> dialog = new CloseShiftDialog(std::move(model), dialogParent(screen));
    closeWithScreen(dialog, screen);
    // This dialog keeps its close button, which rejects just as Cancel does.
    const auto code = co_await cashier_shift_ui::showDialog(dialog, true);
    std::optional<CloseShiftAnswer> out;
    // Both texts are returned as typed; the controller turns the counted amount into a number.
    if (dialog && code == QDialog::Accepted) out = CloseShiftAnswer{dialog->countedText(), dialog->notes()};
    if (dialog) dialog->deleteLater();
    co_return out;
}

QCoro::Task<bool> QtCashierShiftPrompts::askPrintZReport(QWidget *screen) {
    QPointer<ShiftClosedDialog> dialog = new ShiftClosedDialog(dialogParent(screen));
    closeWithScreen(dialog, screen);
    const auto code = co_await cashier_shift_ui::showDialog(dialog, true);
    if (dialog) dialog->deleteLater();
    // None does not equal Accepted, so a dialog that vanished counts as a no. The code alone
    // decides, so the dialog need not exist any more.
    co_return code == QDialog::Accepted;
}

void QtCashierShiftPrompts::showMessage(QWidget *screen, CashierShiftMessage message) {
    // With an empty sink the message is dropped.
    if (sink_) sink_(screen, message.text, message.colour, message.duration);
}

QCoro::Task<void> PosZReportPrinter::printZReport(QWidget *screen, QString storeLabel, Json summary) {
    // The raw pointer is wrapped before the wait, so that the screen's destruction during printing
    // can be noticed.
    co_await PosReceiptHelper::printZReport(QPointer<QWidget>(screen), std::move(storeLabel), std::move(summary));
}

#include "cashier_shift_dialogs.moc"
