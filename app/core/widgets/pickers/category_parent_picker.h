#pragma once
// Picks the parent of a category: an autocomplete field over the store's category tree,
// "None (Top Level)" first. Any category may be a parent except the one being edited and
// its descendants, so no cycle can be made. The picked id reaches the screen only through
// onChanged; the screen then sets the new value.
#include "core/utils/json.h"
#include "core/widgets/pickers/type_ahead_picker.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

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

class CategoryParentPicker : public TypeAheadPicker {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<int64_t>)>;

    static constexpr int kListMinWidth = 280;
    static constexpr int kListMaxHeight = 260;
    static inline const QString kHintText = QStringLiteral("Type to filter categories…");

    explicit CategoryParentPicker(QWidget *parent = nullptr);

    // The arguments; a change shows the new value's label unless the user is in the field.
    void setCategories(std::vector<Json> categories);
    void setValue(std::optional<int64_t> value);
    void setExcludeId(std::optional<int64_t> excludeId);
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }

    std::optional<int64_t> value() const { return value_; }
    const std::vector<category_parent_picker::CatOpt> &filtered() const { return filtered_; }
    // The keyboard's line, which Enter takes while the list is shown; the list lights the
    // current value's line instead (PopupList::marked).
    int highlighted() const { return highlighted_; }
    std::vector<category_parent_picker::CatOpt> options() const;

protected:
    void onFocusIn() override { openList(true); }
    void onFocusOut() override { closeList(); }
    void onTextEdited(const QString &text) override;
    bool onKey(QKeyEvent *event) override;
    void onRowPressed(int row) override;
    void onOutsideClick() override;
    void onClickWhileClosed() override { openList(true); }
    void onFieldResized() override { placeAnchor(); }

private:
    void refreshLabel();
    void openList(bool fromCurrent);
    void closeList();
    void select(const category_parent_picker::CatOpt &option);
    void submit();
    void placeAnchor();

    std::vector<Json> categories_;
    std::optional<int64_t> value_;
    std::optional<int64_t> excludeId_;
    OnChanged onChanged_;
    QWidget *anchor_;  // as tall as the field, at least kListMinWidth wide: the list's place
    std::vector<category_parent_picker::CatOpt> filtered_;
    int highlighted_ = 0;
};
