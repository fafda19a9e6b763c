#pragma once
// The keyboard-first layout of the sale screen: a billing grid with one row of editable
// cells per bill line and an entry row below them, the customer block above, the totals
// row, the page's price and payment panels and a bar of actions with function keys.
//
// The view owns no sale data: the page hands it one inputs struct and calls setInputs
// again after every change; every edit goes back through a callback. The view keeps only
// its controls' state (the selected row and cell, the open customer block) and refreshes
// in place: a row's editors live across refreshes and are made anew only when another
// product comes to stand in that row; a focused editor is never rewritten.
//
// Keys go first to the focused cell, then to the form's traversal (Enter and the arrows),
// then to the view: F1 the item field, F2 quick add, F4 hold, F10 or Ctrl+S save, Delete
// the selected line while the focus is in a cell of a data row.
//
// Item entry: the blank row under the lines holds the item field, where a scanner types
// its codes as keys, with or without a closing Enter. An exact code of four or more
// characters is taken once the keys pause; the same code again within 180 ms is dropped
// with its text. Enter on a text that matches nothing has the page say "Item not found"
// (with the error beep) and leaves the text selected, so the next scan replaces it.
// The scan-focus lock keeps the keyboard in the item field for a short window after
// anything that may move it (the start, F1, a pick, an update, a scan-focus request):
// every focus change away from it is undone and it is focused again at fixed moments.
// A press on a data row releases it, so a click into a cell keeps its focus; a dialog,
// an open list or another application in front always keeps its focus.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/sale/pos_product_index.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BusySpinner;
class EnterToNextScope;
class QFrame;
class QEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
template <typename T> class PosDropdownButton;

// The one-shot timers of the item entry and the scan-focus lock: the real ones unless a
// test sets its own (PosLegacyView::setTimers).
class PosLegacyTimers {
public:
    virtual ~PosLegacyTimers() = default;
    // Runs `fn` once, `ms` from now, unless `context` is gone by then.
    virtual void start(int ms, QObject *context, std::function<void()> fn) = 0;
};

// A text of the page's that the view edits in place: read for the shown text, written on
// every keystroke.
struct PosLegacyTextBinding {
    std::function<QString()> read;
    std::function<void(const QString &)> write;
};

struct PosLegacyViewInputs {
    QString billLabel;
    PosLegacyTextBinding customerNameController;
    PosLegacyTextBinding phoneController;
    int scanFocusGeneration = 0;
    std::vector<PosLegacyLineVm> lines;  // in cart order: a row's index is its cart index
    std::vector<Json> taxes;             // catalog_taxes rows (id, rate)
    const PosProductIndex *products = nullptr;  // the page's catalog, for item entry
    double totalQty = 0;
    double totalDiscounts = 0;
    double totalTaxes = 0;
    double netPayable = 0;
    bool placing = false;
    bool customerLookupBusy = false;

    // The page's panels. The view takes them over and deletes one that is replaced.
    QPointer<QWidget> modeBar;
    QPointer<QWidget> saleDeliveryStrip;
    QPointer<QWidget> addressSection;
    QPointer<QWidget> priceDetailsCard;
    QPointer<QWidget> paymentCard;

    // An empty callback leaves its button out.
    std::function<void()> onSettings;
    std::function<void()> onHold;
    std::function<void()> onSaveEstimate;
    std::function<void()> onEstimates;
    std::function<void()> onSave;
    std::function<void()> onQuit;
    std::function<void()> onQuickAdd;
    std::function<void(const LocalProduct &)> onAddProduct;
    // Enter on a text that matches no product: the page says so (the text as typed).
    std::function<void(const QString &)> onItemNotFound;
    std::function<void(int row)> onRemoveLine;
    std::function<void(int row, const PosLegacyLinePatch &)> onPatchLine;
    std::function<void()> onCustomerEdited;
    std::function<void()> onLookupCustomer;
    std::function<void()> onAddCustomer;
};

class PosLegacyView : public QWidget {
    Q_OBJECT
public:
    // Relative widths of the ten columns, shared by the header, every row and the totals.
    static constexpr int kColumnShares[10] = {3, 16, 6, 7, 8, 5, 7, 9, 11, 9};
    static constexpr int kRowHeight = 28;
    // The row for the next line is made ahead, hidden, once the bill has rested this long.
    static constexpr int kSpareDelayMs = 40;
    // Value of the Tax cell's "0%" entry.
    static constexpr qint64 kNoTax = -1;

    // Item entry.
    static constexpr int kDuplicateScanWindowMs = 180;
    static constexpr int kShortestTypedSku = 4;
    // An exact code waits this long for the next key before it is taken: a scanner types
    // far faster, so a shorter code that begins a longer one is not taken halfway.
    static constexpr int kTypedPickIdleMs = 50;
    static constexpr int kMaxSuggestions = 12;
    static constexpr int kSuggestionListMaxHeight = 140;
    // The scan-focus schedule: focus steps counted from its second frame, then its delay,
    // and the release check after the delay.
    static constexpr int kFocusStepsMs[6] = {30, 80, 160, 280, 450, 700};
    static constexpr int kReleaseCheckAfterMs = 150;
    static constexpr int kScanFocusDelayMs = 600;        // start, F1, a pick
    static constexpr int kUpdateScanFocusDelayMs = 800;  // an update of the inputs

    // The timers of every view made from now on; null gives the real ones back.
    static void setTimers(std::shared_ptr<PosLegacyTimers> timers);

    explicit PosLegacyView(PosLegacyViewInputs inputs, QWidget *parent = nullptr);
    ~PosLegacyView() override;

    // The page's new inputs; the view refreshes in place. A new scanFocusGeneration, or
    // any update while the scan-focus lock is set, starts a scan-focus schedule.
    void setInputs(PosLegacyViewInputs inputs);
    const PosLegacyViewInputs &inputs() const { return inputs_; }
    // A scan-focus request of the page without other changes: a new generation sets the
    // lock and brings the focus to the item field.
    void setScanFocusGeneration(int generation);

    // --- Controls, for the page's focus and for tests ------------------------------------
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // A data row's editor: "qty", "price", "discPct" or "discAmt"; null outside the rows.
    QLineEdit *cellEditor(int row, const QString &column) const;
    // The wrapped cell of a row's column ("qty", "unit", "price", "discPct", "discAmt", "tax").
    QFrame *cellFrame(int row, const QString &column) const;
    PosDropdownButton<QString> *unitDropdown(int row) const;  // shown from two options up
    QLabel *unitLabel(int row) const;                         // shown otherwise
    PosDropdownButton<qint64> *taxDropdown(int row) const;
    // A text-only cell of a row: 0 S.N, 1 Item, 7 Taxable, 8 the tax amount, 9 Amount.
    QLabel *rowText(int row, int column) const;
    QWidget *rowWidget(int row) const;
    QLineEdit *itemField() const { return itemField_; }
    // The view's own keys (F1, F2, F4, F10, Ctrl+S; Delete from a data row's cell); the
    // page hands it those pressed in its window outside the view, too.
    bool handleViewKey(QKeyEvent *event) { return onViewKey(event); }
    QFrame *itemCell() const { return itemCell_; }
    QLabel *entrySerial() const { return entrySerial_; }
    // The suggestion list under the entry row, its entries (shown ones first) and state.
    QFrame *suggestionPanel() const { return suggestionPanel_; }
    QScrollArea *suggestionScroll() const { return suggestionScroll_; }
    QWidget *suggestionEntry(int index) const;
    const std::vector<LocalProduct> &itemSuggestions() const;
    bool suggestionsShown() const;
    int suggestionIndex() const;
    bool scanFocusLocked() const { return scanFocusLock_; }
    bool focusListenerAttached() const { return focusListenerAttached_; }
    // The name and the "SKU: … · ₹…" line of a suggestion entry.
    static QString suggestionMetaText(const LocalProduct &product);
    QStringList headerTexts() const;
    QLabel *headerCell(int column) const { return headers_[column]; }
    // The totals row: 0 "Totals", 2 quantity, 6 discounts, 8 taxes, 9 net payable.
    QLabel *totalsCell(int column) const { return totals_[column]; }
    QScrollArea *gridScroll() const { return gridScroll_; }
    EnterToNextScope *scope() const { return scope_; }

    QWidget *customerHeader() const { return customerHeader_; }
    QLabel *customerSummary() const { return customerSummary_; }
    QLabel *customerDate() const { return customerDate_; }
    QPushButton *customerToggle() const { return customerToggle_; }
    QWidget *customerBody() const { return customerBody_; }
    QLineEdit *nameField() const { return nameField_; }
    QLineEdit *phoneField() const { return phoneField_; }
    QToolButton *addCustomerButton() const { return addCustomer_; }
    QPushButton *findButton() const { return find_; }
    BusySpinner *findSpinner() const { return findSpinner_; }
    bool customerExpanded() const { return customerExpanded_; }
    void setCustomerExpanded(bool expanded);

    // "hold", "quickAdd", "settings", "estimates", "estimate", "save", "quit".
    QPushButton *actionButton(const QString &key) const;
    QLabel *actionHint() const { return hint_; }

    std::optional<int> selectedRow() const { return selectedRow_; }
    const QString &focusedCell() const { return focusedCell_; }

    // The customer summary and the date with the bill, as the header line shows them.
    static QString customerSummaryText(const QString &name, const QString &phone);
    static QString dateWithBillText(qint64 nowMillis, const QString &billLabel);

    struct Row;
    class ScrollBarHold;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildCustomerBlock();
    QWidget *buildGrid();
    QWidget *buildActionBar();
    void refresh();
    void scheduleRefresh();
    void refreshCustomerBlock();
    void refreshHeader();
    void refreshTotals();
    void refreshActionBar();
    void placePanel(QPointer<QWidget> &slot, QWidget *incoming, QVBoxLayout *host, int stretch = 0);

    void syncRows();
    std::unique_ptr<Row> makeRow(int index, const PosLegacyLineVm &line);
    // A kept row made ready for another line in its place.
    void reuseRow(Row &row, const PosLegacyLineVm &line);
    void makeSpare();
    void refreshRow(Row &row, const PosLegacyLineVm &line, const std::vector<pos_page::LegacyTaxOption> &taxOptions);
    void restyleCells();

    void markFocus(int row, const QString &column);
    void selectAllFocused(QLineEdit *editor);
    void scrollCartToEnd();
    bool moveVertical(int row, const QString &column, int step);
    void onCellText(int row, const QString &column, const QString &text);

    bool onViewKey(QKeyEvent *event);
    bool onPhoneKey(QKeyEvent *event);

    // Item entry and the scan-focus lock.
    QWidget *buildSuggestionPanel(QWidget *parent);
    void onItemFieldChanged(const QString &text);
    void submitItemField(const QString &text);
    void runItemSearch(const QString &text);
    // The search of the item text typed since the last one, if any.
    void settleSearch() const;
    void refreshSuggestions();
    void scheduleSuggestions();
    void closeSuggestions();
    const LocalProduct *exactSkuMatch(const QString &key) const;
    const LocalProduct *exactNameMatch(const QString &key) const;
    bool isDuplicateScanBurst(const QString &key);
    void takeTypedPick();
    void cancelTypedPick();
    // A repeat dropped within the window: its text goes too, so the next scan is read alone.
    void dropRepeat();
    void pickProduct(LocalProduct product);
    bool onItemSearchKey(QKeyEvent *event);
    void onFocusChanged(QWidget *old, QWidget *now);
    void armScanFocusLock();
    void releaseScanFocusLock();
    void onGlobalFocusChange();
    void reclaimScanFocus();
    void focusStep();
    void scheduleScanFocus(int delayMs);
    bool canTakeFocusNow() const;
    bool isRowWidget(const QWidget *w) const;
    // The data row whose cell holds the focus, if any.
    std::optional<int> focusedDataRow() const;

    PosLegacyViewInputs inputs_;
    int shownLineCount_ = 0;
    std::optional<std::vector<Json>> shownTaxes_;  // the taxes the rows' choices were filled from
    bool refreshQueued_ = false;
    bool suggestionsQueued_ = false;
    bool scrollQueued_ = false;
    std::vector<int> joiningFocusDelays_;  // of the scan-focus requests waiting for their first frame
    std::optional<bool> shownChevronExpanded_, shownFindBusy_;
    bool constructed_ = false;
    std::shared_ptr<PosLegacyTimers> timers_;

    QVBoxLayout *root_ = nullptr;
    EnterToNextScope *scope_ = nullptr;
    QVBoxLayout *scopeColumn_ = nullptr;
    QVBoxLayout *modeBarHost_ = nullptr;
    QVBoxLayout *stripHost_ = nullptr;
    QVBoxLayout *addressHost_ = nullptr;
    QVBoxLayout *priceHost_ = nullptr;
    QVBoxLayout *paymentHost_ = nullptr;
    QPointer<QWidget> modeBar_, strip_, address_, price_, payment_;

    QWidget *customerHeader_ = nullptr;
    QLabel *customerChevron_ = nullptr;
    QLabel *customerSummary_ = nullptr;
    QLabel *customerDate_ = nullptr;
    QPushButton *customerToggle_ = nullptr;
    QWidget *customerBody_ = nullptr;
    QLineEdit *nameField_ = nullptr;
    QLineEdit *phoneField_ = nullptr;
    QToolButton *addCustomer_ = nullptr;
    QPushButton *find_ = nullptr;
    BusySpinner *findSpinner_ = nullptr;
    bool customerExpanded_ = false;

    std::vector<QLabel *> headers_;
    QHBoxLayout *headerLayout_ = nullptr;
    QScrollArea *gridScroll_ = nullptr;
    std::unique_ptr<ScrollBarHold> barHold_;
    QVBoxLayout *rowsLayout_ = nullptr;
    std::vector<std::unique_ptr<Row>> rows_;
    // Hidden, for the next line in its place: the last row taken off, or one made ahead.
    std::unique_ptr<Row> spare_;
    QTimer *spareTimer_ = nullptr;
    QWidget *entryRow_ = nullptr;
    QLabel *entrySerial_ = nullptr;
    QLineEdit *itemField_ = nullptr;
    QFrame *itemCell_ = nullptr;
    QFrame *suggestionPanel_ = nullptr;
    QScrollArea *suggestionScroll_ = nullptr;
    QVBoxLayout *suggestionLayout_ = nullptr;
    struct SuggestionEntry {
        QFrame *frame = nullptr;
        QLabel *name = nullptr;
        QLabel *meta = nullptr;
    };
    std::vector<SuggestionEntry> suggestionPool_;
    int pressedSuggestion_ = -1;
    std::vector<QLabel *> totals_;
    QHBoxLayout *totalsLayout_ = nullptr;

    std::vector<std::pair<QString, QPushButton *>> actions_;
    QLabel *hint_ = nullptr;

    std::optional<int> selectedRow_;
    QString focusedCell_;
    QPointer<QFrame> markedCell_;  // the data cell shown as focused

    // Mutable: a pending search is settled by whatever reads the list first, reads included.
    mutable std::vector<LocalProduct> itemSuggestions_;
    mutable bool searchPending_ = false;
    QString pendingSearch_;  // lowered
    mutable bool suggestionsShown_ = false;
    mutable int suggestionIndex_ = 0;
    std::optional<int64_t> lastSkuSubmitAt_;  // steady-clock microseconds
    QString lastSkuSubmitText_;
    // An exact code typed and waiting for the keys to pause.
    struct TypedPick {
        LocalProduct product;
        QString key;
    };
    std::optional<TypedPick> typedPick_;
    int typedPickToken_ = 0;
    // A submitted text that matched nothing stays selected until the next key, so the
    // next scan replaces it.
    bool unknownTextSelected_ = false;
    bool scanFocusLock_ = false;
    bool focusListenerAttached_ = false;
    bool reclaiming_ = false;
    QMetaObject::Connection itemFocusListener_;
    QMetaObject::Connection globalFocusListener_;
};
