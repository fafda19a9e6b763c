#pragma once
// The store's product categories as a tree over catalog_categories: branches open and
// close, a live search keeps the ancestors of every match, each row counts its child
// categories and products, and its options menu adds, edits or deletes under guards.
#include "core/utils/json.h"
#include "features/store/catalog/category_tree_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class BusySpinner;
class ListSyncWatch;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class StoreCategoriesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "categories";
    static constexpr const char *kTable = "catalog_categories";

    struct Texts {
        static inline const QString title = QStringLiteral("Manage Product Category");
        static inline const QString addTop = QStringLiteral("+ Add Top Level Category");
        static inline const QString searchHint = QStringLiteral("Search categories\u2026");
        static inline const QString empty = QStringLiteral("No categories yet. Add a top level category to begin.");
        static inline const QString options = QStringLiteral("Options");
        static inline const QString childs = QStringLiteral("Childs");
        static inline const QString products = QStringLiteral("Products");
        static inline const QString readFailed = QStringLiteral("Could not read the categories on this device: ");
        static inline const QString copyFailedNone =
            QStringLiteral("Could not copy the picked image; the category was saved without it.");
    };
    static constexpr int kSearchWidth = 280;

    explicit StoreCategoriesPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreCategoriesPage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its categories are read.
    void setStoreId(int64_t storeId);

    bool loading() const { return loading_; }
    const std::vector<Json> &rows() const { return rows_; }
    const std::set<int64_t> &expandedIds() const { return expanded_; }
    const QString &searchText() const { return search_; }
    // The lines of the last build, the root row first.
    const std::vector<category_tree_model::VisibleRow> &shownRows() const { return shown_; }
    // The widget of a shown line (0: the root row); null when it is not shown.
    QWidget *rowWidget(int64_t id) const;
    // The options menu of a shown line, open; null when the line is not shown.
    QMenu *openMenu(int64_t id);

    // Recounts the products of each category (a failure is ignored), reads the rows.
    QCoro::Task<void> load();
    // The add dialog under `parentId` (none: the top level) or the edit dialog of `row`,
    // then the save and a reload.
    QCoro::Task<void> edit(std::optional<int64_t> parentId, std::optional<Json> row);
    // Refused while products or child categories use it; else asked, deleted and reloaded.
    QCoro::Task<void> deleteRow(Json row);
    // A tap on a line with children: it opens or closes.
    void toggle(int64_t id);

signals:
    // After each load, when it has changed what the page shows.
    void loadEnded();

private:
    // `quiet`: the tree stays in view while the rows are read (a reload after a push).
    QCoro::Task<void> read(bool quiet);
    void rebuild();
    void updateHeader();
    QWidget *makeRow(const category_tree_model::VisibleRow &line, QWidget *parent);
    QMenu *makeMenu(const category_tree_model::VisibleRow &line);
    void setHovered(int64_t id, bool on);
    void setFocused(int64_t id, bool on);

    int64_t storeId_;
    std::vector<Json> rows_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> syncMessage_;
    QString search_;
    std::set<int64_t> expanded_{0};
    std::optional<int64_t> hoveredId_;
    std::optional<int64_t> focusedId_;
    std::vector<category_tree_model::VisibleRow> shown_;

    QLabel *status_ = nullptr;
    QToolButton *reload_ = nullptr;
    QPushButton *add_ = nullptr;
    QLineEdit *field_ = nullptr;
    QToolButton *searchButton_ = nullptr;
    QStackedWidget *body_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *errorText_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *tree_ = nullptr;
    QVBoxLayout *treeColumn_ = nullptr;
    QPointer<QMenu> menu_;
    ListSyncWatch *syncWatch_ = nullptr;
};
