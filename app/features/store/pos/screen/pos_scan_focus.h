#pragma once
// The scan-focus attempts: after an addition, a layout change or a dialog the item field
// may not exist yet or another control takes the focus back after a click, so a request
// retries for about a second and answers every focus change in that time. A newer
// request (the controller's counter) silently ends the older ones. Nothing is tried while
// a modal dialog is open or the window is not active.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class PosSaleController;

struct PosScanFocusTimings {
    struct Step {
        int afterMs;
        int budget;
    };
    int firstBudget = 12;  // the attempt after the next frame
    std::vector<Step> steps{{80, 8}, {220, 6}, {450, 4}, {900, 3}};
    Step last{1200, 2};  // ends the focus listener
    int retryMs = 40;
    int listenerBudget = 4;

    // The same sequence with every delay divided by `divisor` (at least 1 ms): tests.
    PosScanFocusTimings scaled(int divisor) const;
};

class PosScanFocus : public QObject {
    Q_OBJECT
public:
    // `target` gives the field of the layout in use (it may change); null while another
    // layout serves the requests.
    PosScanFocus(PosSaleController *controller, std::function<QWidget *()> target, QObject *parent = nullptr);

    void setTimings(PosScanFocusTimings timings) { timings_ = std::move(timings); }
    const PosScanFocusTimings &timings() const { return timings_; }
    // The generation being served; 0 before the first request.
    int generation() const { return generation_; }
    bool listening() const { return listening_; }

private:
    void onRequested(int generation);
    void attempt(int generation, int budget);
    void later(int ms, int generation, int budget);
    bool valid(int generation) const;
    bool canFocusNow(QWidget *target) const;
    void onFocusChanged(QWidget *old, QWidget *now);

    QPointer<PosSaleController> controller_;
    std::function<QWidget *()> target_;
    PosScanFocusTimings timings_;
    int generation_ = 0;
    bool listening_ = false;
    bool attempting_ = false;
    QMetaObject::Connection focusListener_;
};
