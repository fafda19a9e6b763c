/*
 * A combo box that asks instead of deciding: menu picks and typed characters both end in onChosen_
 * with an index, and the shown item changes only through the setters. shown_ holds the accepted
 * index, to which a menu pick is rolled back. Opening and closing the menu is also reported to the
 * app's navigator.
 */
#include "core/widgets/pickers/pos_dropdown.h"

#include "core/widgets/app_navigator.h"
#include "core/widgets/focus_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyle>
#include <QWheelEvent>

namespace pos_dropdown {

// With Apple, Avocado, Banana and "a" the candidates are 0 and 1: from 0 it picks 1, from 1 it
// wraps to 0. From Banana found stays -1, so the first candidate is taken.
int typeAheadIndex(const std::vector<QString> &labels, int currentIndex, QChar typed) {
    const QChar ch = typed.toLower();
    const bool asciiLetter = ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (!asciiLetter && !digit) return -1;
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        if (labels[i].toLower().startsWith(ch)) candidates.push_back(i);
    }
    if (candidates.empty()) return -1;
    int found = -1;
    for (int k = 0; k < static_cast<int>(candidates.size()); ++k) {
        if (candidates[k] == currentIndex) found = k;
    }
    return candidates[(found + 1) % candidates.size()];
}

} // namespace pos_dropdown

PosDropdownCore::PosDropdownCore(Look look, QWidget *parent) : QComboBox(parent) {
    setObjectName(look == Look::bare ? QStringLiteral("PosDropdown") : QStringLiteral("PosDropdownForm"));
    setFocusPolicy(Qt::StrongFocus);
    if (look == Look::bare) setProperty("flat", true);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(look == Look::form ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaxVisibleItems(12);
    focus_keys::setKeyHandler(this, [this](QKeyEvent *e) { return onKey(e); });
    // A pick from the menu: the screen decides; the shown item stays until it does.
    connect(this, &QComboBox::activated, this, [this](int index) {
        // The combo box has already moved to the picked item. It is put back before the callback,
        // because afterwards it would undo a new index set by the callback.
        setShownIndex(shown_);
        if (onChosen_) onChosen_(index);
    });
}

void PosDropdownCore::setEntries(const std::vector<Entry> &entries) {
    // Clearing and refilling change the current index; blocked, these steps reach no listener as
    // if the user had chosen.
    const QSignalBlocker block(this);
    clear();
    labels_.clear();
    for (const Entry &e : entries) {
        addItem(e.icon, e.text);
        labels_.push_back(e.typeAheadLabel);
    }
    // Filling an empty combo box can select its first entry by itself, so the index is set
    // explicitly.
    setCurrentIndex(shown_ < count() ? shown_ : -1);
}

void PosDropdownCore::setShownIndex(int index) {
    shown_ = index >= 0 && index < count() ? index : -1;
    const QSignalBlocker block(this);
    setCurrentIndex(shown_);
}

void PosDropdownCore::setExpanded(bool expanded) {
    setSizePolicy(expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PosDropdownCore::setDense(bool dense) {
    setProperty("dense", dense);
    // A style sheet rule that tests a property is not evaluated again when the property changes;
    // unpolish and polish force it.
    style()->unpolish(this);
    style()->polish(this);
}

bool PosDropdownCore::onKey(QKeyEvent *event) {
    // A held key neither reopens the menu nor runs through the entries.
    if (event->isAutoRepeat()) return false;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Not laid out yet: nothing to open under, but the key is still taken.
        if (isVisible() && !size().isEmpty()) showPopup();
        return true;
    default: break;
    }
    const QString text = event->text();
    if (text.size() != 1) return false;
    // The search starts from shown_, so repeated typing moves on only if the screen accepts each
    // choice.
    const int index = pos_dropdown::typeAheadIndex(labels_, shown_, text.at(0));
    if (index < 0) return false;
    if (onChosen_) onChosen_(index);
    return true;
}

void PosDropdownCore::keyPressEvent(QKeyEvent *event) {
    // Qt's own keys (Up, Down, Home, End, Page Up/Down, its search) would change the
    // item by themselves: every key the handler left goes on outwards instead.
    event->ignore();
}

// Ignored, so scrolling a page over the field scrolls the page and leaves the item alone.
void PosDropdownCore::wheelEvent(QWheelEvent *event) { event->ignore(); }

void PosDropdownCore::showPopup() {
    QComboBox::showPopup();
    // Registered only if a popup window really came up; an empty combo box opens none.
    if (NavigatorState *nav = AppNavigator::key.currentState(); nav && view() && view()->window()->isVisible()) {
        nav->pushPopup(view()->window(), RouteOptions{{}, true});
    }
}

void PosDropdownCore::hidePopup() {
    QComboBox::hidePopup();
    // Takes out the same window that showPopup pushed.
    if (NavigatorState *nav = AppNavigator::key.currentState(); nav && view()) nav->remove(view()->window());
}
