/*
 * Turns catalog rows into a list of options and lets the user choose one by typing, arrow keys or
 * pointer. Opening the list or editing the text filters the options into filtered_, which the
 * popup shows and which keys and row presses index. A pick goes through select, and text left in
 * the field is settled by commitTypedOrKeep after a short wait; both end in applySelection, which
 * shows the label and calls onChanged_. value_ changes in setValue alone, so the owner has to hand
 * the reported id back. dirty_, selecting_ and skipNextOpen_ keep focus changes from reporting or
 * reopening twice.
 */
#include "core/widgets/pickers/searchable_id_picker.h"

#include "core/theme/app_theme.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/pickers/popup_list.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace searchable_id_picker {
namespace {

// A missing or null key gives an empty string. A value that is not a string is written as JSON
// text, so a name stored as the number 12 reads "12".
QString textOf(const Json &row, const char *key) {
    auto it = row.find(key);
    if (it == row.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

// A row with name "kg" and full_name "Kilogram" gets the label "kg (Kilogram)" and the search key
// "kg kilogram". Rows that fail a check are skipped without stopping the rest.
std::vector<IdOpt> allOptions(const std::vector<Json> &items, bool allowClear, const QString &noneLabel) {
    std::vector<IdOpt> out;
    if (allowClear) out.push_back({std::nullopt, noneLabel, QStringLiteral("none")});
    for (const Json &row : items) {
        if (!row.is_object()) continue;
        auto it = row.find("id");
        if (it == row.end() || !it->is_number()) continue;
        const std::optional<int64_t> id = json_util::asInt(*it);
        if (!id) continue;
        const QString name = textOf(row, "name").trimmed();
        if (name.isEmpty()) continue;
        const QString full = textOf(row, "full_name").trimmed();
        const QString label = full.isEmpty() ? name : name + QStringLiteral(" (") + full + QStringLiteral(")");
        out.push_back({id, label, (name + QLatin1Char(' ') + full).toLower()});
    }
    return out;
}

// No id gives an empty text, not the none label, and so does an id that has no option.
QString labelFor(const std::vector<IdOpt> &options, std::optional<int64_t> id) {
    if (!id) return {};
    for (const IdOpt &o : options) {
        if (o.id == id) return o.label;
    }
    return {};
}

// Empty text counts as none, so clearing the field by hand asks for the blank option. The
// comparison ignores case and outer spaces.
bool isNoneQuery(const QString &text, const QString &noneLabel) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) return true;
    const QString n = noneLabel.trimmed().toLower();
    if (!n.isEmpty() && t == n) return true;
    return t == QLatin1String("none") || t == QLatin1String("-- none --") || t == QLatin1String("no brand");
}

// A none query returns the full list, blank option included, which is why an empty field opens on
// everything. Other text drops the blank option and keeps rows holding it anywhere: "gram" finds
// "kg (Kilogram)".
std::vector<IdOpt> filter(const std::vector<IdOpt> &options, const QString &text, const QString &noneLabel) {
    if (isNoneQuery(text, noneLabel)) return options;
    const QString q = text.trimmed().toLower();
    std::vector<IdOpt> out;
    for (const IdOpt &o : options) {
        if (o.id && (o.label.toLower().contains(q) || o.searchKey.contains(q))) out.push_back(o);
    }
    return out;
}

// Full labels are tried over the whole list before any short form, so an option labelled exactly
// "kg" wins over an earlier "kg (Kilogram)". With no such label, "kg" finds the latter in the
// second pass.
std::optional<IdOpt> exactMatch(const std::vector<IdOpt> &options, const QString &text) {
    const QString q = text.trimmed().toLower();
    for (const IdOpt &o : options) {
        if (o.label.toLower() == q) return o;
    }
    for (const IdOpt &o : options) {
        if (!o.id) continue;
        // The label is cut at the first " (", so a name that itself contains " (" is compared by
        // the part before it.
        const int cut = o.label.indexOf(QStringLiteral(" ("));
        const QString shortLabel = (cut >= 0 ? o.label.left(cut) : o.label).toLower();
        if (shortLabel == q || o.searchKey == q) return o;
    }
    return std::nullopt;
}

} // namespace searchable_id_picker

using searchable_id_picker::IdOpt;

SearchableIdPicker::SearchableIdPicker(QWidget *parent) : QWidget(parent) {
    // The picker takes no focus of its own; setFocusProxy below passes requests for it to the
    // field.
    setFocusPolicy(Qt::NoFocus);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchable_id_picker"));
    enter_to_next::setInputAction(field_, enter_to_next::InputAction::next);
    arrow_ = field_->addAction(QIcon(QStringLiteral(":/theme/icons/chevron_down.svg")), QLineEdit::TrailingPosition);
    connect(arrow_, &QAction::triggered, this, [this] { onArrowPressed(); });
    decorated_ = new DecoratedField(field_, decoration_, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decorated_);
    setFocusProxy(field_);

    // The wait after a focus loss gives a press on a list row time to arrive before the typed text
    // is settled. At 200 ms it is shorter than the 220 ms of selecting_, so the focus loss caused
    // by a pick is meant to find that guard still set.
    commitTimer_ = new QTimer(this);
    commitTimer_->setObjectName(QStringLiteral("pickerCommitTimer"));
    commitTimer_->setSingleShot(true);
    connect(commitTimer_, &QTimer::timeout, this, [this] {
        if (fieldHasFocus() || selecting_) return;
        commitTypedOrKeep();
        closeMenu();
    });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &t) { onTextEdited(t); });
    field_->installEventFilter(this);
    focus_keys::setKeyHandler(field_, [this](QKeyEvent *e) { return onKey(e); });
}

// The key handler holds this, so it is removed while the field still exists. The popup is compared
// with the field's window as its parent, not with the picker, hence the explicit delete; the
// QPointer is null if that window has already destroyed it.
SearchableIdPicker::~SearchableIdPicker() {
    focus_keys::clearKeyHandler(field_);
    field_->removeEventFilter(this);
    delete list_.data();
}

std::vector<IdOpt> SearchableIdPicker::options() const {
    return searchable_id_picker::allOptions(items_, allowClear_, noneLabel_);
}

bool SearchableIdPicker::fieldHasFocus() const { return field_->hasFocus(); }

// setText does not emit textEdited, so showing a label neither opens the list nor marks the text
// as edited.
void SearchableIdPicker::showText(const QString &text) {
    field_->setText(text);
    dirty_ = false;
}

// The label is looked up again because the same id may have a new name, or no row, in the new
// items.
void SearchableIdPicker::setItems(std::vector<Json> items) {
    items_ = std::move(items);
    const QString label = searchable_id_picker::labelFor(options(), value_);
    if (field_->text() != label && !fieldHasFocus()) showText(label);
}

// The value is stored even while the field has focus; only the text is left alone. onChanged_ is
// not called, so an owner may call this from its handler without a loop.
void SearchableIdPicker::setValue(std::optional<int64_t> value) {
    if (value == value_) return;
    value_ = value;
    const QString label = searchable_id_picker::labelFor(options(), value_);
    if (field_->text() != label && !fieldHasFocus()) showText(label);
}

void SearchableIdPicker::setLabelText(const QString &text) {
    decoration_.labelText = text;
    decorated_->setDecoration(decoration_);
}

void SearchableIdPicker::setHintText(const QString &text) {
    decoration_.hintText = text;
    decorated_->setDecoration(decoration_);
}

// The highlight starts on the current value, or on the first row if the filter left that value
// out. With no value and clearing allowed, an empty field starts on the blank option, whose id is
// also empty.
void SearchableIdPicker::openMenu(const QString &text) {
    filtered_ = searchable_id_picker::filter(options(), text, noneLabel_);
    highlighted_ = 0;
    for (int i = 0; i < static_cast<int>(filtered_.size()); ++i) {
        if (filtered_[i].id == value_) {
            highlighted_ = i;
            break;
        }
    }
    open_ = true;
    showOverlay();
    rebuild();
}

void SearchableIdPicker::showOverlay() {
    // A popup belongs to one window. Deleting it sets the QPointer to null, so the next block
    // builds a new one for the field's present window.
    if (list_ && list_->parentWidget() != field_->window()) {
        delete list_.data();
    }
    if (!list_) {
        list_ = new PopupList(field_);
        list_->setMaxHeight(kListMaxHeight);
        list_->onRowPressed = [this](int row) {
            // The row number is checked against filtered_ as it is at the moment of the press.
            if (row >= 0 && row < static_cast<int>(filtered_.size())) select(filtered_[row]);
        };
        list_->onOutsideClick = [this] { onOutsideClick(); };
    }
    std::vector<PopupListRow> rows;
    for (const IdOpt &o : filtered_) {
        PopupListRow r;
        // The blank option appears in the list as a muted space; its none label reaches the field
        // when it is chosen.
        r.text = o.id ? o.label : QStringLiteral(" ");
        r.muted = !o.id;
        rows.push_back(r);
    }
    list_->setRows(std::move(rows));
    list_->setHighlighted(highlighted_);
    list_->showUnder(field_);
}

void SearchableIdPicker::closeMenu() {
    open_ = false;
    if (list_) list_->hideList();
    rebuild();
}

// The guard is set before applySelection, which can move the focus and run the owner's handler.
void SearchableIdPicker::select(const IdOpt &option) {
    if (selecting_) return;  // a press and its tap on the same row choose once
    selecting_ = true;
    // The next focus gain is swallowed once, so focus coming back after a pick does not reopen the
    // list.
    skipNextOpen_ = true;
    const IdOpt chosen = option;  // the list is rebuilt below
    applySelection(chosen, true);
    closeMenu();
    QTimer::singleShot(kSelectingMs, this, [this] { selecting_ = false; });
}

// onChanged_ may destroy the picker, so self is tested before field_ is used again. The label is
// shown first, which clears dirty_ before the handler or a focus change can lead to another
// commit.
void SearchableIdPicker::applySelection(const IdOpt &option, bool moveOn) {
    QPointer<SearchableIdPicker> self(this);
    showText(option.label);
    if (onChanged_) onChanged_(option.id);
    if (self && moveOn) enter_to_next::focusNextField(field_);
}

// Text that names an option is taken, none text clears the value if that is allowed, and other
// text gives way to the current label. Focus stays where it is, since the user has already moved
// it.
void SearchableIdPicker::commitTypedOrKeep() {
    const QString text = field_->text();
    // Nothing typed since the field last showed a choice: nothing to take, and the
    // current choice is not reported again.
    if (!dirty_) return;
    if (searchable_id_picker::isNoneQuery(text, noneLabel_)) {
        if (allowClear_) {
            applySelection(IdOpt{std::nullopt, noneLabel_, QStringLiteral("none")}, false);
        } else {
            showText(searchable_id_picker::labelFor(options(), value_));
        }
        return;
    }
    const std::optional<IdOpt> match = searchable_id_picker::exactMatch(options(), text);
    if (!match) {
        showText(searchable_id_picker::labelFor(options(), value_));
        return;
    }
    applySelection(*match, false);
}

// An edit puts the highlight on the first match, so Enter right after typing takes the top row.
void SearchableIdPicker::onTextEdited(const QString &text) {
    dirty_ = true;
    if (!fieldHasFocus()) return;
    filtered_ = searchable_id_picker::filter(options(), text, noneLabel_);
    highlighted_ = 0;
    open_ = true;
    showOverlay();
    rebuild();
}

bool SearchableIdPicker::onKey(QKeyEvent *event) {
    // Repeats from a held key are declined here, so holding Enter or an arrow acts on the list
    // once.
    if (event->isAutoRepeat()) return false;
    const int n = static_cast<int>(filtered_.size());
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The first arrow press only opens the list; the highlight moves from the second press on.
        if (!open_) {
            openMenu(field_->text());
            return true;
        }
        if (n == 0) return true;
        // The highlight wraps at both ends. With three rows, Down from 2 gives 0, and Up from 0
        // gives (0 + 3 - 1) % 3 = 2. The n == 0 test above prevents a modulo by zero.
        highlighted_ = event->key() == Qt::Key_Down ? (highlighted_ + 1) % n : (highlighted_ + n - 1) % n;
        if (list_) list_->setHighlighted(highlighted_);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!open_) return false;
        if (n > 0) {
            select(filtered_[std::clamp(highlighted_, 0, n - 1)]);
        } else {
            // With no match there is nothing to pick. Moving the focus on starts the commit timer,
            // which then puts the current label back.
            closeMenu();
            enter_to_next::focusNextField(field_);
        }
        return true;
    case Qt::Key_Escape:
        if (!open_) return false;
        // Escape drops the typed text; showText also clears dirty_, so leaving the field later
        // reports nothing.
        closeMenu();
        showText(searchable_id_picker::labelFor(options(), value_));
        return true;
    default: return false;
    }
}

void SearchableIdPicker::onFocusChange(bool gained) {
    if (gained) {
        if (skipNextOpen_) {
            skipNextOpen_ = false;
            return;
        }
        openMenu(field_->text());
        return;
    }
    // A return of the focus does not stop the timer; its handler checks the focus when it fires.
    commitTimer_->start(kCommitDelayMs);
}

void SearchableIdPicker::onOutsideClick() {
    if (selecting_) return;
    closeMenu();
    // The text is settled at once instead of after the delay. This clears dirty_, so the timer
    // started by clearFocus finds nothing left to commit.
    commitTypedOrKeep();
    skipNextOpen_ = true;
    field_->clearFocus();
}

void SearchableIdPicker::onArrowPressed() {
    if (open_) {
        closeMenu();
        return;
    }
    field_->setFocus(Qt::OtherFocusReason);
    // Taking the focus may already have opened the list, but not when the field had it before or
    // when skipNextOpen_ swallowed the gain, so the list is opened here in any case.
    openMenu(field_->text());
}

void SearchableIdPicker::rebuild() {
    arrow_->setIcon(QIcon(open_ ? QStringLiteral(":/theme/icons/chevron_up.svg")
                                : QStringLiteral(":/theme/icons/chevron_down.svg")));
}

bool SearchableIdPicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched != field_) return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        onFocusChange(true);
        // The list is opened by onFocusChange first, so the popup can be told about the very press
        // that opened it.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason && list_) list_->letOpeningPressThrough();
        break;
    case QEvent::FocusOut: onFocusChange(false); break;
    case QEvent::MouseButtonPress:
        // A click into the field opens a closed list.
        if (!open_ && isEnabled()) QTimer::singleShot(0, this, [this] {
            if (!open_ && fieldHasFocus()) openMenu(field_->text());
        });
        break;
    default: break;
    }
    // Events are only observed; returning false lets the field handle them as usual.
    return false;
}
