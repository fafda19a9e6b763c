#pragma once
// The app-wide controller of the selected store's cashier shift: the server's open shift
// and its running sums, the cash noted at this counter, and the dialogs that open and
// close a shift. The server keeps the shift; this keeps only the last shift a refresh
// found open per store, so billing goes on after a restart without a network.
#include "core/utils/json.h"
#include "features/store/pos/shift/cashier_shift_ports.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;
struct ApiResponse;

class CashierShiftController : public QObject {
    Q_OBJECT
public:
    // How long a sale waits for a refresh before it offers the open dialog.
    static constexpr std::chrono::milliseconds kEnsureRefreshLimit{1500};

    // Missing prompts or Z-report printer get the application's own (the Qt dialogs).
    CashierShiftController(std::shared_ptr<CashierShiftSignIn> auth, std::shared_ptr<CashierShiftStoreSelection> session,
                           std::shared_ptr<CashierShiftPrompts> prompts = nullptr,
                           std::shared_ptr<ZReportPrinter> zReport = nullptr, QObject *parent = nullptr);
    ~CashierShiftController() override;

    // Sets both references to the current objects; nothing else changes.
    void bind(std::shared_ptr<CashierShiftSignIn> auth, std::shared_ptr<CashierShiftStoreSelection> session);

    bool hasOpenShift() const;
    std::optional<int64_t> shiftId() const;
    double openingCash() const;
    double cashSalesSoFar() const;
    double expectedCashSoFar() const;
    QString statusChipLabel() const;

    const std::optional<Json> &shift() const { return shift_; }
    const std::optional<Json> &summary() const { return summary_; }
    int openFloorHolds() const { return openFloorHolds_; }
    double localCashSales() const { return localCashSales_; }

    // Asks the server for the current shift; never throws.
    QCoro::Task<void> refresh();
    // True when a shift is open, after at most the refresh limit and, failing that, the
    // open dialog. `screen` is the caller's widget; gone, nothing more is shown.
    QCoro::Task<bool> ensureOpenShift(QWidget *screen);
    // A failure without a reply reaches the caller.
    QCoro::Task<bool> promptOpenShift(QWidget *screen);
    // Sends the store's queued sales first, so the server's sums count them; the dialog
    // names the shift's sales still unsent. `storeLabel` is printed on the Z-report. A
    // failure without a reply reaches the caller.
    QCoro::Task<void> promptCloseShift(QWidget *screen, QString storeLabel);
    void noteLocalCashSale(double amount);

    void setEnsureRefreshLimit(std::chrono::milliseconds limit) { ensureRefreshLimit_ = limit; }

    // Preference key of the last shift a refresh found open in the store.
    static std::string rememberedShiftKey(int64_t storeId);

signals:
    void changed();

private:
    std::optional<int64_t> currentStoreId() const;
    bool signedIn() const;
    void clearAll();
    // Takes the store's remembered shift when the fields hold no state of that store.
    void adoptRememberedShift(int64_t storeId);
    void applyReply(int64_t storeId, const ApiResponse &reply);
    void rememberShift(int64_t storeId);
    void showFailure(QWidget *screen, const std::string &message, const QString &fallback);
    // Pushes the store's outbox; never fails.
    static QCoro::Task<void> sendQueuedSales(std::shared_ptr<CashierShiftSignIn> auth, int64_t storeId);
    // Sales of the shift still pending in the store's outbox; 0 when that cannot be read.
    static QCoro::Task<int> unsentSalesOf(int64_t storeId, int64_t shiftId);

    std::shared_ptr<CashierShiftSignIn> auth_;
    std::shared_ptr<CashierShiftStoreSelection> session_;
    std::shared_ptr<CashierShiftPrompts> prompts_;
    std::shared_ptr<ZReportPrinter> zReport_;

    std::optional<Json> shift_;
    std::optional<Json> summary_;
    int openFloorHolds_ = 0;
    double localCashSales_ = 0;
    // The store whose shift the fields hold; none before the first refresh of a store.
    std::optional<int64_t> fieldsStoreId_;
    std::chrono::milliseconds ensureRefreshLimit_ = kEnsureRefreshLimit;
};
