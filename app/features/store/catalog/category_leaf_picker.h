#pragma once
// Gives a product its category: a type-ahead field whose list shows the store's
// categories as an indented tree. Only leaf categories can be picked; parents stay in the
// list, greyed and tagged, so the user sees where a leaf sits. What was typed is taken
// when it names a leaf exactly and undone otherwise once the focus leaves. The picked id
// reaches the screen only through onChanged; the screen then sets the new value.
#include "core/utils/json.h"
#include "core/widgets/pickers/type_ahead_picker.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace category_leaf_picker {

inline const QString kDefaultNoneLabel = QStringLiteral("— None —");

// One line of the list; id none only for the None line.
struct CatLeafOpt {
    std::optional<int64_t> id;
    QString label;    // tree marks and the trimmed name
    QString search;   // lower case: name, a blank, local name
    bool selectable;  // the None line and leaves; parents are not
};

// The None line, then the tree. Rows with a blank name are left out with their subtree,
// rows whose parent is missing are never reached. `categories` are catalog_categories rows.
std::vector<CatLeafOpt> treeOptions(const std::vector<Json> &categories, const QString &noneLabel);
// The name shown for `id`: none gives the empty text.
QString labelFor(const std::vector<Json> &categories, const QString &noneLabel, std::optional<int64_t> id);
// Empty text, the None line's caption, "none", "-- none --" or "— none —" (any case).
bool isNoneQuery(const QString &text, const QString &noneLabel);
// The lines for typed text: every match with its chain of parents, in tree order, under
// the None line.
std::vector<CatLeafOpt> filter(const std::vector<Json> &categories, const QString &noneLabel, const QString &text);
// The leaf that typed text names exactly (search key, label, or name), first in tree order.
std::optional<CatLeafOpt> commitMatch(const std::vector<Json> &categories, const QString &noneLabel,
                                      const QString &text);

} // namespace category_leaf_picker

class CategoryLeafPicker : public TypeAheadPicker {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<int64_t>)>;

    static constexpr int kCommitDelayMs = 200;
    static constexpr int kListMaxHeight = 280;

    explicit CategoryLeafPicker(QWidget *parent = nullptr);

    // The arguments; a change shows the new value's label unless the user is in the field.
    void setCategories(std::vector<Json> categories);
    void setValue(std::optional<int64_t> value);
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }
    // The None line's caption; blank gives "— None —".
    void setNoneLabel(const QString &label) { noneLabel_ = label; }

    std::optional<int64_t> value() const { return value_; }
    QAction *treeButton() const { return trailingAction(); }
    const std::vector<category_leaf_picker::CatLeafOpt> &filtered() const { return filtered_; }
    int highlighted() const { return highlight_; }

protected:
    void onFocusIn() override;
    void onFocusOut() override;
    void onTextEdited(const QString &text) override;
    bool onKey(QKeyEvent *event) override;
    void onRowPressed(int row) override;
    void onOutsideClick() override;
    void onClickWhileClosed() override;

private:
    QString currentLabel() const;
    void refreshLabel();
    void openMenu(const QString &text);
    void showPanel();
    void closeMenu();
    void select(const category_leaf_picker::CatLeafOpt &row);
    void applySelection(const category_leaf_picker::CatLeafOpt &row, bool advance);
    void commitTypedOrKeep();
    void moveHighlight(int direction);
    void onTreeButton();
    void rebuild();

    std::vector<Json> categories_;
    std::optional<int64_t> value_;
    OnChanged onChanged_;
    QString noneLabel_;
    std::vector<category_leaf_picker::CatLeafOpt> filtered_;
    int highlight_ = 0;
    bool skipFocusOpen_ = false;
    QTimer *commitTimer_;
};
