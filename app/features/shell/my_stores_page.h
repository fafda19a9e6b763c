#pragma once
// The store picker of the signed-in account: the account's stores filtered at once by the
// search text, completed from the server's pages 350 ms after the last edit, and opened
// with a click (or Enter on the list). Opening selects the store for the session,
// refreshes the cashier shift and syncs the store when its data is stale.
#include "features/session/seller_store.h"

#include <QCoroTask>
#include <QModelIndex>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class BusySpinner;
class ProgressLine;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QAction;
class QKeyEvent;
class QShowEvent;

class MyStoresPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "myStores";
    static constexpr int kSearchDebounceMs = 350;
    // Item data role of a tile's store id in the list's model.
    static constexpr int kStoreIdRole = Qt::UserRole + 1;

    explicit MyStoresPage(QWidget *parent = nullptr);
    ~MyStoresPage() override;

    // What the page holds, for the shell and tests.
    bool busy() const { return busy_; }
    const std::vector<SellerStore> &shownStores() const { return shown_; }
    int64_t shownTotal() const { return shownTotal_; }
    const std::optional<std::string> &errorText() const { return errorText_; }

    // Loads and merges (the Refresh button and the search timer run it).
    QCoro::Task<void> load();
    // Opens one store: selects it, refreshes the cashier shift, syncs when stale.
    QCoro::Task<void> open(const SellerStore &store);

signals:
    // A load ended (also offline or failed) with the page's state updated.
    void loadFinished();

private:
    void onSearchChanged();
    std::vector<SellerStore> localMatches() const;
    std::string query() const;
    void rebuild();
    void startLoad();
    void openAt(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The filter takes the focus when the page first shows: a cashier types the store's
    // name first.
    void showEvent(QShowEvent *event) override;

private:
    bool focusRequested_ = false;

    QLineEdit *search_ = nullptr;
    QAction *clearAction_ = nullptr;
    QLabel *count_ = nullptr;
    QToolButton *refresh_ = nullptr;
    ProgressLine *progress_ = nullptr;
    QStackedWidget *body_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *message_ = nullptr;
    QListView *list_ = nullptr;
    QStandardItemModel *model_ = nullptr;

    QTimer searchTimer_;
    bool busy_ = false;
    std::optional<std::string> errorText_;
    std::vector<SellerStore> shown_;
    int64_t shownTotal_ = 0;
};
