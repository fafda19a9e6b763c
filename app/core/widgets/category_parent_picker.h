#pragma once
// Picks the parent of a category: an autocomplete field over the store's category tree,
// "None (Top Level)" first. Any category may be a parent except the one being edited and
// its descendants, so no cycle can be made. The picked id reaches the screen only through
// onChanged; the screen then sets the new value.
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
class QTimer;

namespace category_parent_picker {

inline const QString kTopLevelLabel = QStringLiteral("None (Top Level)");

// One line of the list; id none only for the first line.
struct CatOpt {
    std::optional<int64_t> id;
    QString label;   // tree marks and the name as given
    QString search;  // lower case: name, a blank, local name
};

// "None (Top Level)", then the tree in order without `excludeId` and its subtree.
// Names are listed as given, blank ones too.
std::vector<CatOpt> buildOptions(const std::vector<Json> &categories, std::optional<int64_t> excludeId);
// The label of `value`; "None (Top Level)" for none, 0 and ids not offered.
QString labelFor(const std::vector<CatOpt> &options, std::optional<int64_t> value);
// The lines listed for typed text: flat filtering, no parents added.
std::vector<CatOpt> optionsFor(const std::vector<CatOpt> &options, const QString &text);
// What Enter takes when no list is shown: the first line for empty text, else the lines
// matching it.
std::vector<CatOpt> submitCandidates(const std::vector<CatOpt> &options, const QString &text);

} // namespace category_parent_picker

class CategoryParentPicker : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<int64_t>)>;

    static constexpr int kListMinWidth = 280;
    static constexpr int kListMaxHeight = 260;
    static constexpr int kSelectingMs = 220;
    static inline const QString kHintText = QStringLiteral("Type to filter categories…");

    explicit CategoryParentPicker(QWidget *parent = nullptr);
    ~CategoryParentPicker() override;

    // The arguments; a change shows the new value's label unless the user is in the field.
    void setCategories(std::vector<Json> categories);
    void setValue(std::optional<int64_t> value);
    void setExcludeId(std::optional<int64_t> excludeId);
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }
    void setLabelText(const QString &text);
    void setHelperText(const QString &text);
    // Shown under the field in place of the helper while set.
    void setErrorText(const std::optional<QString> &text);

    std::optional<int64_t> value() const { return value_; }
    QLineEdit *field() const { return field_; }
    DecoratedField *decorated() const { return decorated_; }
    PopupList *list() const;
    bool isOpen() const { return open_; }
    const std::vector<category_parent_picker::CatOpt> &filtered() const { return filtered_; }
    // The line Enter takes while the list is shown; the list lights it.
    int highlighted() const { return highlighted_; }
    std::vector<category_parent_picker::CatOpt> options() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshLabel();
    void openList(bool markCurrent);
    void showList();
    void closeList();
    void select(const category_parent_picker::CatOpt &option);
    void submit();
    bool onKey(QKeyEvent *event);
    void onOutsideClick();
    void placeAnchor();

    std::vector<Json> categories_;
    std::optional<int64_t> value_;
    std::optional<int64_t> excludeId_;
    OnChanged onChanged_;
    InputDecoration decoration_;

    QLineEdit *field_;
    DecoratedField *decorated_;
    QAction *treeIcon_;
    QWidget *anchor_;  // as tall as the field, at least kListMinWidth wide: the list's place
    QPointer<PopupList> list_;
    std::vector<category_parent_picker::CatOpt> filtered_;
    int highlighted_ = 0;
    bool open_ = false;
    bool selecting_ = false;
    QTimer *selectingTimer_;
};
