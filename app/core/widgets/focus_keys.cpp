/*
 * Routes key presses through per-widget handlers before Qt's own handling. A handler lives in a
 * child QObject of its widget, and one event filter on the application walks from the focused
 * widget up to its window, asking the handlers on the way. A key that none of them takes is tried
 * as Enter on a button, then left to Qt.
 */
#include "core/widgets/focus_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace focus_keys {
namespace {

class HandlerSlot : public QObject {
public:
    HandlerSlot(QWidget *owner, KeyHandler h) : QObject(owner), handler(std::move(h)) {
        setObjectName(QStringLiteral("focus_keys_handler"));
    }
    KeyHandler handler;
};

// HandlerSlot declares no Q_OBJECT, so findChild tells it apart by the object name; no other
// direct child of a widget may use that name.
HandlerSlot *slotOf(const QWidget *w) {
    return w->findChild<HandlerSlot *>(QStringLiteral("focus_keys_handler"), Qt::FindDirectChildrenOnly);
}

class Dispatcher : public QObject {
public:
    bool eventFilter(QObject *receiver, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType()) return false;
        auto *target = static_cast<QWidget *>(receiver);
        // Qt hands an unaccepted key to each parent in turn: only the first delivery, to
        // the focused widget (or a window without one), walks the focus path.
        QWidget *focus = target->window()->focusWidget();
        if (focus ? target != focus : !target->isWindow()) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QPointer<QWidget> guard = target;
        for (QPointer<QWidget> w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            HandlerSlot *slot = slotOf(w);
            if (!slot || !slot->handler) continue;
            const KeyHandler handler = slot->handler;  // the handler may replace itself
            if (handler(key)) {
                key->accept();
                return true;
            }
            if (!guard) return true;  // the handler removed the widget
        }
        return activate(target, key);
    }

private:
    // The application's activation keys: Enter presses the focused button.
    static bool activate(QWidget *target, QKeyEvent *key) {
        if (!isEnterKey(key) || !noModifiers(key) || key->isAutoRepeat()) return false;
        auto *button = qobject_cast<QAbstractButton *>(target);
        if (!button || !button->isEnabled() || button->window()->focusWidget() != button) return false;
        key->accept();
        button->click();
        return true;
    }
};

} // namespace

void install() {
    static QPointer<Dispatcher> dispatcher;
    // The dispatcher is a child of the application and dies with it; the QPointer then turns null,
    // so a later application gets a new one.
    if (dispatcher || !qApp) return;
    dispatcher = new Dispatcher;
    dispatcher->setParent(qApp);
    qApp->installEventFilter(dispatcher);
}

void setKeyHandler(QWidget *widget, KeyHandler handler) {
    install();
    if (HandlerSlot *slot = slotOf(widget)) {
        slot->handler = std::move(handler);
        return;
    }
    new HandlerSlot(widget, std::move(handler));
}

void clearKeyHandler(QWidget *widget) {
    if (HandlerSlot *slot = slotOf(widget)) {
        // deleteLater leaves the slot in place for now. Emptying the handler silences it at once,
        // and clearing the name makes a setKeyHandler call in the meantime create a fresh slot
        // instead of filling the one about to go.
        slot->handler = nullptr;
        slot->deleteLater();
        slot->setObjectName(QString());
    }
}

bool hasKeyHandler(const QWidget *widget) {
    HandlerSlot *slot = slotOf(widget);
    return slot && slot->handler;
}

bool noModifiers(const QKeyEvent *event) {
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return mods == Qt::NoModifier;
}

bool isEnterKey(const QKeyEvent *event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace focus_keys
