#pragma once
// The frame the sale screen's lists share over the table maker core: the title bar, the
// toolbar (search, operator, page size), the sortable heads over the rows, "No matching
// records found" when nothing is left, and the footer with its pages and Close. Each
// list keeps its columns, its cells, its actions and any control of its own.
#include "core/utils/json.h"
#include "features/store/pos/held/pos_table_maker.h"

#include <QCoroTask>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pos_held_table {
class TableMakerToolbar;
class TableMakerTable;
class TableMakerFooter;
class HeldSortHead;
} // namespace pos_held_table

class PosListModal : public QDialog {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<void>(Json row)>;

    ~PosListModal() override;

    const pos_held_table::TableMakerState &state() const { return state_; }
    // The rows after search, filters and sort (source indices).
    const std::vector<int> &filteredRows() const { return filtered_; }
    pos_held_table::TableMakerToolbar *toolbar() const { return toolbar_; }
    pos_held_table::TableMakerTable *table() const { return table_; }
    pos_held_table::TableMakerFooter *footer() const { return footer_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *emptyLabel() const { return empty_; }
    bool showsTable() const;
    bool isClosed() const { return closed_; }

    void done(int result) override;

    // Opens `dialog` modally over its parent window at the list size; a click outside does
    // not close it, Esc does. Ends when it has closed.
    static QCoro::Task<void> showOver(QPointer<PosListModal> dialog);

protected:
    PosListModal(pos_held_table::TableMakerState state, QWidget *parent);

    // Lays out the frame: the title bar with `icon`, its parts named `namePrefix` + "TitleBar"
    // and so on, the toolbar (`extendToolbar` adds the list's own groups to it), the heads of
    // the state's columns, and the empty text named `emptyName`.
    void buildFrame(const QIcon &icon, const QString &namePrefix, const QString &emptyName,
                    const std::function<void()> &extendToolbar = {});
    // Shows the state over `filtered_`: the title, the toolbar, the heads, the footer, and
    // the table or the empty text.
    void syncFrame(const QString &titlePrefix);
    // Reading order: the close button of the title bar, the toolbar, the sortable heads,
    // each row's buttons, then the footer.
    void relinkTabs();
    // Lists the state's rows again after any change of it.
    virtual void rebuild() = 0;

    // Closes the list, then runs `handler` on `row`: nothing of the dialog is used after.
    void closeThenRun(Handler handler, Json row);
    // Runs `handler` on `row` with the list open, then closes it if it still is.
    void runThenClose(Handler handler, Json row);

    pos_held_table::TableMakerState state_;
    std::vector<int> filtered_;
    bool closed_ = false;

    QLabel *title_ = nullptr;
    QPushButton *closeX_ = nullptr;
    pos_held_table::TableMakerToolbar *toolbar_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    pos_held_table::TableMakerTable *table_ = nullptr;
    QLabel *empty_ = nullptr;
    pos_held_table::TableMakerFooter *footer_ = nullptr;
    std::vector<pos_held_table::HeldSortHead *> heads_;
};
