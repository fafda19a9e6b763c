#pragma once
// A read-only, searchable list of one kind of record the marketplace keeps and this
// device only mirrors (packages, returns, bargains, customers, offers, posts): newest
// first, a title and a subtitle line each, read from the local record store. It works
// offline and reads again after every successful sync.
#include "core/utils/json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class BusySpinner;
class ListSyncWatch;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace record_list {

inline const QString kEmptyText = QStringLiteral("No rows on this device. Sync All.");

// The row's title: the value at `key` as plain JSON text ("#" before it when `key` is
// "id"); "#" and the id when that value is absent or its text empty.
QString recordTitle(const Json &record, const std::string &key);
// The texts at `keys` that are present and not empty, in order, joined by " · ";
// empty when none is.
QString recordSubtitle(const Json &record, const std::vector<std::string> &keys);

class RowModel;

} // namespace record_list

class RecordListPage : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        std::string kind;       // the record store's entity name
        std::string title;      // the page title
        std::string titleField; // each row's title ("#" before the value when it is "id")
        std::vector<std::string> detailFields;  // shown under the title, joined by " · "
    };

    RecordListPage(int64_t storeId, Spec spec, QWidget *parent = nullptr);
    ~RecordListPage() override;

    int64_t storeId() const { return storeId_; }
    const Spec &spec() const { return spec_; }
    // Shown for another store or kind: its records are read.
    void setSource(int64_t storeId, Spec spec);

    bool loading() const { return loading_; }
    const std::vector<Json> &rows() const { return rows_; }
    // Reads the records with the search box's text; of overlapping reads the last to
    // end is shown.
    QCoro::Task<void> load();

    QLineEdit *searchField() const { return search_; }
    QToolButton *refreshButton() const { return refresh_; }
    QListView *list() const { return list_; }

signals:
    // A read ended and its rows are shown (or its failure is).
    void loaded();

private:
    void showState();

    int64_t storeId_;
    Spec spec_;
    std::vector<Json> rows_;
    bool loading_ = true;
    QString failure_;
    QLabel *title_ = nullptr;
    QLineEdit *search_ = nullptr;
    QToolButton *refresh_ = nullptr;
    QStackedWidget *body_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *empty_ = nullptr;
    QListView *list_ = nullptr;
    record_list::RowModel *model_ = nullptr;
    ListSyncWatch *syncWatch_ = nullptr;
};
