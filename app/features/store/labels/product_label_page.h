#pragma once
// The store's label templates: the table maker list over label_templates, a template
// added or edited in the label designer, and a delete after a question. Every change
// goes through the mutation helper, so the list works offline; the label print flow
// reads the templates kept here.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ListSyncWatch;
class TableMakerFrame;

namespace product_label_detail {

inline const QString kEmptyText = QStringLiteral("No label templates yet. Click + Add New Label.");
inline const QString kNotice =
    QStringLiteral("Create label templates here (name, size, fields). Templates sync with the website when online.");

// The table rules of the page, as options of the table maker core.
table_maker::TableMakerConfig config();
// The search and sort text of a template row for a column key; numbers as stored
// ("50.0" for a real, "1" for an integer).
QString cellText(const Json &row, const QString &key);
QString confirmText(const QString &name);  // "Delete label template \"name\"?"

} // namespace product_label_detail

class ProductLabelPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "productLabel";
    static constexpr const char *kTable = "label_templates";

    // The designer as the page opens it: the row map on Save, none otherwise (tests put
    // their own in its place).
    using Designer = std::function<QCoro::Task<std::optional<Json>>(QPointer<QWidget> context, std::optional<Json> row)>;

    explicit ProductLabelPage(int64_t storeId, QWidget *parent = nullptr);
    ~ProductLabelPage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its templates are read.
    void setStoreId(int64_t storeId);

    TableMakerFrame *frame() const { return frame_; }
    table_maker::TableMaker<Json> &state() const { return *state_; }
    void setDesigner(Designer designer);

    // Reads the store's templates; page 1.
    QCoro::Task<void> load();
    // The designer for a new template (no row) or a stored one; what it gives is stored
    // as it is, and the list reloads when the store took it.
    QCoro::Task<void> edit(std::optional<Json> row);
    // Asked first; the list reloads whatever the delete gave.
    QCoro::Task<void> deleteRow(Json row);

private:
    QWidget *actionCell(const Json &row, QWidget *parent);

    int64_t storeId_;
    std::shared_ptr<table_maker::TableMaker<Json>> state_;
    Designer designer_;
    TableMakerFrame *frame_ = nullptr;
    ListSyncWatch *syncWatch_ = nullptr;
};
