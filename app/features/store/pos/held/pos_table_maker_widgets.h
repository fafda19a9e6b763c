#pragma once
// The widgets of the point of sale's list tables, shared by the held orders and the
// estimates lists: the toolbar (page size, search column, operator, search text), the
// sortable header cell, the table that stretches to the dialog or scrolls sideways, and
// the footer with its page buttons.
#include "features/store/pos/held/pos_table_maker.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
template <typename T> class PosDropdownButton;

namespace pos_held_table {

namespace colors {
QColor searchGreen();
QColor headGrey();
QColor sortIdle();
QColor sortDescending();
QColor sortAscending();
QColor starAmber();
QColor rowShade();
QColor toolbarBand();
} // namespace colors

// The operator symbols: star, two bars, prohibition sign, right and left chevrons.
QIcon operatorIcon(const QString &operatorKey, int size = 16);
QIcon funnelIcon(int size = 16);
QIcon checkIcon(int size = 16);
QIcon searchIcon(int size = 16);
QIcon pauseIcon(int size = 22);
QIcon deleteIcon(int size = 18);

// A cell of the list tables: a box whose contents run down (or across) it.
QWidget *cellBox(QWidget *parent, QBoxLayout **layout, bool vertical = true);
// A cell's one line of text, in the weight and (when valid) colour given, cut with an
// ellipsis where its column ends (the whole text then in its tooltip); it takes no selection.
QLabel *cellLabel(const QString &text, QWidget *parent, int weight = 400, QColor color = {});
// A list dialog over the window it covers: 94 % of its width by 88 % of its height.
QSize listDialogSize(const QWidget *window);

// The title bar of a list dialog: the symbol, the title and the close button ("×") at
// the right edge, named prefix + "TitleBar", "Title" and "CloseX".
struct ListTitleBar {
    QWidget *bar = nullptr;
    QLabel *title = nullptr;
    QPushButton *closeX = nullptr;
};
ListTitleBar buildListTitleBar(const QIcon &icon, const QString &namePrefix, QWidget *parent);

class TableMakerToolbar : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int size)> pageSize;
        std::function<void(QString key)> searchColumn;
        std::function<void(QString key)> chooseOperator;
        std::function<void(QString text)> searchText;
    };
    TableMakerToolbar(const TableMakerState &state, Actions actions, QWidget *parent = nullptr);

    // Shows the state: the size, the caption, the operator's symbol and the menus' checks.
    void sync(const TableMakerState &state);
    // Page size, the groups added, search column, operator, search field: the reading order.
    std::vector<QWidget *> tabChain() const;
    // A group of the dialog's own between the page size and the search group; `focus` is
    // its control in the tab chain.
    void addGroup(QWidget *group, QWidget *focus);

    PosDropdownButton<int> *pageSizeBox() const { return pageSize_; }
    QPushButton *searchColumnButton() const { return searchColumnButton_; }
    QPushButton *operatorButton() const { return operatorButton_; }
    QLineEdit *searchField() const { return field_; }
    QLabel *caption() const { return caption_; }
    QMenu *searchColumnMenu() const { return searchColumnMenu_; }
    QMenu *operatorMenu() const { return operatorMenu_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillMenus(const TableMakerState &state);

    Actions actions_;
    PosDropdownButton<int> *pageSize_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    std::vector<QWidget *> groupFocus_;
    QLabel *caption_ = nullptr;
    QPushButton *searchColumnButton_ = nullptr;
    QPushButton *operatorButton_ = nullptr;
    QLineEdit *field_ = nullptr;
    QMenu *searchColumnMenu_ = nullptr;
    QMenu *operatorMenu_ = nullptr;
};

TableMakerToolbar *buildTableMakerToolbar(const TableMakerState &state, TableMakerToolbar::Actions actions,
                                          QWidget *parent);

// One header cell: the label broken after its first word, green for the search column;
// an orderable column adds the up-down sort symbol (grey, red descending, blue ascending)
// and sorts on a tap, Enter or Space.
class HeldSortHead : public QAbstractButton {
    Q_OBJECT
public:
    HeldSortHead(TableMakerColumn column, QWidget *parent = nullptr);

    // The label on two lines: "Customer / Phone" as "Customer" and "/ Phone".
    static QString brokenLabel(const QString &label);

    void setState(bool searchColumn, std::optional<QString> sortDirection);
    const TableMakerColumn &column() const { return column_; }
    QColor labelColor() const;
    // None for a column that does not sort.
    std::optional<QColor> sortSymbolColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TableMakerColumn column_;
    bool searchColumn_ = false;
    std::optional<QString> sortDirection_;
};

// One row of cells that the table widens with its columns; alternate rows are shaded.
class TableMakerRowView : public QWidget {
    Q_OBJECT
public:
    explicit TableMakerRowView(bool shaded, QWidget *parent = nullptr);
    // The cells in column order; each gets its column's width, 8 of it left free.
    void addCell(QWidget *cell);
    void applyWidths(const std::vector<int> &widths);
    const std::vector<QWidget *> &cells() const { return cells_; }
    bool shaded() const { return shaded_; }

private:
    QHBoxLayout *row_ = nullptr;
    std::vector<QWidget *> cells_;
    bool shaded_ = false;
};

// The header and the vertically scrolling rows, as wide as the columns times the scale
// when the table fits the width offered, else the columns' own width in a sideways
// scroll area whose bar is always shown.
class TableMakerTable : public QScrollArea {
    Q_OBJECT
public:
    TableMakerTable(std::vector<double> columnWidths, QWidget *parent = nullptr);

    void setHeads(std::vector<QWidget *> heads);
    void setRows(std::vector<TableMakerRowView *> rows);
    const std::vector<TableMakerRowView *> &rows() const { return rows_; }
    const std::vector<QWidget *> &heads() const { return heads_; }

    double minWidth() const;
    TableWidth currentWidth() const { return width_; }
    std::vector<int> columnWidths() const;
    QScrollArea *body() const { return body_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    std::vector<double> widths_;
    TableWidth width_;
    QWidget *content_ = nullptr;
    QWidget *headRow_ = nullptr;
    QHBoxLayout *headLayout_ = nullptr;
    QScrollArea *body_ = nullptr;
    QWidget *bodyContent_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    std::vector<QWidget *> heads_;
    std::vector<TableMakerRowView *> rows_;
};

class TableMakerFooter : public QFrame {
    Q_OBJECT
public:
    TableMakerFooter(std::function<void()> back, std::function<void()> on, std::function<void()> close,
                     QWidget *parent = nullptr);
    void sync(const Footer &footer);
    std::vector<QWidget *> tabChain() const;

    QLabel *showing() const { return showing_; }
    QLabel *pageLabel() const { return page_; }
    QPushButton *backButton() const { return back_; }
    QPushButton *onButton() const { return on_; }
    QPushButton *closeButton() const { return close_; }

private:
    QLabel *showing_ = nullptr;
    QLabel *page_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *on_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace pos_held_table
