/*
 * Flattens the category tree into labelled lines and lets the user filter and pick one in a
 * type-ahead field. Focus, a click, typing or an arrow key opens the list through openList(),
 * which recomputes filtered_ and highlighted_; a pressed row goes to select() and Enter to
 * submit(). Both put the chosen label in the field, close the list, report the id and move the
 * focus on. Neither changes value_: that happens only in setValue(), which the owner is expected
 * to call.
 */
#include "core/widgets/pickers/category_parent_picker.h"

#include "core/theme/app_theme.h"
#include "core/widgets/pickers/category_tree.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/pickers/popup_list.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

namespace category_parent_picker {
namespace {

const QString kTopLevelSearch = QStringLiteral("none top level");

// `q` must already be lower case. The label is searched besides the search text, so for the first
// line both "none top" and "none (top" match.
bool matches(const CatOpt &o, const QString &q) { return o.search.contains(q) || o.label.toLower().contains(q); }

} // namespace

std::vector<CatOpt> buildOptions(const std::vector<Json> &categories, std::optional<int64_t> excludeId) {
    std::vector<CatOpt> out;
    out.push_back({std::nullopt, kTopLevelLabel, kTopLevelSearch});
    // The excluded row is in no group, so its subtree is never reached.
    const category_tree::Groups groups = category_tree::groupByParent(categories, excludeId);
    category_tree::walk(groups, [&](const Json &row, int64_t id, int depth) {
        const QString name = category_tree::textField(row, "name");
        const QString local = category_tree::textField(row, "name_local");
        out.push_back({id, category_tree::prefix(depth) + name, (name + QLatin1Char(' ') + local).toLower()});
        return true;
    });
    return out;
}

QString labelFor(const std::vector<CatOpt> &options, std::optional<int64_t> value) {
    if (!value || *value == 0) return kTopLevelLabel;
    for (const CatOpt &o : options) {
        if (o.id == value) return o.label;
    }
    return kTopLevelLabel;
}

std::vector<CatOpt> optionsFor(const std::vector<CatOpt> &options, const QString &text) {
    const QString q = text.trimmed().toLower();
    // The first line's own label counts as no filter. Otherwise opening the list on a field that
    // shows "None (Top Level)" would offer only that line.
    if (q.isEmpty() || q == QLatin1String("none (top level)") || q == QLatin1String("none")) return options;
    std::vector<CatOpt> out;
    for (const CatOpt &o : options) {
        if (matches(o, q)) out.push_back(o);
    }
    return out;
}

std::vector<CatOpt> submitCandidates(const std::vector<CatOpt> &options, const QString &text) {
    const QString q = text.trimmed().toLower();
    std::vector<CatOpt> out;
    for (const CatOpt &o : options) {
        // Unlike optionsFor(), empty text gives only the line without an id, so Enter on a cleared
        // field chooses the top level and not some category.
        if (q.isEmpty() ? !o.id : matches(o, q)) out.push_back(o);
    }
    return out;
}

} // namespace category_parent_picker

using category_parent_picker::CatOpt;

CategoryParentPicker::CategoryParentPicker(QWidget *parent)
    : TypeAheadPicker(QStringLiteral("category_parent_picker"), kListMaxHeight, false, parent) {
    // A mark of what the field holds, not a button: it is connected to nothing.
    trailingAction()->setIcon(category_tree::treeIcon(AppTheme::light().colors().onSurfaceMuted, false));
    setHintText(kHintText);
    anchor_ = new QWidget(field());
    anchor_->setObjectName(QStringLiteral("category_parent_picker_anchor"));
    anchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor_->setFocusPolicy(Qt::NoFocus);
    anchor_->lower();
    placeAnchor();
    refreshLabel();
}

std::vector<CatOpt> CategoryParentPicker::options() const {
    return category_parent_picker::buildOptions(categories_, excludeId_);
}

void CategoryParentPicker::refreshLabel() {
    const QString label = category_parent_picker::labelFor(options(), value_);
    // While the field has focus its text belongs to the user, so new data does not overwrite what
    // is being typed.
    if (field()->text() != label && !field()->hasFocus()) field()->setText(label);
}

void CategoryParentPicker::setCategories(std::vector<Json> categories) {
    categories_ = std::move(categories);
    refreshLabel();
}

void CategoryParentPicker::setValue(std::optional<int64_t> value) {
    if (value == value_) return;
    value_ = value;
    refreshLabel();
}

void CategoryParentPicker::setExcludeId(std::optional<int64_t> excludeId) {
    excludeId_ = excludeId;
    refreshLabel();
}

void CategoryParentPicker::placeAnchor() {
    // The list may be wider than the field: a field 200 wide gets an anchor of 280, one 400 wide
    // an anchor of 400.
    anchor_->setGeometry(0, 0, std::max(kListMinWidth, field()->width()), field()->height());
}

void CategoryParentPicker::onTextEdited(const QString &) {
    if (field()->hasFocus()) openList(false);
}

void CategoryParentPicker::openList(bool fromCurrent) {
    filtered_ = category_parent_picker::optionsFor(options(), field()->text());
    // The list marks the current value; the keyboard's line, which Enter takes, starts on
    // it when the list opens and on the first match once the user types.
    const bool top = !value_ || *value_ == 0;
    int current = -1;
    for (int i = 0; i < static_cast<int>(filtered_.size()); ++i) {
        if (top ? !filtered_[i].id : filtered_[i].id == value_) {
            current = i;
            break;
        }
    }
    highlighted_ = fromCurrent ? std::max(current, 0) : 0;
    open_ = true;
    std::vector<PopupListRow> rows;
    for (const CatOpt &o : filtered_) {
        PopupListRow r;
        r.text = o.label;
        r.muted = !o.id;
        rows.push_back(r);
    }
    placeAnchor();
    showList(std::move(rows), highlighted_, anchor_);
    setListMarked(current);
}

void CategoryParentPicker::closeList() {
    open_ = false;
    hideList();
}

void CategoryParentPicker::onRowPressed(int row) {
    if (row >= 0 && row < static_cast<int>(filtered_.size())) select(filtered_[row]);
}

void CategoryParentPicker::select(const CatOpt &option) {
    if (!beginSelecting()) return;  // a press and its tap on the same line choose once
    const CatOpt chosen = option;  // the list is rebuilt below
    QPointer<CategoryParentPicker> self(this);
    field()->setText(chosen.label);
    closeList();
    if (onChanged_) onChanged_(chosen.id);
    // The callback may destroy this picker, for example by closing its form, so the field is
    // touched again only if the picker still exists.
    if (self) enter_to_next::focusNextField(field());
}

void CategoryParentPicker::submit() {
    QPointer<CategoryParentPicker> self(this);
    std::optional<CatOpt> chosen;
    // The choice is copied before closeList(), which resets open_. If nothing matches the typed
    // text, no change is reported and the text stays, but the focus still moves on.
    if (open_ && !filtered_.empty()) {
        // The list is shown: the lit line is taken.
        chosen = filtered_[std::clamp(highlighted_, 0, static_cast<int>(filtered_.size()) - 1)];
    } else {
        const auto candidates = category_parent_picker::submitCandidates(options(), field()->text());
        if (!candidates.empty()) chosen = candidates.front();
    }
    closeList();
    if (chosen) {
        field()->setText(chosen->label);
        field()->deselect();
        if (onChanged_) onChanged_(chosen->id);
    }
    if (self) enter_to_next::focusNextField(field());
}

bool CategoryParentPicker::onKey(QKeyEvent *event) {
    const int n = static_cast<int>(filtered_.size());
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!focus_keys::noModifiers(event)) return false;
        if (!open_) {
            openList(true);
            return true;
        }
        // An empty list takes the key without moving, which also keeps the modulo below from
        // dividing by zero.
        if (n == 0) return true;
        // The highlight wraps at both ends: with five lines, Down from 4 gives 0 and Up from 0
        // gives 4.
        highlighted_ = event->key() == Qt::Key_Down ? (highlighted_ + 1) % n : (highlighted_ + n - 1) % n;
        setListHighlighted(highlighted_);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Repeats from a held Enter are refused, so one long press submits once.
        if (!focus_keys::noModifiers(event) || event->isAutoRepeat()) return false;
        submit();
        return true;
    case Qt::Key_Escape:
        // Escape is used up only when there is a list to close; otherwise it is reported as not
        // handled.
        if (!open_) return false;
        closeList();
        return true;
    default: return false;
    }
}

void CategoryParentPicker::onOutsideClick() {
    // A click that arrives while a row is being chosen must not close the list or drop the focus
    // midway.
    if (isSelecting()) return;
    closeList();
    field()->clearFocus();
}
