/*
 * Builds a modal question and suspends the calling coroutine until it is answered. The two buttons
 * only accept or reject the dialog; the code that comes back from showAppDialog is turned into the
 * yes or no. Everything taken from `context` is read before the wait, so the caller's widget may
 * go away meanwhile.
 */
#include "core/widgets/confirm_delete_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace catalog_dialogs {

QCoro::Task<bool> confirmDelete(QWidget *context, QString text) {
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("confirmDeleteDialog"));
    dialog->setWindowTitle(QStringLiteral("Are you sure?"));
    dialog->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::lg);
    auto *heading = new QLabel(QStringLiteral("Are you sure?"), dialog);
    heading->setObjectName(QStringLiteral("confirmDeleteTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    layout->addWidget(heading);
    auto *body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("confirmDeleteText"));
    body->setWordWrap(true);
    // Plain text, so that a name holding markup is shown as typed.
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(body);
    const auto buttons = enter_to_next::dialogSaveCancelActions([dialog] { dialog->reject(); },
                                                                [dialog] { dialog->accept(); },
                                                                {QStringLiteral("Delete"), QStringLiteral("Cancel")}, dialog);
    // The helper returns the accepting button first and the cancelling one second, whatever their
    // places on screen; here Cancel is laid out on the left.
    QPushButton *yes = buttons[0];
    yes->setObjectName(QStringLiteral("confirmDelete"));
    AppTheme::setButtonKind(yes, AppTheme::ButtonKind::danger);
    buttons[1]->setObjectName(QStringLiteral("confirmCancel"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buttons[1]);
    row->addWidget(yes);
    layout->addLayout(row);
    // The safe answer takes the focus: an Enter typed on arrival deletes nothing.
    QWidget::setTabOrder(buttons[1], yes);
    buttons[1]->setFocus(Qt::OtherFocusReason);
    // The dialog may go with its window while it waits.
    const QPointer<QDialog> guard(dialog);
    const std::optional<int> code = co_await showAppDialog(dialog);
    // The parent window may have deleted the dialog already, in which case the guard is null and
    // there is nothing left to release.
    if (guard) guard->deleteLater();
    // No code at all counts as No, just like a rejection.
    co_return code && *code == QDialog::Accepted;
}

} // namespace catalog_dialogs
