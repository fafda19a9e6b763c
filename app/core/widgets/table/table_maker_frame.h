#pragma once
// The frame every table maker list page shows: a header bar (title, record count or sync
// message, "Reload local"), the toolbar (Page View, page size, add button, search column,
// operator, search field), the body (spinner, error text, table or empty text) and the
// paging footer. It owns the page state and runs the page's loads; the page gives its
// configuration, its read and its cells, and adds the sync watch.
#include "core/widgets/table/table_maker.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BusySpinner;
class PosDropdownCore;
class QAbstractItemModel;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class TableMakerChoiceMenu;

namespace table_maker::detail {
class TableMakerModel;
class SortHeadView;
class TableView;
class PageViewOverlay;
} // namespace table_maker::detail

class TableMakerFrame : public QWidget {
    Q_OBJECT
public:
    // The texts of the frame, in one place.
    struct Texts {
        static inline const QString reloadTip = QStringLiteral("Reload local");
        static inline const QString syncing = QStringLiteral("Syncing\u2026");
        static inline const QString pageViewTip = QStringLiteral("Page View");
        static inline const QString pageViewTitle = QStringLiteral("Page View");
        static inline const QString searchInTip = QStringLiteral("Search in..");
        static inline const QString searchInCaption = QStringLiteral("Search in ..");
        static inline const QString operatorTip = QStringLiteral("Select Operators ..");
        static inline const QString operatorCaption = QStringLiteral("Select Operators ..");
        static inline const QString searchTip = QStringLiteral("Search");
        static inline const QString searchInPrefix = QStringLiteral("Search In ");
        static inline const QString emptyDefault = QStringLiteral("No matching records found");
        // "<read> of <expected><counter words>, loading…"
        static inline const QString arriving = QStringLiteral("%1 of %2%3, loading\u2026");
    };

    TableMakerFrame(std::shared_ptr<table_maker::TableMakerState> state, QWidget *parent = nullptr);
    ~TableMakerFrame() override;

    table_maker::TableMakerState &state() { return *state_; }
    const table_maker::TableMakerState &state() const { return *state_; }
    // The state, for a test that checks it outlives nothing it should not.
    std::shared_ptr<table_maker::TableMakerState> sharedState() const { return state_; }

    // The page's read of its records; `state` must be a TableMaker<R>.
    template <typename R> void setReader(std::function<QCoro::Task<std::vector<R>>()> read) {
        auto *typed = dynamic_cast<table_maker::TableMaker<R> *>(state_.get());
        if (!typed) return;
        loader_ = [frame = QPointer<TableMakerFrame>(this), typed, read]() {
            return runLoad<R>(frame, typed, read);
        };
    }
    // A read that can hand over its first records before the rest: it calls the sink it
    // is given (on the UI thread) with the records read so far and about how many the
    // list holds. The first call shows those records; later calls update the count.
    template <typename R> using FirstRecordsSink = std::function<void(const std::vector<R> &soFar, size_t expected)>;
    template <typename R> void setSlicedReader(std::function<QCoro::Task<std::vector<R>>(FirstRecordsSink<R>)> read) {
        auto *typed = dynamic_cast<table_maker::TableMaker<R> *>(state_.get());
        if (!typed) return;
        loader_ = [frame = QPointer<TableMakerFrame>(this), typed, read]() {
            FirstRecordsSink<R> sink = [frame, typed](const std::vector<R> &soFar, size_t expected) {
                if (!frame) return;
                const bool first = typed->loading();
                if (first) typed->setFirstRecords(soFar, int(expected));
                else if (typed->arriving()) typed->setArriving({int(soFar.size()), int(expected)});
                else return;
                frame->showArriving(first);
            };
            return runLoad<R>(frame, typed, [read, sink]() { return read(sink); });
        };
    }
    // After the first frame: the saved column choice, then the first load.
    void start();
    // Reads the records again (the spinner shows meanwhile); a load that ends after the
    // frame is gone changes nothing.
    QCoro::Task<void> load();
    // load() without waiting.
    void reload();

    void setAddAction(std::function<void()> action);
    // The header's reload button, and the Retry under a failed load, run `action` in
    // place of reload(), with `tip` as the button's tooltip.
    void setReloadAction(const QString &tip, std::function<void()> action);
    // A row of the page's own under the header bar's title row.
    void setHeaderExtra(QWidget *extra);
    // A control of the page's own in the search bar, before the search button.
    void insertSearchBarWidget(QWidget *widget);
    // While a sync runs: its message in place of the record count; none otherwise.
    void setSyncMessage(std::optional<QString> message);
    void setEmptyText(const QString &text);
    // Shows the state again: filter, sort and page computed afresh from all records.
    void rebuild();

    void openPageViewMenu();
    void closePageViewMenu();
    bool pageViewMenuOpen() const;

    QAbstractItemModel *tableModel() const;
    QTableView *table() const;
    // The scale of the last layout of the table.
    const table_maker::Scale &currentScale() const { return scale_; }

signals:
    // After each load, when it has changed what the page shows.
    void loadEnded();
    // After every rebuild.
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename R>
    static QCoro::Task<void> runLoad(QPointer<TableMakerFrame> frame, table_maker::TableMaker<R> *core,
                                     std::function<QCoro::Task<std::vector<R>>()> read) {
        if (!frame) co_return;
        frame->beginLoad();
        std::optional<std::vector<R>> rows;
        QString error;
        try {
            rows = co_await read();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        if (!frame) co_return;
        if (rows) core->setRecords(std::move(*rows));
        else core->failLoad(error);
        frame->endLoad();
    }

    void beginLoad();
    void endLoad();
    void showArriving(bool first);
    QWidget *buildHeader();
    QWidget *buildNotice();
    QWidget *buildToolbar();
    QWidget *buildBody();
    QWidget *buildFooter();
    void updateHeaderStatus();
    void updateToolbar();
    void layoutTable();
    void ensureActionCells();
    void openSearchInMenu();
    void openOperatorMenu();
    void togglePageViewColumn(const QString &key, bool visible);
    void headerClicked(int section);
    void cellClicked(int row, int column);

    std::shared_ptr<table_maker::TableMakerState> state_;
    std::function<QCoro::Task<void>()> loader_;
    std::function<void()> addAction_;
    std::function<void()> reloadAction_;
    std::optional<QString> syncMessage_;
    QString emptyText_ = Texts::emptyDefault;
    table_maker::Scale scale_;

    QLabel *status_ = nullptr;
    QToolButton *reload_ = nullptr;
    QVBoxLayout *headerColumn_ = nullptr;
    QHBoxLayout *searchBar_ = nullptr;
    QToolButton *pageViewButton_ = nullptr;
    PosDropdownCore *pageSize_ = nullptr;
    QPushButton *add_ = nullptr;
    QLabel *searchCaption_ = nullptr;
    QToolButton *searchIn_ = nullptr;
    QToolButton *operator_ = nullptr;
    QLineEdit *field_ = nullptr;
    QToolButton *search_ = nullptr;
    QStackedWidget *body_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *retry_ = nullptr;
    QLabel *empty_ = nullptr;
    table_maker::detail::TableView *table_ = nullptr;
    table_maker::detail::SortHeadView *header_ = nullptr;
    table_maker::detail::TableMakerModel *model_ = nullptr;
    QLabel *showing_ = nullptr;
    QToolButton *previous_ = nullptr;
    QLabel *pageText_ = nullptr;
    QToolButton *next_ = nullptr;
    QPointer<table_maker::detail::PageViewOverlay> pageView_;
    QPointer<TableMakerChoiceMenu> menu_;
};
