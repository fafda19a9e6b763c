/*
 * A type-ahead field for choosing one leaf category from a tree, with a None line for no category.
 * The free functions turn category rows into options, narrow them by text and match typed text
 * exactly; the widget keeps the current result in filtered_ and the lit row in highlight_, an
 * index into it. Typing, focus and keys refill that list, while a pick or a commit goes through
 * applySelection, which reports the id through onChanged_. That callback may destroy the picker,
 * so a QPointer is checked before members are used again. A single-shot timer delays the commit
 * after a focus loss, and picks and outside clicks stop it.
 */
#include "features/store/catalog/category_leaf_picker.h"

#include "core/theme/app_theme.h"
#include "core/widgets/pickers/category_tree.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/pickers/popup_list.h"
#include "data/local/catalog_category_helpers.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace category_leaf_picker {
namespace {

// Bounds the climb to the root in filter, so rows whose parents form a loop cannot hang it.
constexpr int kMaxParentSteps = 40;

QString noneCaption(const QString &noneLabel) {
    return noneLabel.trimmed().isEmpty() ? kDefaultNoneLabel : noneLabel;
}

// The missing id is what marks this row as None; it is selectable, so keys and clicks can clear
// the category.
CatLeafOpt noneRow(const QString &noneLabel) {
    return {std::nullopt, noneCaption(noneLabel), QStringLiteral("none"), true};
}

} // namespace

std::vector<CatLeafOpt> treeOptions(const std::vector<Json> &categories, const QString &noneLabel) {
    std::unordered_set<int64_t> leafIds;
    for (const Json &row : catalog_category_helpers::leafCatalogCategories(categories)) {
        if (const auto id = category_tree::intField(row, "id")) leafIds.insert(*id);
    }
    std::vector<CatLeafOpt> out{noneRow(noneLabel)};
    const category_tree::Groups groups = category_tree::groupByParent(categories);
    category_tree::walk(groups, [&](const Json &row, int64_t id, int depth) {
        const QString name = category_tree::textField(row, "name").trimmed();
        if (name.isEmpty()) return false;  // and its whole subtree
        const QString local = category_tree::textField(row, "name_local").trimmed();
        // The search text joins both names in lower case, so "Shoes" with local name "Zapatos" is
        // found by either. Parents are listed but not selectable.
        out.push_back({id, category_tree::prefix(depth) + name, (name + QLatin1Char(' ') + local).toLower(),
                       leafIds.count(id) > 0});
        return true;
    });
    return out;
}

// Gives the bare name without tree marks, and an empty text for no id, so the field looks blank
// when no category is set.
QString labelFor(const std::vector<Json> &categories, const QString &noneLabel, std::optional<int64_t> id) {
    if (!id) return {};
    for (const CatLeafOpt &o : treeOptions(categories, noneLabel)) {
        if (o.id == id) return category_tree::removePrefix(o.label);
    }
    for (const Json &row : categories) {
        // Reached for a row the tree left out, for example one below a parent with an empty name.
        if (category_tree::intField(row, "id") == id) return category_tree::textField(row, "name").trimmed();
    }
    return {};
}

// Empty text counts as None, so clearing the field clears the category on commit and opening an
// empty field lists everything.
bool isNoneQuery(const QString &text, const QString &noneLabel) {
    const QString q = text.trimmed().toLower();
    if (q.isEmpty()) return true;
    const QString own = noneLabel.trimmed().toLower();
    if (!own.isEmpty() && q == own) return true;
    return q == QLatin1String("none") || q == QLatin1String("-- none --") || q == QStringLiteral("— none —");
}

std::vector<CatLeafOpt> filter(const std::vector<Json> &categories, const QString &noneLabel, const QString &text) {
    std::vector<CatLeafOpt> tree = treeOptions(categories, noneLabel);
    if (isNoneQuery(text, noneLabel)) return tree;
    const QString q = text.trimmed().toLower();
    std::unordered_set<int64_t> shown;
    for (const CatLeafOpt &o : tree) {
        if (o.id && (o.search.contains(q) || o.label.toLower().contains(q))) shown.insert(*o.id);
    }
    std::vector<CatLeafOpt> out;
    // With no match the list is cut down to the None line instead of being empty.
    if (shown.empty()) {
        for (const CatLeafOpt &o : tree) {
            if (!o.id) out.push_back(o);
        }
        return out;
    }
    // A match deep in the tree is shown under its whole chain of parents.
    std::unordered_map<int64_t, std::optional<int64_t>> parents;
    for (const Json &row : categories) {
        if (const auto id = category_tree::intField(row, "id")) parents.emplace(*id, category_tree::parentOf(row));
    }
    // Copied first because the loop inserts into `shown`, which may rehash and invalidate its
    // iterators.
    const std::vector<int64_t> matched(shown.begin(), shown.end());
    for (int64_t id : matched) {
        std::optional<int64_t> at = id;
        // For Clothes > Men > Shirts, a match on Shirts adds Men, then Clothes, and stops there
        // because Clothes has no parent.
        for (int step = 0; step < kMaxParentSteps && at; ++step) {
            const auto it = parents.find(*at);
            if (it == parents.end() || !it->second) break;
            at = it->second;
            shown.insert(*at);
        }
    }
    // Going through the tree again, not the set, keeps the rows in tree order with each parent
    // above its children.
    for (const CatLeafOpt &o : tree) {
        if (!o.id || shown.count(*o.id)) out.push_back(o);
    }
    return out;
}

// Takes whole names only, ignoring case: "shirts" picks Shirts but "shir" picks nothing. Parents
// and the None line are passed over, and when two leaves share a name the first in tree order
// wins.
std::optional<CatLeafOpt> commitMatch(const std::vector<Json> &categories, const QString &noneLabel,
                                      const QString &text) {
    const QString q = text.trimmed().toLower();
    for (const CatLeafOpt &o : treeOptions(categories, noneLabel)) {
        if (!o.selectable || !o.id) continue;
        if (o.search == q || o.label.toLower() == q || category_tree::removePrefix(o.label).toLower() == q) return o;
    }
    return std::nullopt;
}

} // namespace category_leaf_picker

using category_leaf_picker::CatLeafOpt;

CategoryLeafPicker::CategoryLeafPicker(QWidget *parent)
    : TypeAheadPicker(QStringLiteral("category_leaf_picker"), kListMaxHeight, true, parent) {
    field()->setProperty("dense", true);
    treeButton()->setObjectName(QStringLiteral("category_leaf_picker_tree"));
    connect(treeButton(), &QAction::triggered, this, [this] { onTreeButton(); });
    commitTimer_ = new QTimer(this);
    commitTimer_->setSingleShot(true);
    connect(commitTimer_, &QTimer::timeout, this, [this] {
        // The focus left because of a pick: the pick stands.
        if (field()->hasFocus() || isSelecting()) return;
        // The commit calls onChanged_, which may delete this picker, so closeMenu runs only if it
        // survived.
        QPointer<CategoryLeafPicker> self(this);
        commitTypedOrKeep();
        if (self) closeMenu();
    });
    rebuild();
}

QString CategoryLeafPicker::currentLabel() const {
    return category_leaf_picker::labelFor(categories_, noneLabel_, value_);
}

void CategoryLeafPicker::refreshLabel() {
    const QString label = currentLabel();
    // While the field has focus its text belongs to the user, so a change of categories or value
    // does not overwrite what is being typed.
    if (field()->text() != label && !field()->hasFocus()) field()->setText(label);
}

void CategoryLeafPicker::setCategories(std::vector<Json> categories) {
    categories_ = std::move(categories);
    refreshLabel();
}

void CategoryLeafPicker::setValue(std::optional<int64_t> value) {
    if (value == value_) return;
    value_ = value;
    refreshLabel();
}

// Lights the row of the current value, or the first selectable one if the filter dropped it. With
// no value set, the None line matches because both ids are empty.
void CategoryLeafPicker::openMenu(const QString &text) {
    filtered_ = category_leaf_picker::filter(categories_, noneLabel_, text);
    const int n = static_cast<int>(filtered_.size());
    int current = -1, firstSelectable = -1;
    for (int i = 0; i < n; ++i) {
        if (!filtered_[i].selectable) continue;
        if (firstSelectable < 0) firstSelectable = i;
        if (filtered_[i].id == value_ && current < 0) current = i;
    }
    // Must be settled before showPanel, which hands the index to the popup.
    highlight_ = current >= 0 ? current : std::max(firstSelectable, 0);
    open_ = true;
    showPanel();
    rebuild();
}

void CategoryLeafPicker::showPanel() {
    const QIcon folder = category_tree::folderIcon(AppTheme::light().colors().onSurfaceMuted);
    std::vector<PopupListRow> rows;
    for (const CatLeafOpt &o : filtered_) {
        PopupListRow r;
        r.text = o.label;
        r.selectable = o.selectable;
        // None is greyed though it can be chosen; the folder icon and tag below go only to
        // parents.
        r.muted = !o.id || !o.selectable;
        if (o.id && !o.selectable) {
            r.icon = folder;
            r.tag = QStringLiteral("parent");
        }
        rows.push_back(r);
    }
    showList(std::move(rows), highlight_);  // monospaced: the tree marks line up
}

void CategoryLeafPicker::closeMenu() {
    open_ = false;
    hideList();
    rebuild();
}

void CategoryLeafPicker::select(const CatLeafOpt &row) {
    // A press and its tap on one line pick once.
    if (!row.selectable || !beginSelecting()) return;
    // Set before applySelection moves the focus, so that a focus return caused by this pick does
    // not reopen the list.
    skipFocusOpen_ = true;
    const CatLeafOpt chosen = row;  // the list is rebuilt below
    QPointer<CategoryLeafPicker> self(this);
    applySelection(chosen, true);
    if (!self) return;
    // The focus left because of this pick: there is nothing for the delayed commit to take,
    // however late the timers run.
    commitTimer_->stop();
    closeMenu();
}

void CategoryLeafPicker::applySelection(const CatLeafOpt &row, bool advance) {
    if (!row.selectable) return;
    QPointer<CategoryLeafPicker> self(this);
    // The text is set before the callback, so the owner already sees the new label. value_ is not
    // changed here; that happens when the owner calls setValue.
    field()->setText(row.id ? category_tree::removePrefix(row.label) : QString());
    if (onChanged_) onChanged_(row.id);
    if (self && advance) enter_to_next::focusNextField(field());
}

// Settles typed text when the user leaves without picking: none-like text clears the category, an
// exact leaf name selects it, and anything else, such as a half-typed name, is replaced by the
// current label. Focus is not advanced, as the user has already moved it.
void CategoryLeafPicker::commitTypedOrKeep() {
    const QString text = field()->text();
    if (category_leaf_picker::isNoneQuery(text, noneLabel_)) {
        applySelection({std::nullopt, QString(), QStringLiteral("none"), true}, false);
        return;
    }
    if (const auto match = category_leaf_picker::commitMatch(categories_, noneLabel_, text)) {
        applySelection(*match, false);
        return;
    }
    field()->setText(currentLabel());
}

void CategoryLeafPicker::onTextEdited(const QString &text) {
    if (!field()->hasFocus()) return;
    filtered_ = category_leaf_picker::filter(categories_, noneLabel_, text);
    // The None line leads every list; after a real query the first matching leaf is lit,
    // so that Enter takes what was typed for rather than clearing the category.
    const bool query = !category_leaf_picker::isNoneQuery(text, noneLabel_);
    // If "shirt" leaves None, the parent Men and the leaf Shirts at rows 0, 1 and 2, row 2 is lit:
    // None is ruled out by the query and Men is not selectable.
    auto first = std::find_if(filtered_.begin(), filtered_.end(),
                              [query](const CatLeafOpt &o) { return o.selectable && (!query || o.id); });
    if (first == filtered_.end()) {
        first = std::find_if(filtered_.begin(), filtered_.end(), [](const CatLeafOpt &o) { return o.selectable; });
    }
    highlight_ = first == filtered_.end() ? 0 : static_cast<int>(first - filtered_.begin());
    open_ = true;
    showPanel();
    rebuild();
}

bool CategoryLeafPicker::onKey(QKeyEvent *event) {
    const int key = event->key();
    const bool arrow = key == Qt::Key_Down || key == Qt::Key_Up;
    const bool enter = focus_keys::isEnterKey(event);
    // A held key moves nothing; while the list is open it does not leak out either.
    if (event->isAutoRepeat()) return open_ && (arrow || enter);
    // While closed, only the arrows are used, to open the list; Enter and the rest are left to the
    // normal handling.
    if (!open_) {
        if (!arrow) return false;
        openMenu(field()->text());
        return true;
    }
    if (arrow) {
        moveHighlight(key == Qt::Key_Down ? +1 : -1);
        return true;
    }
    if (enter) {
        if (filtered_.empty()) {
            closeMenu();
            enter_to_next::focusNextField(field());
            return true;
        }
        // The clamp guards the index in case the list has shrunk since highlight_ was set.
        const CatLeafOpt &current = filtered_[std::clamp(highlight_, 0, static_cast<int>(filtered_.size()) - 1)];
        if (current.selectable) {
            select(current);
        } else {
            const auto first = std::find_if(filtered_.begin(), filtered_.end(), [](const CatLeafOpt &o) { return o.selectable; });
            if (first != filtered_.end()) select(*first);
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Typed text is thrown away and the label of the unchanged value put back; onChanged_ is
        // not called.
        closeMenu();
        field()->setText(currentLabel());
        return true;
    }
    return false;
}

// Steps over parents and wraps at both ends. With selectable rows 0, 2 and 5, Down from 5 goes to
// 0 and Up from 0 goes to 5.
void CategoryLeafPicker::moveHighlight(int direction) {
    std::vector<int> selectable;
    for (int i = 0; i < static_cast<int>(filtered_.size()); ++i) {
        if (filtered_[i].selectable) selectable.push_back(i);
    }
    if (selectable.empty()) return;
    const int size = static_cast<int>(selectable.size());
    const int current = std::clamp(highlight_, 0, static_cast<int>(filtered_.size()) - 1);
    const auto at = std::find(selectable.begin(), selectable.end(), current);
    // If the lit row is not selectable, -1 makes Down land on the first selectable row and 0 makes
    // Up land on the last.
    int k = at == selectable.end() ? (direction > 0 ? -1 : 0) : static_cast<int>(at - selectable.begin());
    k = direction > 0 ? (k + 1) % size : (k - 1 + size) % size;
    highlight_ = selectable[k];
    setListHighlighted(highlight_);
}

void CategoryLeafPicker::onFocusIn() {
    // The flag swallows a single focus-in and is cleared at once, so later ones open the list
    // again.
    if (skipFocusOpen_) {
        skipFocusOpen_ = false;
        return;
    }
    openMenu(field()->text());
}

void CategoryLeafPicker::onClickWhileClosed() { openMenu(field()->text()); }

// The delay lets a press on a list row finish its pick first; the timer's handler then does
// nothing if the focus came back or a pick is under way.
void CategoryLeafPicker::onFocusOut() { commitTimer_->start(kCommitDelayMs); }

void CategoryLeafPicker::onRowPressed(int row) {
    // A row number outside the current list is ignored, since filtered_ may have changed under the
    // popup.
    if (row >= 0 && row < static_cast<int>(filtered_.size())) select(filtered_[row]);
}

void CategoryLeafPicker::onOutsideClick() {
    // A pick in progress owns the closing and the commit, so nothing is done twice.
    if (isSelecting()) return;
    closeMenu();
    QPointer<CategoryLeafPicker> self(this);
    commitTypedOrKeep();
    if (!self) return;
    // Keeps the next focus-in from reopening the list; a click on the closed field still opens it
    // through onClickWhileClosed.
    skipFocusOpen_ = true;
    field()->clearFocus();
    // Committed already: the focus loss has nothing left to take.
    commitTimer_->stop();
}

void CategoryLeafPicker::onTreeButton() {
    if (open_) {
        closeMenu();
        return;
    }
    field()->setFocus(Qt::OtherFocusReason);
    // Called as well as setFocus because a field that already has focus gets no focus-in event to
    // open the list.
    openMenu(field()->text());
}

// Redraws only the button's icon from open_, so it has to run after each change of that flag.
void CategoryLeafPicker::rebuild() {
    treeButton()->setIcon(category_tree::treeIcon(AppTheme::light().colors().onSurfaceMuted, open_));
}
