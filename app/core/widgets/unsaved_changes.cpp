/*
 * Asks whether to abandon unsaved input, and supplies a synchronous close check built on that
 * asynchronous question. The check refuses the close at once and starts a detached coroutine,
 * which closes the dialog later if the answer is to leave. A shared flag ties the two together so
 * that one question is open at a time per guard.
 */
#include "core/widgets/unsaved_changes.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace unsaved_changes {

QCoro::Task<bool> confirmLeave(QWidget *context) {
    // Recorded before the question takes the focus. The widget may be destroyed while the
    // coroutine is suspended, hence the QPointer.
    const QPointer<QWidget> typedIn = QApplication::focusWidget();
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(kDialogName));
    dialog->setWindowTitle(kTitle);
    dialog->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    layout->setSpacing(AppTheme::Spacing::lg);
    auto *heading = new QLabel(kTitle, dialog);
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    layout->addWidget(heading);
    auto *body = new QLabel(kText, dialog);
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(body);
    // Staying is the safe answer: it has the focus, so Enter keeps the typing too.
    const auto buttons = enter_to_next::dialogSaveCancelActions([dialog] { dialog->accept(); },
                                                                [dialog] { dialog->reject(); },
                                                                {kStay, kLeave, true}, dialog);
    QPushButton *stay = buttons[0];
    QPushButton *leaveButton = buttons[1];
    stay->setObjectName(QString::fromLatin1(kStayName));
    leaveButton->setObjectName(QString::fromLatin1(kLeaveName));
    AppTheme::setButtonKind(leaveButton, AppTheme::ButtonKind::danger);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(leaveButton);
    row->addWidget(stay);
    layout->addLayout(row);
    const std::optional<int> code = co_await showAppDialog(dialog);
    dialog->deleteLater();
    // A missing result counts as staying, the same as any code other than Accepted.
    const bool leave = code && *code == QDialog::Accepted;
    // Staying: the keyboard goes back to where the user was typing.
    if (!leave && typedIn) {
        // The window is activated first because a widget gets keyboard input only in the active
        // window.
        typedIn->window()->activateWindow();
        typedIn->setFocus(Qt::OtherFocusReason);
    }
    co_return leave;
}

namespace {

// Parameters are taken by value: the coroutine outlives the call that started it, and references
// could dangle.
QCoro::Task<void> askThenClose(QPointer<QDialog> dialog, std::shared_ptr<bool> asking) {
    bool leave = false;
    try {
        leave = co_await confirmLeave(dialog.data());
    } catch (...) {
        // A failed question counts as staying. Catching here also lets the flag be reset;
        // otherwise the guard would go on refusing without asking again.
        leave = false;
    }
    *asking = false;
    // The dialog may have been destroyed while the question was open.
    if (!leave || !dialog) co_return;
    if (NavigatorState *nav = AppNavigator::key.currentState(); nav && nav->routeOf(dialog.data()))
        nav->pop(nav->routeOf(dialog.data()));
    else
        dialog->reject();
}

} // namespace

// The content is held as a plain pointer, so it must live as long as the dialog. After the dialog
// is gone, the first test returns before the content is touched.
std::function<bool()> dismissGuard(QDialog *dialog, const HoldsUnsavedChanges *content) {
    QPointer<QDialog> guarded(dialog);
    auto asking = std::make_shared<bool>(false);
    return [guarded, content, asking] {
        if (!guarded || !content || !content->hasUnsavedChanges()) return true;
        if (!*asking) {
            *asking = true;
            // A second Esc during the question finds the flag set and is refused without opening
            // another dialog.
            async::detached(askThenClose(guarded, asking));
        }
        return false;
    };
}

} // namespace unsaved_changes
