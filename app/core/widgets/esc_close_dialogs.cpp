/*
 * Counts the live wrapper widgets and, on an Escape press that reaches one, asks the application
 * navigator to close its top popup. The key handler leaves the decision to popTopPopup, whose
 * result says whether the event is accepted or passed on to the parent widget.
 */
#include "core/widgets/esc_close_dialogs.h"

#include "core/widgets/app_navigator.h"
#include "core/widgets/focus_keys.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
// Raised by the constructor and lowered by the destructor, so with several layers alive isMounted
// stays true until the last one is gone.
int mountedLayers = 0;
}

EscCloseDialogs::EscCloseDialogs(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("escCloseDialogs"));
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    ++mountedLayers;
    focus_keys::install();  // the app-wide keys: Enter presses a focused button
}

EscCloseDialogs::~EscCloseDialogs() { --mountedLayers; }

bool EscCloseDialogs::isMounted() { return mountedLayers > 0; }

NavigatorRoute *EscCloseDialogs::topPopup(NavigatorState *navigator) {
    if (!navigator || !navigator->canPop()) return nullptr;
    NavigatorRoute *top = navigator->topRoute();
    return top->isPopup() ? top : nullptr;
}

NavigatorRoute *EscCloseDialogs::topPopup() { return topPopup(AppNavigator::key.currentState()); }

bool EscCloseDialogs::popTopPopup() {
    NavigatorState *navigator = AppNavigator::key.currentState();
    NavigatorRoute *popup = topPopup(navigator);
    if (!popup || EscNoHide::isMarked(popup) || popup->barrierDismissible()) return false;
    // Kept open (its content asks first): the key is still taken.
    if (!popup->mayDismiss()) return true;
    return navigator->pop(popup);
}

bool EscCloseDialogs::topIsEscNoHide() {
    NavigatorRoute *popup = topPopup();
    return popup && EscNoHide::isMarked(popup);
}

void EscCloseDialogs::keyPressEvent(QKeyEvent *event) {
    // Auto-repeats are left out so that holding Escape down closes one popup and not the whole
    // stack behind it.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && popTopPopup()) {
        event->accept();
        return;
    }
    event->ignore();
}
