#pragma once
// The option grid of the variants step: one row per option over the step's model, twenty
// columns. Numeric and text cells are edited in place (Tab moves from cell to cell); the
// image, the three text buttons and the row's "Save" are cells that act on a click, Enter
// or Space.
#include "features/store/products/variants/product_variants_model.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>
#include <optional>

class AuthController;

namespace store_products_detail {
class ProductThumbs;
}

namespace product_variants_grid {

enum Column {
    option, image, description, highlights, specifications, price, compare, packaging, cost, weight, length, width,
    height, sku, mfg, exp, batch, stock, alert, action, columnCount
};

struct ColumnSpec {
    const char *title;
    int width;
    std::optional<product_variants::Field> field;  // the cell's text, for the editable and text columns
    const char *suffix;                            // "kg" / "cm" after the number
    const char *hint;                              // shown while the cell is empty
    const char *tooltip;                           // the three text buttons
};
const ColumnSpec &column(int c);
// The cells edited in place.
bool isEditable(int c);
// The cells that act when clicked.
bool isAction(int c);
// The sum of the column widths (the grid is never narrower than its columns).
int contentWidth();

inline constexpr int kRowHeight = 60;
inline constexpr int kThumbSize = 48;
// Rows shown before the grid scrolls within itself.
inline constexpr int kVisibleRows = 8;

// The roles the cells read beside the display text.
enum Role { KeyRole = Qt::UserRole + 1, OptionIdRole, HasTextRole, ThumbRole, ThumbIconRole, SavingRole };

} // namespace product_variants_grid

class VariantOptionsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    VariantOptionsTableModel(ProductVariantsModel *variants, QPointer<AuthController> auth, QObject *parent = nullptr);
    ~VariantOptionsTableModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The options were made anew.
    void reload();
    int64_t optionIdAt(int row) const;

private:
    void optionChanged(int64_t optionId);
    void savingChanged();

    QPointer<ProductVariantsModel> variants_;
    std::shared_ptr<store_products_detail::ProductThumbs> thumbs_;
    bool saving_ = false;
};

class VariantOptionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class VariantOptionsGrid : public QTableView {
    Q_OBJECT
public:
    explicit VariantOptionsGrid(QWidget *parent = nullptr);
    // Shows every row up to kVisibleRows, then scrolls within itself.
    void fitRows();
    QRect cellRect(int row, int column) const { return visualRect(model()->index(row, column)); }

signals:
    // An image, text-button or "Save" cell was clicked or pressed.
    void cellActivated(int row, int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    // The page around the grid scrolls the current cell into view as well.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
