#pragma once
// Scripted stand-ins for what the cashier-shift controller asks of the app: the
// sign-in, the selected store, the dialogs' answers and the Z-report.
#include "features/store/pos/shift/cashier_shift_controller.h"

#include <QCoroTimer>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace shift_testing {

struct FakeSignIn : CashierShiftSignIn {
    explicit FakeSignIn(ApiClient &c) : client(c) {}
    bool isLoggedIn() const override { return loggedIn; }
    ApiClient &api() override { return client; }
    ApiClient &client;
    bool loggedIn = true;
};

struct FakeStore : CashierShiftStoreSelection {
    explicit FakeStore(std::optional<int64_t> id) : id(id) {}
    std::optional<int64_t> selectedStoreId() const override { return id; }
    std::optional<int64_t> id;
};

// Answers given in order; an ask with no answer queued is a cancel. Every ask resumes
// on a later turn of the event loop, as a real dialog does.
struct ScriptedPrompts : CashierShiftPrompts {
    std::deque<std::optional<QString>> openingCash;
    std::deque<std::optional<CloseShiftAnswer>> closeAnswers;
    std::deque<bool> printAnswers;

    int openAsked = 0;
    int closeAsked = 0;
    int printAsked = 0;
    std::vector<CashierShiftCloseModel> closeModels;
    std::vector<CashierShiftMessage> messages;
    // Runs while a dialog is "open" (e.g. to close the caller's screen meanwhile).
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<QString>> askOpeningCash(QWidget *) override {
        ++openAsked;
        co_await turn();
        std::optional<QString> out;
        if (!openingCash.empty()) {
            out = openingCash.front();
            openingCash.pop_front();
        }
        co_return out;
    }
    QCoro::Task<std::optional<CloseShiftAnswer>> askCloseShift(QWidget *, CashierShiftCloseModel model) override {
        ++closeAsked;
        closeModels.push_back(model);
        co_await turn();
        std::optional<CloseShiftAnswer> out;
        if (!closeAnswers.empty()) {
            out = closeAnswers.front();
            closeAnswers.pop_front();
        }
        co_return out;
    }
    QCoro::Task<bool> askPrintZReport(QWidget *) override {
        ++printAsked;
        co_await turn();
        bool out = false;
        if (!printAnswers.empty()) {
            out = printAnswers.front();
            printAnswers.pop_front();
        }
        co_return out;
    }
    void showMessage(QWidget *, CashierShiftMessage message) override { messages.push_back(std::move(message)); }

private:
    QCoro::Task<void> turn() {
        if (whileOpen) whileOpen();
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

struct RecordingZReport : ZReportPrinter {
    struct Call {
        QString storeLabel;
        Json summary;
    };
    std::vector<Call> calls;
    QCoro::Task<void> printZReport(QWidget *, QString storeLabel, Json summary) override {
        calls.push_back({std::move(storeLabel), std::move(summary)});
        co_return;
    }
};

} // namespace shift_testing
