/*
 * Moves the keyboard focus to the item field when the controller asks for it. A request stores its
 * generation, starts an application-wide focus listener and, one turn of the event loop later,
 * plans a series of attempts by timer. A failed attempt plans its own follow-up until its budget
 * runs out, and focus changes in between add further ones. Attempts check the generation first, so
 * timers left from an older request do nothing.
 */
#include "features/store/pos/screen/pos_scan_focus.h"

#include "features/store/pos/sale/pos_sale_controller.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>

PosScanFocusTimings PosScanFocusTimings::scaled(int divisor) const {
    PosScanFocusTimings t = *this;
    // Budgets stay as they are. With divisor 10 the 80 ms step becomes 8 ms; with 100 it would be
    // 0 and is raised to 1. A divisor below 1 counts as 1.
    const auto scale = [divisor](int ms) { return std::max(1, ms / std::max(1, divisor)); };
    for (Step &s : t.steps) s.afterMs = scale(s.afterMs);
    t.last.afterMs = scale(t.last.afterMs);
    t.retryMs = scale(t.retryMs);
    return t;
}

PosScanFocus::PosScanFocus(PosSaleController *controller, std::function<QWidget *()> target, QObject *parent)
    : QObject(parent), controller_(controller), target_(std::move(target)) {
    if (controller) connect(controller, &PosSaleController::scanFocusRequested, this, &PosScanFocus::onRequested);
}

bool PosScanFocus::valid(int generation) const {
    return controller_ && generation == generation_ && controller_->scanFocusGeneration() == generation;
}

void PosScanFocus::onRequested(int generation) {
    generation_ = generation;
    // A request that arrives while the listener runs reuses it; a second connection would call the
    // slot twice for each change.
    if (!listening_) {
        focusListener_ = connect(qApp, &QApplication::focusChanged, this, &PosScanFocus::onFocusChanged);
        listening_ = true;
    }
    // A zero timer runs once the events queued now, the next paint among them, are done.
    QTimer::singleShot(0, this, [this, generation] {
        if (!valid(generation)) return;
        attempt(generation, timings_.firstBudget);
        for (const PosScanFocusTimings::Step &s : timings_.steps) later(s.afterMs, generation, s.budget);
        QTimer::singleShot(timings_.last.afterMs, this, [this, generation] {
            // A newer request still needs the listener, so only the latest request's timer may end
            // it.
            if (generation != generation_) return;
            disconnect(focusListener_);
            listening_ = false;
            attempt(generation, timings_.last.budget);
        });
    });
}

void PosScanFocus::later(int ms, int generation, int budget) {
    QTimer::singleShot(ms, this, [this, generation, budget] { attempt(generation, budget); });
}

bool PosScanFocus::canFocusNow(QWidget *target) const {
    if (!target || !target->isVisible() || !target->isEnabled()) return false;
    // A dialog over the screen or another application in front keeps its focus.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    return target->window()->isActiveWindow();
}

void PosScanFocus::attempt(int generation, int budget) {
    if (budget <= 0 || !valid(generation)) return;
    QWidget *target = target_ ? target_() : nullptr;
    // No field of this layout to serve (the other layout has the request): nothing to retry.
    if (!target) return;
    if (!canFocusNow(target)) {
        // The budget counts tries, not time: 12 with a 40 ms retry means tries at about 0, 40 and
        // so on up to 440 ms.
        later(timings_.retryMs, generation, budget - 1);
        return;
    }
    // focusChanged is emitted during the calls below; the flag keeps onFocusChanged from answering
    // moves made here.
    attempting_ = true;
    QWidget *holder = QApplication::focusWidget();
    if (holder && holder != target) holder->clearFocus();
    target->setFocus(Qt::OtherFocusReason);
    attempting_ = false;
    if (!target->hasFocus()) later(timings_.retryMs, generation, budget - 1);
}

void PosScanFocus::onFocusChanged(QWidget *, QWidget *) {
    if (attempting_ || !listening_ || !valid(generation_)) return;
    QWidget *target = target_ ? target_() : nullptr;
    if (target && target->hasFocus()) return;
    // Answer after the click or rebuild that moved the focus has finished.
    const int generation = generation_;
    QTimer::singleShot(0, this, [this, generation] { attempt(generation, timings_.listenerBudget); });
}
