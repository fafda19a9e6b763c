/*
 * Builds the wording and colours of the product questions and shows one of them as a modal dialog
 * that a coroutine waits on. The static factories fill a ProductPrompt, passing the product name
 * through quoted and breakable first, and ask lays that prompt out, waits in showAppDialog and
 * turns the result code into a yes or no. The dialog is watched through a QPointer, because it can
 * be destroyed with its parent window while the question is still open.
 */
#include "features/store/products/list/store_product_prompts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QChar kQuote = QLatin1Char('"');
constexpr int kDialogWidth = 480;
constexpr int kLongestUnbroken = 24;
// A name with a very long word may break inside it (at a zero-width space), so that it
// wraps within the dialog instead of running past its edge.
QString breakable(const QString &name) {
    // Works on one run of non-space characters at a time. A word of 50 letters gets a break before
    // its 25th and its 49th letter, giving pieces of 24, 24 and 2.
    QString out;
    int run = 0;
    for (const QChar ch : name) {
        run = ch.isSpace() ? 0 : run + 1;
        if (run > kLongestUnbroken) {
            out += QChar(0x200B);
            // The current character already opens the new piece, so the count restarts at 1, not
            // 0.
            run = 1;
        }
        out += ch;
    }
    return out;
}
// The result can hold invisible break characters, so it is for display and not for comparing or
// storing a name.
QString quoted(const QString &name) { return kQuote + breakable(name) + kQuote; }
} // namespace

ProductPrompt ProductPrompt::archive(const QString &name) {
    return {Kind::archive, QStringLiteral("Archive product?"),
            quoted(name) + QStringLiteral(" was sold before.\n\nIt will be archived (hidden from POS / storefront) "
                                          "so past orders stay intact.\nYou can restore it later from this list."),
            QStringLiteral("Archive"), QColor::fromRgb(0x8D, 0x5A, 0x2B)};
}

ProductPrompt ProductPrompt::remove(const QString &name) {
    return {Kind::remove, QStringLiteral("Delete product?"),
            QStringLiteral("Are you sure you want to permanently delete ") + quoted(name) +
                QStringLiteral("?\n\nThis cannot be undone. Past orders are unaffected (this product was never sold)."),
            QStringLiteral("Delete"), AppTheme::light().colors().error};
}

ProductPrompt ProductPrompt::restore(const QString &name) {
    return {Kind::restore, QStringLiteral("Restore product?"),
            QStringLiteral("Restore ") + quoted(name) + QStringLiteral(" back to the active catalog / POS?"),
            QStringLiteral("Restore"), AppTheme::light().colors().success};
}

QCoro::Task<bool> DialogProductPrompts::ask(QWidget *context, ProductPrompt prompt) {
    // Without a context the dialog has no parent and stands on its own.
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(kDialogName));
    dialog->setWindowTitle(prompt.title);
    dialog->setFixedWidth(kDialogWidth);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                               AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::lg);
    auto *heading = new QLabel(prompt.title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QString::fromLatin1(kTitleName));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    layout->addWidget(heading);
    auto *body = new QLabel(prompt.text, dialog);
    body->setObjectName(QString::fromLatin1(kTextName));
    body->setWordWrap(true);
    // Plain text keeps a product name that contains markup, such as "<b>", from being rendered as
    // rich text.
    body->setTextFormat(Qt::PlainText);
    // As tall as its lines at the dialog's width: a long name never cuts the first or last.
    const QMargins margins = layout->contentsMargins();
    // Needs the text and word wrap set beforehand, since both decide the height at a given width.
    body->setMinimumHeight(body->heightForWidth(kDialogWidth - margins.left() - margins.right()));
    layout->addWidget(body);
    QDialog *raw = dialog.data();
    // The shared action pair: only the focused button takes Enter, a modified Enter none.
    const auto buttons = enter_to_next::dialogSaveCancelActions([raw] { raw->reject(); }, [raw] { raw->accept(); },
                                                                {prompt.confirmLabel, QStringLiteral("Cancel")}, raw);
    // Index 0 is the confirming button and index 1 is Cancel, the reverse of their order in the
    // row below.
    QPushButton *yes = buttons[0];
    yes->setObjectName(QString::fromLatin1(kConfirmName));
    const QColor fill = prompt.confirmColour;
    // The normal and the focused border are both 2px, so moving the focus changes the colour
    // without shifting the label.
    yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 2px solid %1; color: white; }"
                                      "QPushButton:hover { background: %2; border-color: %2; }"
                                      "QPushButton:focus { border: 2px solid %3; }")
                           .arg(AppTheme::hex(fill), AppTheme::hex(fill.darker(115)),
                                AppTheme::hex(AppTheme::light().colors().onSurface)));
    buttons[1]->setObjectName(QString::fromLatin1(kCancelName));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buttons[1]);
    row->addWidget(yes);
    layout->addLayout(row);
    // Nothing is confirmed by an Enter that was meant elsewhere: Cancel has the focus.
    buttons[1]->setFocus(Qt::OtherFocusReason);
    // An empty code counts as no, just like a rejected dialog.
    const std::optional<int> code = co_await showAppDialog(raw);
    // The pointer is null if the dialog went away during the wait; otherwise deletion is left to
    // the event loop.
    if (dialog) dialog->deleteLater();
    co_return code && *code == QDialog::Accepted;
}
