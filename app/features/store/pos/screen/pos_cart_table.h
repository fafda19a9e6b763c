#pragma once
// The bill as a table: one row per cart line with its editors (unit price, quantity with
// minus and plus, unit, discount percent and amount, tax slab) and a remove button.
// Rows are widgets by position. On the controller's changed() only the rows whose line
// shows differently are refreshed, in place: a new line adds one row, filled before it
// is shown, an edit refreshes its row, a removal hides the last row and refreshes the rows
// behind it (their lines moved up); a notice that leaves the bill alone refreshes none.
// The row for the next line is made ahead, hidden, while the bill rests (or is the row of
// the line just removed), so a scan only fills and shows it.
// A field the cashier is typing in is never rewritten, the others follow the line. Up
// and Down in an editor move to the same editor of the neighbouring row (Up on the first
// line to the field above the table); Left and Right to the neighbouring control. In the
// Tab order the rows follow the controls above the table, line after line.
#include "features/store/pos/bill/pos_line_rules.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class PosSaleController;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;
template <typename T> class PosDropdownButton;

class PosCartTable : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMinContentWidth = 980;
    static constexpr int kSerialWidth = 46;
    // Shares of the other five columns.
    static constexpr double kColumnRatios[5] = {2.8, 3.8, 1.8, 2.2, 1.8};
    // Value of the "0% Tax" entry of the tax-slab dropdown (no slab).
    static constexpr qint64 kNoTaxSlab = -1;

    explicit PosCartTable(PosSaleController *controller, QWidget *parent = nullptr);
    ~PosCartTable() override;

    // Editors of a row: "price", "qty", "discPct" or "discAmt"; null outside the cart.
    QLineEdit *cellEditor(int row, const QString &column) const;
    QToolButton *removeButton(int row) const;
    QToolButton *minusButton(int row) const;
    QToolButton *plusButton(int row) const;
    PosDropdownButton<QString> *unitDropdown(int row) const;  // shown only with two units
    QLabel *unitBadge(int row) const;
    PosDropdownButton<qint64> *taxDropdown(int row) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QWidget *placeholder() const { return placeholder_; }
    QScrollArea *scrollArea() const { return scroll_; }
    QStringList headerLabels() const;
    // The first and last controls of the table in the Tab chain (for the page's order).
    QWidget *firstFocusable() const;
    QWidget *lastFocusable() const;
    // The controls just above the table: Tab from `tabBefore` goes on to the first line,
    // and Up in a first-line editor goes back to `fieldAbove`.
    void setControlsAbove(QWidget *tabBefore, QWidget *fieldAbove);
    // Puts the focus into the first line's quantity; false without lines.
    bool focusFirstLine();
    // Rows refreshed so far (the cost of keeping the table current).
    int rowRefreshes() const { return rowRefreshes_; }
    // As tall as its rows: the page's scrolling column scrolls the bill, the table only
    // sideways when it is narrower than its columns.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    struct Row;

signals:
    // A line was added to the bill: its row, for the page to scroll it into view.
    void rowAdded(QWidget *row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onBillChanged();
    void refresh();
    void scheduleRefresh();
    Row *makeRow(int index, const std::vector<pos_page::TaxSlabOption> &taxOptions);
    void nameParts(Row &row, bool holdsLine);
    void keepAsSpare(std::unique_ptr<Row> row);
    std::unique_ptr<Row> buildRow(int index);
    void scheduleSpare();
    void dropSpare();
    QVBoxLayout *blockFor(int index);
    void refreshRow(Row &row, const std::vector<pos_page::TaxSlabOption> &taxOptions);
    void chainTabOrder(Row &row);
    bool moveVertical(int row, const QString &column, int step);

    QPointer<PosSaleController> controller_;
    QPointer<QWidget> tabBefore_, fieldAbove_;
    QScrollArea *scroll_;
    QWidget *content_;
    QVBoxLayout *rowsLayout_;
    QWidget *placeholder_;
    std::vector<QLabel *> headers_;
    std::vector<std::unique_ptr<Row>> rows_;
    static constexpr int kRowsPerBlock = 32;
    std::vector<QVBoxLayout *> blocks_;  // the layouts of the blocks of rows, in order
    std::unique_ptr<Row> spare_;  // made ahead for the next line, hidden
    QTimer *spareTimer_ = nullptr;
    static constexpr int kSpareDelayMs = 40;
    bool refreshQueued_ = false;
    bool staleWhileHidden_ = false;
    int shownCatalogRevision_ = -1;
    int rowRefreshes_ = 0;
};
