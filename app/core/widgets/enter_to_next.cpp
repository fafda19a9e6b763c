/*
 * Moves the keyboard focus from field to field on Enter, and on the arrow keys where a scope asks
 * for it. A scope's key handler decides whether the focused widget needs the key itself; if not,
 * moveFocus() lists the window's focus stops afresh, finds the present one and focuses its
 * neighbour, wrapping at the ends. The order follows the widgets' places on screen, with each
 * nested scope kept together as one block. Settings for single fields live on the widgets as
 * dynamic properties, so nothing has to be registered or cleaned up.
 */
#include "core/widgets/enter_to_next.h"

#include "core/theme/app_theme.h"
#include "core/widgets/focus_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <optional>

namespace enter_to_next {
namespace {

const char *kInputAction = "inputAction";
const char *kTraversalOrder = "traversalOrder";

// Decides whether a widget is a stop. Visibility is judged relative to the window, so this also
// works before the window is shown.
bool isCandidate(QWidget *w, QWidget *window) {
    if (w->isWindow() || w->window() != window) return false;
    if (!w->isVisibleTo(window) || !w->isEnabled()) return false;
    // The whole TabFocus bit must be set: StrongFocus passes, ClickFocus does not.
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
    // A widget with a focus proxy hands the focus on, so only the proxy's target may count as a
    // stop.
    return w->focusProxy() == nullptr;
}

std::vector<QWidget *> candidatesInTreeOrder(QWidget *window) {
    std::vector<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (isCandidate(w, window)) out.push_back(w);
    }
    return out;
}

// Window coordinates make widgets under different parents comparable.
QRect rectIn(QWidget *w, QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Either `widget` or `group` is set. `order` is filled in for fields alone; a nested scope is
// placed by its rectangle.
struct Node {
    QRect rect;
    QWidget *widget = nullptr;          // a field
    EnterToNextScope *group = nullptr;  // or a nested scope, ordered as one block
    std::optional<double> order;
};

// Rows from top to bottom, left to right within a row: take the topmost node, then
// the leftmost of the nodes that overlap it vertically.
std::vector<Node> readingOrder(std::vector<Node> nodes) {
    std::vector<Node> out;
    while (!nodes.empty()) {
        // Each round picks one node and then measures the band anew. With A at left 200, top 0,
        // height 40 and B at left 0, top 10, height 40, A sets the band 0 to 40; B overlaps it and
        // lies further left, so B comes first and A follows in the next round.
        auto top = std::min_element(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) {
            return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
        });
        const int bandTop = top->rect.top();
        const int bandBottom = top->rect.top() + top->rect.height();
        auto first = nodes.end();
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            const bool overlaps = it->rect.top() < bandBottom && it->rect.top() + it->rect.height() > bandTop;
            // The topmost node is let through by name because a node of height 0 does not overlap
            // even itself. Without this `first` could stay at end() and the erase would be
            // invalid.
            if (!overlaps && it != top) continue;
            if (first == nodes.end() || it->rect.left() < first->rect.left()) first = it;
        }
        out.push_back(*first);
        nodes.erase(first);
    }
    return out;
}

struct Entry {
    QWidget *widget;
    std::vector<EnterToNextScope *> chain;  // enclosing scopes, outermost first
};

// Orders the fields of one scope and calls itself for the scopes directly inside it. `depth` is
// how many enclosing scopes have been dealt with: a field with the chain [A, B] falls into A's
// block at depth 0, into B's at depth 1, and stands as a node of its own at depth 2.
std::vector<QWidget *> orderLevel(const std::vector<Entry> &entries, size_t depth, bool readingOnly, QWidget *window) {
    std::vector<Node> nodes;
    std::map<EnterToNextScope *, std::vector<Entry>> blocks;
    for (const Entry &e : entries) {
        if (e.chain.size() <= depth) {
            Node n;
            n.rect = rectIn(e.widget, window);
            n.widget = e.widget;
            const QVariant v = e.widget->property(kTraversalOrder);
            if (v.isValid()) n.order = v.toDouble();
            nodes.push_back(n);
        } else {
            EnterToNextScope *g = e.chain[depth];
            // The first field met from a scope adds the scope's node; later ones only join its
            // block. The map is keyed by address, so the order must come from `nodes`, not from
            // walking the map.
            if (!blocks.count(g)) {
                Node n;
                n.rect = rectIn(g, window);
                n.group = g;
                nodes.push_back(n);
            }
            blocks[g].push_back(e);
        }
    }
    std::vector<Node> sorted;
    if (readingOnly) {
        sorted = readingOrder(nodes);
    } else {
        std::vector<Node> ordered, rest;
        // Numbered fields come first by number, the others after them in reading order: fields
        // marked 2, 1 and unmarked come out as 1, 2, unmarked. The stable sort keeps equal numbers
        // in tree order.
        for (const Node &n : nodes) (n.order ? ordered : rest).push_back(n);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Node &a, const Node &b) { return *a.order < *b.order; });
        sorted = ordered;
        for (const Node &n : readingOrder(rest)) sorted.push_back(n);
    }
    std::vector<QWidget *> out;
    for (const Node &n : sorted) {
        if (n.widget) {
            out.push_back(n.widget);
        } else {
            // A scope with arrow traversal is ordered by place alone, so numbers on the fields
            // directly in it are ignored.
            for (QWidget *w : orderLevel(blocks[n.group], depth + 1, n.group->arrowTraversal(), window)) out.push_back(w);
        }
    }
    return out;
}

// Walks outwards and inserts at the front, which leaves the outermost scope first, as orderLevel()
// expects. The window is examined before the walk stops, so a scope that is itself the window is
// included.
std::vector<EnterToNextScope *> scopeChain(QWidget *w, QWidget *window) {
    std::vector<EnterToNextScope *> chain;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *s = qobject_cast<EnterToNextScope *>(p)) chain.insert(chain.begin(), s);
        if (p == window) break;
    }
    return chain;
}

void scrollIntoView(QWidget *w) {
    // Goes on past the first scroll area, as an inner area may itself be scrolled out of sight in
    // an outer one.
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p)) area->ensureWidgetVisible(w);
    }
}

bool looksEditable(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

} // namespace

void setInputAction(QWidget *field, InputAction action) { field->setProperty(kInputAction, static_cast<int>(action)); }

InputAction inputAction(const QWidget *field) {
    const QVariant v = field->property(kInputAction);
    return v.isValid() ? static_cast<InputAction>(v.toInt()) : InputAction::unspecified;
}

void setTraversalOrder(QWidget *widget, double order) { widget->setProperty(kTraversalOrder, order); }

// Looks at the ancestors too, since the focus can sit on a child of the button. Check boxes and
// radio buttons do not count, so Enter moves on from them.
bool isOnButton(const QWidget *focus) {
    for (const QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w)) return true;
    }
    return false;
}

// Multi-line editors keep Enter for a new line. For a line edit or spin box the nearest one around
// the focus decides by its input action, and an unspecified action lets the focus move on.
bool takesEnterItself(const QWidget *focus) {
    for (const QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)) return true;
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)) {
            switch (inputAction(w)) {
            case InputAction::search:
            case InputAction::done:
            case InputAction::go:
            case InputAction::send:
            case InputAction::newline: return true;
            default: return false;
            }
        }
    }
    return false;
}

// With no focus widget both tests are false, so the key counts as one for traversal.
bool traversalKeyEnabled(const QWidget *focus) { return !isOnButton(focus) && !takesEnterItself(focus); }

std::vector<QWidget *> traversalOrder(QWidget *window) {
    std::vector<Entry> entries;
    for (QWidget *w : candidatesInTreeOrder(window)) entries.push_back({w, scopeChain(w, window)});
    // The top level is ordered by place; numbers take effect only inside a scope without arrow
    // traversal.
    return orderLevel(entries, 0, true, window);
}

// Returns false only when there is no starting widget or the window has no stops. `direction` is
// +1 or -1.
bool moveFocus(QWidget *from, int direction) {
    if (!from) return false;
    QWidget *window = from->window();
    // The order is read from the widgets' places: apply the layout changes still queued
    // (a rebuild in this same turn, a scroll area that has not yet sized its content).
    // Several rounds, as a layout applied can queue the next level's.
    for (int round = 0; round < 4 && QCoreApplication::instance(); ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::vector<QWidget *> order = traversalOrder(window);
    if (order.empty()) return false;
    // The window's own focus widget takes precedence over `from`, which mainly serves to find the
    // window.
    QWidget *current = window->focusWidget() ? window->focusWidget() : from;
    // The stop that holds the focus: the focused widget itself, else the nearest stop
    // around it (the focus sits inside a compound control). A stop further out, such as
    // a view or scroll area that can take focus and holds the whole form, is not it.
    int index = -1;
    for (QWidget *w = current; w && index < 0; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const auto at = std::find(order.begin(), order.end(), w);
        if (at != order.end()) index = static_cast<int>(at - order.begin());
    }
    const int n = static_cast<int>(order.size());
    // Adding n keeps the remainder from going negative: among 5 stops, back from 0 gives (0 - 1 +
    // 5) % 5 = 4, and forward from 4 gives 0. If the focus is on no stop, forward starts at the
    // first and backward at the last.
    const int next = index < 0 ? (direction > 0 ? 0 : n - 1) : (index + direction + n) % n;
    QWidget *target = order[next];
    // The Tab reasons make a line edit select its text on arrival, as the Tab key itself does.
    target->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    scrollIntoView(target);
    return true;
}

void focusNextField(QWidget *context) { moveFocus(context, +1); }

// Returns the save button first, then cancel; callers rely on these positions. Either callback may
// be empty, and its button then does nothing when clicked.
std::array<QPushButton *, 2> dialogSaveCancelActions(std::function<void()> onCancel, std::function<void()> onSave,
                                                      SaveCancelOptions options, QWidget *parent) {
    focus_keys::install();
    auto *save = new QPushButton(options.saveLabel, parent);
    save->setObjectName(QStringLiteral("dialogSave"));
    AppTheme::setButtonKind(save, AppTheme::ButtonKind::filled);
    auto *cancel = new QPushButton(options.cancelLabel, parent);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    AppTheme::setButtonKind(cancel, AppTheme::ButtonKind::text);
    // Enter presses the focused button only; the dialog has no default button that
    // Enter in a field would press.
    for (QPushButton *b : {save, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QObject::connect(save, &QPushButton::clicked, save, [onSave] {
        if (onSave) onSave();
    });
    QObject::connect(cancel, &QPushButton::clicked, cancel, [onCancel] {
        if (onCancel) onCancel();
    });
    if (options.autofocusSave) {
        // Focus the button once, when its dialog first shows.
        class FocusOnShow : public QObject {
        public:
            using QObject::QObject;
            bool eventFilter(QObject *o, QEvent *e) override {
                if (e->type() == QEvent::Show) {
                    auto *w = static_cast<QWidget *>(o);
                    // Deferred by one turn so that the focus is set after the show has been
                    // handled. The button is the context, so nothing runs if it is deleted first.
                    QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
                    o->removeEventFilter(this);
                    // The filter serves one show only, so showing the button again leaves the
                    // focus alone. It cannot be deleted outright while its own function is
                    // running.
                    deleteLater();
                }
                return false;
            }
        };
        save->installEventFilter(new FocusOnShow(save));
    }
    return {save, cancel};
}

// Up and Down are offered to `onVertical` first, and only when it returns false does the focus
// move; Left and Right move it straight away. The four arrows are consumed either way.
void bindArrowFieldTraversal(QWidget *node, std::function<bool(int direction)> onVertical) {
    QPointer<QWidget> guard(node);
    focus_keys::setKeyHandler(node, [guard, onVertical](QKeyEvent *e) {
        if (!guard) return false;
        switch (e->key()) {
        case Qt::Key_Down:
            if (onVertical && onVertical(+1)) return true;
            moveFocus(guard, +1);
            return true;
        case Qt::Key_Up:
            if (onVertical && onVertical(-1)) return true;
            moveFocus(guard, -1);
            return true;
        case Qt::Key_Right: moveFocus(guard, +1); return true;
        case Qt::Key_Left: moveFocus(guard, -1); return true;
        default: return false;
        }
    });
}

} // namespace enter_to_next

// ---- EnterToNextScope -------------------------------------------------------------------

EnterToNextScope::EnterToNextScope(QWidget *child, bool autofocusFirstInput, bool arrowTraversal, QWidget *parent)
    : QWidget(parent), child_(child), autofocusFirstInput_(autofocusFirstInput), arrowTraversal_(arrowTraversal) {
    setObjectName(QStringLiteral("enterToNextScope"));
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    focus_keys::setKeyHandler(this, [this](QKeyEvent *e) { return onKey(e); });
}

// Returns true when the key is used up. Without arrow traversal the arrows leave `direction` at 0
// and pass through, so that a text field can still move its cursor.
bool EnterToNextScope::onKey(QKeyEvent *event) {
    if (!focus_keys::noModifiers(event)) return false;
    int direction = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: direction = +1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: direction = arrowTraversal_ ? +1 : 0; break;
    case Qt::Key_Up:
    case Qt::Key_Left: direction = arrowTraversal_ ? -1 : 0; break;
    default: break;
    }
    if (direction == 0) return false;
    QWidget *focus = window()->focusWidget();
    if (!enter_to_next::traversalKeyEnabled(focus)) return false;
    // With nothing focused the key is still consumed, but no widget is chosen.
    if (focus) enter_to_next::moveFocus(focus, direction);
    return true;
}

namespace {

// Notes a key or a press of the mouse that reaches the window while it lives.
class UserInputWatch : public QObject {
public:
    UserInputWatch(QWidget *window, QObject *parent) : QObject(parent), window_(window) {
        // Installed on the application because key and mouse events go to the child widgets, where
        // a filter on the window itself would not see them.
        qApp->installEventFilter(this);
    }
    bool acted = false;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override {
        const auto type = event->type();
        // Window objects that are not widgets also receive these events, so the type is checked
        // before the cast.
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && receiver->isWidgetType() && window_ &&
            static_cast<QWidget *>(receiver)->window() == window_)
            acted = true;
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void EnterToNextScope::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!autofocusFirstInput_ || focusFirstRequested_) return;
    // Set before the wait, so that a scope hidden and shown again, as on a change of page, does
    // not pull the focus back to its first field.
    focusFirstRequested_ = true;
    // Two turns of the event loop: the first frame is laid out and painted by then. A
    // person already typing or clicking in the window meanwhile keeps the focus they have.
    QPointer<UserInputWatch> watch = new UserInputWatch(window(), this);
    QTimer::singleShot(0, this, [this, watch] {
        QTimer::singleShot(0, this, [this, watch] {
            const bool acted = watch && watch->acted;
            // Deleting the watch also takes its filter off the application. If the scope goes
            // first, the timers are dropped and the watch goes with it as its child.
            delete watch.data();
            if (!acted) focusFirstInput();
        });
    });
}

// Searches the whole window, not just this scope's child.
void EnterToNextScope::focusFirstInput() {
    QWidget *win = window();
    // The first field that takes text, in tree order; else the first stop of the order.
    for (QWidget *w : enter_to_next::candidatesInTreeOrder(win)) {
        // The ancestors are tested as well, so a stop that lies inside an editor counts as a text
        // field; the window itself is left out.
        for (QWidget *p = w; p && p != win; p = p->parentWidget()) {
            if (enter_to_next::looksEditable(p)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    const std::vector<QWidget *> order = enter_to_next::traversalOrder(win);
    if (!order.empty()) order.front()->setFocus(Qt::OtherFocusReason);
}
