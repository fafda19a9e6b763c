#pragma once
// The home page of a selected store: which store is open and whether the computer is
// online, the local product, category and brand counts with the changes waiting to be
// sent, and twelve quick actions driven from the keyboard (arrows move the highlight,
// Enter runs it). It makes no server call of its own.
#include "data/local/local_product.h"
#include "features/session/store_session_controller.h"

#include <QCoroTask>
#include <QIcon>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class AuthController;
class ConnectivityService;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class SyncController;

namespace store_dashboard {
// The tile grid: one focus target whose tiles never take the focus.
class ActionGrid;
class ActionTile;
} // namespace store_dashboard

class StoreDashboardPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "home";
    static constexpr int kSnackMs = 1000;
    static constexpr int kGridGap = 16;
    static constexpr double kTileAspect = 2.2;  // width over height
    static constexpr int kScrollMs = 180;

    struct Action {
        QString title;
        QString subtitle;
        QString icon;
        QColor color;
        std::function<void()> onTap;
        bool opensWebsite = false;
    };

    explicit StoreDashboardPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreDashboardPage() override;

    int64_t storeId() const { return storeId_; }
    // New arguments: another store takes its own remembered tile and reads its counts.
    void setStoreId(int64_t storeId);

    int focusIndex() const { return focusIndex_; }
    bool loading() const { return loading_; }
    const std::optional<CatalogCounts> &counts() const { return counts_; }
    bool claimsFocus() const { return claimFocus_; }
    QWidget *gridFocus() const;
    int columns() const;

    // 3 columns above 900 logical pixels of grid width, else 2.
    static int columnsFor(int gridWidth);
    // The tile a move of (dx, dy) reaches from `focusIndex` in a grid of `columns` and
    // `count` tiles; none when the move leaves the grid (no wrap-around).
    static std::optional<int> moveFocus(int focusIndex, int columns, int count, int dx, int dy);
    // The tile last highlighted on a store's dashboard during this run.
    static std::optional<int> rememberedFocus(int64_t storeId);
    // "..." while the first read runs, else the number ("0" without counts).
    static QString countText(const std::optional<CatalogCounts> &counts, bool loading, int64_t CatalogCounts::*field);

    void openOnlineDashboard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class store_dashboard::ActionGrid;

    std::vector<Action> actions();
    void bindControllers();
    void rebuild();
    QCoro::Task<void> loadCounts();
    bool onKey(QKeyEvent *event);
    void moveBy(int dx, int dy);
    void setFocusIndex(int index);
    void tapTile(int index);
    void scrollFocusedIntoView();
    void ensureCardKeys(int count);
    void ensureGridKeyboardFocus();
    void claimStep();
    void onGridFocusOut();
    bool mayClaimFocus() const;
    QString storeTitle() const;

    int64_t storeId_;
    std::optional<CatalogCounts> counts_;
    bool loading_ = true;
    int focusIndex_ = 0;
    bool claimFocus_ = true;
    uint64_t countsRead_ = 0;

    QPointer<AuthController> auth_;
    QPointer<StoreSessionController> session_;
    QPointer<SyncController> sync_;
    bool syncRunning_ = false;
    QPointer<ConnectivityService> connectivity_;

    QScrollArea *scroll_ = nullptr;
    QVariantAnimation scrollAnimation_;
    QLabel *storeName_ = nullptr;
    QLabel *storeLine_ = nullptr;
    QPushButton *dashboardButton_ = nullptr;
    struct Counter {
        QFrame *card = nullptr;
        QLabel *icon = nullptr;
        QLabel *value = nullptr;
    };
    std::vector<Counter> counters_;
    QLabel *refused_ = nullptr;  // on the pending tile
    QLabel *waiting_ = nullptr;  // on the pending tile: "<n> waiting: <server text>"
    store_dashboard::ActionGrid *grid_ = nullptr;
    std::vector<store_dashboard::ActionTile *> cardKeys_;
};
