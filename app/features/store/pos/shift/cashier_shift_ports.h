#pragma once
// What the cashier shift needs from the rest of the application, as small interfaces:
// the signed-in session, the selected store, the dialogs and messages it shows, and the
// end-of-shift report. The controller is handed implementations; tests script them.
#include "core/utils/json.h"
#include "features/store/pos/shift/cashier_shift_view_model.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class ApiClient;
class QWidget;

// The signed-in session: whether someone is signed in, and the client that carries
// the bearer token.
class CashierShiftSignIn {
public:
    virtual ~CashierShiftSignIn() = default;
    virtual bool isLoggedIn() const = 0;
    virtual ApiClient &api() = 0;
};

// The store the user works in; none when no store is selected.
class CashierShiftStoreSelection {
public:
    virtual ~CashierShiftStoreSelection() = default;
    virtual std::optional<int64_t> selectedStoreId() const = 0;
};

// Any session object with `bool isLoggedIn() const` and `ApiClient &api()` (the auth
// controller), seen through the port. The object must outlive the adapter.
template <typename Session> class SignInOf final : public CashierShiftSignIn {
public:
    explicit SignInOf(Session &session) : session_(session) {}
    bool isLoggedIn() const override { return session_.isLoggedIn(); }
    ApiClient &api() override { return session_.api(); }

private:
    Session &session_;
};

// Any object whose `selectedStoreId()` gives an optional store id (the store session).
template <typename Selection> class StoreSelectionOf final : public CashierShiftStoreSelection {
public:
    explicit StoreSelectionOf(const Selection &selection) : selection_(selection) {}
    std::optional<int64_t> selectedStoreId() const override { return selection_.selectedStoreId(); }

private:
    const Selection &selection_;
};

template <typename Session> std::shared_ptr<CashierShiftSignIn> signInOf(Session &session) {
    return std::make_shared<SignInOf<Session>>(session);
}
template <typename Selection> std::shared_ptr<CashierShiftStoreSelection> storeSelectionOf(const Selection &s) {
    return std::make_shared<StoreSelectionOf<Selection>>(s);
}

// A client counts as signed in while it holds a non-empty token.
class ClientSignIn final : public CashierShiftSignIn {
public:
    explicit ClientSignIn(ApiClient &client) : client_(client) {}
    bool isLoggedIn() const override;
    ApiClient &api() override { return client_; }

private:
    ApiClient &client_;
};

// The store that the store session last published (core/utils/selected_store).
class PublishedStoreSelection final : public CashierShiftStoreSelection {
public:
    std::optional<int64_t> selectedStoreId() const override;
};

// One floating message: text, the bar's colour (none: the app's default) and how long
// it stays.
struct CashierShiftMessage {
    QString text;
    std::optional<QColor> colour;
    std::chrono::milliseconds duration{4000};
};

// What the cashier typed into the close dialog.
struct CloseShiftAnswer {
    QString countedText;
    QString notes;
};

// The dialogs and messages of the shift. Each ask resumes when the cashier answered
// (or the dialog went away); none / false is a cancel.
class CashierShiftPrompts {
public:
    virtual ~CashierShiftPrompts() = default;
    // The opening cash as typed, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askOpeningCash(QWidget *screen) = 0;
    // Counted cash and notes as typed, or none when cancelled.
    virtual QCoro::Task<std::optional<CloseShiftAnswer>> askCloseShift(QWidget *screen,
                                                                      CashierShiftCloseModel model) = 0;
    // True for "Print".
    virtual QCoro::Task<bool> askPrintZReport(QWidget *screen) = 0;
    virtual void showMessage(QWidget *screen, CashierShiftMessage message) = 0;
};

// The end-of-shift report: completes when the cashier is done with it.
class ZReportPrinter {
public:
    virtual ~ZReportPrinter() = default;
    virtual QCoro::Task<void> printZReport(QWidget *screen, QString storeLabel, Json summary) = 0;
};
