#pragma once
// Picks one catalog row (a unit, a brand) by typing part of its name: a single-line field
// with a list of matching rows under it. The chosen row's id reaches the screen only
// through onChanged; the screen then sets the new value.
#include "core/utils/json.h"
#include "core/widgets/input_decoration.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class PopupList;
class QAction;
class QKeyEvent;
class QLineEdit;

namespace searchable_id_picker {

// One entry of the list: none as id only for the blank option.
struct IdOpt {
    std::optional<int64_t> id;
    QString label;
    QString searchKey;  // lower case, matched by typing
};

// The blank option (when clearing is allowed), then one per row with a numeric "id" and
// a non-empty "name": "name (full_name)", or the name alone.
std::vector<IdOpt> allOptions(const std::vector<Json> &items, bool allowClear, const QString &noneLabel);
QString labelFor(const std::vector<IdOpt> &options, std::optional<int64_t> id);
bool isNoneQuery(const QString &text, const QString &noneLabel);
std::vector<IdOpt> filter(const std::vector<IdOpt> &options, const QString &text, const QString &noneLabel);
// The option that typed text names exactly (label, label without its " (...)", or
// search key), the first in order; none when nothing matches.
std::optional<IdOpt> exactMatch(const std::vector<IdOpt> &options, const QString &text);

} // namespace searchable_id_picker

class SearchableIdPicker : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<int64_t>)>;

    static constexpr int kSelectingMs = 220;
    static constexpr int kCommitDelayMs = 200;
    static constexpr int kListMaxHeight = 260;

    explicit SearchableIdPicker(QWidget *parent = nullptr);
    ~SearchableIdPicker() override;

    // The arguments; a change of items or value shows the new value's label unless the
    // user is typing in the field.
    void setItems(std::vector<Json> items);
    void setValue(std::optional<int64_t> value);
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }
    void setLabelText(const QString &text);
    void setHintText(const QString &text);
    void setNoneLabel(const QString &label) { noneLabel_ = label; }
    void setAllowClear(bool allow) { allowClear_ = allow; }

    std::optional<int64_t> value() const { return value_; }
    QLineEdit *field() const { return field_; }
    PopupList *list() const { return list_.data(); }
    bool isOpen() const { return open_; }
    // For kSelectingMs after a pick: a second choice or a click outside is not taken.
    bool selecting() const { return selecting_; }
    const std::vector<searchable_id_picker::IdOpt> &filtered() const { return filtered_; }
    int highlighted() const { return highlighted_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<searchable_id_picker::IdOpt> options() const;
    bool fieldHasFocus() const;
    void showText(const QString &text);
    void openMenu(const QString &text);
    void showOverlay();
    void closeMenu();
    void select(const searchable_id_picker::IdOpt &option);
    void applySelection(const searchable_id_picker::IdOpt &option, bool moveOn);
    void commitTypedOrKeep();
    void onTextEdited(const QString &text);
    bool onKey(QKeyEvent *event);
    void onFocusChange(bool gained);
    void onOutsideClick();
    void onArrowPressed();
    void rebuild();

    std::vector<Json> items_;
    std::optional<int64_t> value_;
    OnChanged onChanged_;
    QString noneLabel_;
    bool allowClear_ = false;
    InputDecoration decoration_;

    QLineEdit *field_;
    DecoratedField *decorated_;
    QAction *arrow_;
    QPointer<PopupList> list_;
    std::vector<searchable_id_picker::IdOpt> filtered_;
    int highlighted_ = 0;
    bool open_ = false;
    bool skipNextOpen_ = false;
    bool selecting_ = false;
    bool dirty_ = false;  // the user edited the text since it last showed a choice
    class QTimer *commitTimer_;
};
