#pragma once
// The restaurant floor: an opaque panel stacked over the whole sale screen while it is
// open. It shows the store's tables as a grid of cards, one table at a time in detail
// with a tile per seat, and lets the cashier open or resume a seat's bill, open one bill
// for a whole table, move, merge or clear a bill, and add, edit or remove tables. Every
// refresh pulls the server's floor into the local mirror and reads it back; it keeps no
// data of its own. Bill actions are the sale screen's, handed in; table management calls
// the server and refreshes. Everything can be done with the keyboard.
//
// When the pull fails (no network), the local floor still shows, under a red banner with
// the failure: tables and held bills are local, and a seat's bill must stay reachable.
#include "data/api/desktop_store_api.h"
#include "features/store/pos/floor/pos_floor_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class BusySpinner;
class FloorSeatChip;
class FloorTableCard;
class QDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TileFlowLayout;

class PosFloorDialog : public QWidget {
    Q_OBJECT
public:
    // Raised from the moment an overlay starts until it is destroyed: the shell's back
    // keys do nothing then, the overlay's own take them.
    static bool isOpen;

    using SeatAction = std::function<QCoro::Task<void>(FloorSeatTile seat)>;
    using SeatMove = std::function<QCoro::Task<bool>(FloorSeatTile from, FloorSeatTile to)>;
    using TableAction = std::function<QCoro::Task<void>(FloorTableGroup table)>;
    using ShowDialog = std::function<QCoro::Task<std::optional<int>>(QDialog *dialog)>;
    using PullFloor = std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)>;

    struct Inputs {
        int64_t storeId = 0;
        std::optional<DesktopStoreApi> api;
        // Hides the overlay; asked once.
        std::function<void()> onClose;
        // The sale screen's bill actions; one that is missing is not offered. Transfer and
        // merge give true when the floor changed.
        SeatAction onOpenSeat, onResumeSeat, onClearSeat;
        SeatMove onTransferSeat, onMergeSeat;
        TableAction onTableBill;
        // The table whose whole-table bill is open on the sale screen now (not held yet).
        std::optional<int64_t> activeTableBillTableId;
        // Unset: the application navigator shows the dialogs, PosFloorSync pulls.
        ShowDialog showDialog;
        PullFloor pullFloor;
    };

    explicit PosFloorDialog(Inputs inputs, QWidget *parent = nullptr);
    ~PosFloorDialog() override;

    // ---- state ----
    const std::vector<FloorTableGroup> &tables() const { return tables_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    // The pull's failure while the local floor shows.
    const std::optional<QString> &offlineNotice() const { return offline_; }
    const std::optional<FloorTableGroup> &selected() const { return selected_; }
    int tableFocus() const { return tableFocus_; }
    int seatFocus() const { return seatFocus_; }
    bool closing() const { return closing_; }
    void setActiveTableBillTableId(std::optional<int64_t> tableId) { inputs_.activeTableBillTableId = tableId; }

    // ---- what the screen offers ----
    // Pulls and reads the floor back; never throws.
    QCoro::Task<void> refresh();
    void selectTable(int index);
    // From the detail back to the grid; on the grid, closes.
    void stepBack();
    void closeFloor();
    // A key of the overlay's handler: true when it was taken.
    bool handleKey(const QKeyEvent *event, const QWidget *receiver);
    // An occupied seat is resumed, a free one opened; then the overlay closes.
    QCoro::Task<void> onSeatTap(FloorSeatTile seat);
    QCoro::Task<void> openTableBillAndClose(FloorTableGroup table);
    QCoro::Task<void> onSeatActions(FloorSeatTile seat);
    QCoro::Task<std::optional<FloorSeatTile>> pickSeat(QString title, std::vector<FloorSeatTile> candidates);

    // ---- table management ----
    QCoro::Task<void> tableManageMenu(FloorTableGroup table);
    QCoro::Task<void> addTable();
    QCoro::Task<void> editTable(FloorTableGroup table);
    QCoro::Task<bool> adjustSeatsClientSide(FloorTableGroup table, int wanted);
    QCoro::Task<void> deleteTable(FloorTableGroup table);

    // ---- widgets ----
    QLabel *titleLabel() const { return title_; }
    QToolButton *backButton() const { return back_; }
    QPushButton *addTableButton() const { return addTable_; }
    QToolButton *refreshButton() const { return refresh_; }
    QToolButton *closeButton() const { return close_; }
    QWidget *offlineBanner() const { return banner_; }
    QLabel *errorLabel() const { return errorText_; }
    QPushButton *emptyAddTableButton() const { return emptyAdd_; }
    QWidget *currentBody() const;
    QWidget *gridPage() const;
    QWidget *detailPage() const { return detailPage_; }
    const std::vector<FloorTableCard *> &cards() const { return cards_; }
    const std::vector<FloorSeatChip *> &seatChips() const { return chips_; }
    QToolButton *detailManageButton() const { return detailManage_; }
    QPushButton *detailTableBillButton() const { return detailTableBill_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void buildBody();
    void rebuild();
    void rebuildGrid();
    void rebuildDetail();
    void applyFocus();
    void clampFocus();
    void moveTableFocus(pos_floor_model::FloorKey key);
    void moveSeatFocus(pos_floor_model::FloorKey key);
    void activateFocused();
    void backToGrid();
    bool popupOnTop(const QWidget *receiver) const;
    void snack(const QString &text, std::optional<QColor> colour = std::nullopt) const;
    QCoro::Task<std::optional<int>> ask(QDialog *dialog);
    void run(QCoro::Task<void> task);

    Inputs inputs_;
    std::vector<FloorTableGroup> tables_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> offline_;
    std::optional<FloorTableGroup> selected_;
    bool closing_ = false;
    int tableFocus_ = 0;
    int seatFocus_ = 0;
    int refreshRun_ = 0;
    bool gridDirty_ = true;
    bool detailDirty_ = true;

    QWidget *header_ = nullptr;
    QLabel *leadIcon_ = nullptr;
    QToolButton *back_ = nullptr;
    QLabel *title_ = nullptr;
    QPushButton *addTable_ = nullptr;
    QToolButton *refresh_ = nullptr;
    QToolButton *close_ = nullptr;
    QWidget *banner_ = nullptr;
    QLabel *bannerText_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *loadingPage_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QWidget *errorPage_ = nullptr;
    QLabel *errorText_ = nullptr;
    QWidget *emptyPage_ = nullptr;
    QPushButton *emptyAdd_ = nullptr;
    QScrollArea *gridScroll_ = nullptr;
    TileFlowLayout *gridLayout_ = nullptr;
    std::vector<FloorTableCard *> cards_;
    QWidget *detailPage_ = nullptr;
    QLabel *zoneChip_ = nullptr;
    QLabel *tableBillChip_ = nullptr;
    QLabel *busyText_ = nullptr;
    QToolButton *detailManage_ = nullptr;
    QPushButton *detailTableBill_ = nullptr;
    QScrollArea *seatScroll_ = nullptr;
    TileFlowLayout *seatLayout_ = nullptr;
    std::vector<FloorSeatChip *> chips_;
};
