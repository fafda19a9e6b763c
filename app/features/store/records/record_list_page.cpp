/*
 * Shows one kind of locally stored record as a searchable list of two-line rows. The constructor
 * builds the header and a stack of spinner, message and list; Enter in the search box, the refresh
 * button, the sync watch, a new source and a queued first call all lead to load(). That coroutine
 * reads the repository, checks that the page still exists and shows the same source, and hands the
 * rows to RowModel, which keeps the two texts RowDelegate paints. showState() picks the visible
 * part of the stack from loading_, rows_ and failure_, so these must be set before it is called.
 */
#include "features/store/records/record_list_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/line_icons.h"
#include "data/local/synced_record_repository.h"
#include "features/sync/app_controllers.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_controller.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace record_list {

namespace {

// An absent value and an empty text both give nullopt, so callers need a single test to fall back
// or to skip.
std::optional<QString> textAt(const Json &record, const std::string &key) {
    const auto t = json_util::asText(json_util::get(record, key.c_str()));
    if (!t || t->empty()) return std::nullopt;
    return QString::fromStdString(*t);
}

// The title takes DisplayRole because the view's own keyboard search matches on that role; the
// subtitle needs a custom role above UserRole.
constexpr int kTitleRole = Qt::DisplayRole;
constexpr int kSubtitleRole = Qt::UserRole + 1;

} // namespace

// With key "name", {"id": 7, "name": "Box"} gives "Box" and {"id": 7} gives "#7". A record without
// an id as well gives a bare "#".
QString recordTitle(const Json &record, const std::string &key) {
    if (const auto value = textAt(record, key)) return key == "id" ? QStringLiteral("#") + *value : *value;
    return QStringLiteral("#") + textAt(record, "id").value_or(QString());
}

// Skipped values leave no separator behind: "Paid", an empty text and "Cash" give "Paid · Cash".
QString recordSubtitle(const Json &record, const std::vector<std::string> &keys) {
    QStringList parts;
    for (const std::string &key : keys)
        if (const auto value = textAt(record, key)) parts << *value;
    return parts.join(QStringLiteral(" \u00b7 "));
}

// The rows' two texts, worked out once per read rather than at each paint.
class RowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces all rows inside a model reset, so the view drops its current item and asks for the
    // row sizes again. The texts are built here and kept, so `records` need not outlive the call.
    void setRows(const std::vector<Json> &records, const RecordListPage::Spec &spec) {
        beginResetModel();
        rows_.clear();
        rows_.reserve(records.size());
        for (const Json &r : records) rows_.push_back({recordTitle(r, spec.titleField), recordSubtitle(r, spec.detailFields)});
        endResetModel();
    }
    // The list is flat: a valid parent is itself a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    // Roles other than the texts get an empty QVariant, so fonts and colours are the delegate's
    // business. A valid index has no negative row, which leaves just the upper bound to check.
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const auto &[title, subtitle] = rows_[size_t(index.row())];
        if (role == kTitleRole || role == Qt::AccessibleTextRole) return title;
        if (role == kSubtitleRole) return subtitle;
        return {};
    }

private:
    // Title first, subtitle second; data() unpacks the pair in this order.
    std::vector<std::pair<QString, QString>> rows_;
};

namespace {

// A title over an optional grey subtitle, a thin divider under each row.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // sizeHint() and paint() both lay out with these paddings and must keep using the same ones,
    // or the texts no longer fit the row.
    static constexpr int kPadX = AppTheme::Spacing::lg;
    static constexpr int kPadY = 10;
    static constexpr int kGap = 2;

    // Adds up what paint() draws, plus one pixel for the divider. With a title 18 high and a
    // caption 14 high a row is 20 + 18 + 2 + 14 + 1 = 55; without a subtitle it is 20 + 18 + 1 =
    // 39.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto &theme = AppTheme::light();
        const QFontMetrics title(theme.font(AppTheme::TextRole::body));
        int h = kPadY * 2 + title.height();
        if (!index.data(kSubtitleRole).toString().isEmpty())
            h += kGap + QFontMetrics(theme.font(AppTheme::TextRole::caption)).height();
        return {option.rect.width(), h + 1};
    }

    // Draws the whole row itself without calling the base class, so no style background or
    // selection appears. The painter is shared between rows, hence the save() and restore() around
    // the changes of font and pen.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto &theme = AppTheme::light();
        const auto c = theme.colors();
        p->save();
        const QRect r = option.rect;
        // Focus wins over hover when a row has both.
        if (option.state & QStyle::State_HasFocus) p->fillRect(r, c.primary.lighter(190));
        else if (option.state & QStyle::State_MouseOver) p->fillRect(r, c.surfaceVariant);
        QFont titleFont = theme.font(AppTheme::TextRole::body);
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics tm(titleFont);
        // The room left between the two side paddings; longer texts are cut with an ellipsis at
        // the right.
        const int width = r.width() - 2 * kPadX;
        int y = r.top() + kPadY;
        p->setFont(titleFont);
        p->setPen(c.onSurface);
        p->drawText(QRect(r.left() + kPadX, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data(kTitleRole).toString(), Qt::ElideRight, width));
        y += tm.height() + kGap;
        const QString subtitle = index.data(kSubtitleRole).toString();
        if (!subtitle.isEmpty()) {
            const QFont subFont = theme.font(AppTheme::TextRole::caption);
            const QFontMetrics sm(subFont);
            p->setFont(subFont);
            p->setPen(c.onSurfaceMuted);
            p->drawText(QRect(r.left() + kPadX, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sm.elidedText(subtitle, Qt::ElideRight, width));
        }
        p->setPen(c.divider);
        // QRect::bottom() is the last row of pixels inside the rectangle, so the line falls in the
        // extra pixel sizeHint() added.
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

} // namespace record_list

using namespace record_list;

// `spec` is moved into spec_ before the body runs, so the body must read spec_ and not the
// parameter.
RecordListPage::RecordListPage(int64_t storeId, Spec spec, QWidget *parent)
    : QWidget(parent), storeId_(storeId), spec_(std::move(spec)) {
    setObjectName(QString::fromStdString(spec_.kind));
    const auto c = AppTheme::light().colors();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl, AppTheme::Spacing::lg);
    column->setSpacing(AppTheme::Spacing::md);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    title_ = new QLabel(QString::fromStdString(spec_.title), this);
    // Keeps a title with tag-like characters from being taken for rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("recordListTitle"));
    AppTheme::setTextRole(title_, AppTheme::TextRole::headline);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("recordListSearch"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->addAction(line_icons::icon("search", c.onSurfaceMuted, 18), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(AppTheme::Size::control);
    // Enter is the search: typing alone reads nothing.
    enter_to_next::setInputAction(search_, enter_to_next::InputAction::search);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("recordListRefresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setIcon(line_icons::icon("refresh", c.primary, 20));
    refresh_->setIconSize(QSize(20, 20));
    refresh_->setFixedSize(AppTheme::Size::control, AppTheme::Size::control);
    refresh_->setFocusPolicy(Qt::StrongFocus);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    header->addWidget(search_, 1, Qt::AlignVCenter);
    header->addSpacing(AppTheme::Spacing::sm);
    header->addWidget(refresh_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("recordListBody"));
    auto *spinnerBox = new QWidget(body_);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinner_ = new BusySpinner(28, spinnerBox);
    spinner_->setObjectName(QStringLiteral("recordListSpinner"));
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    empty_ = new QLabel(body_);
    // This label also shows failure texts, which have to appear literally.
    empty_->setTextFormat(Qt::PlainText);
    empty_->setObjectName(QStringLiteral("recordListEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    AppTheme::setTextRole(empty_, AppTheme::TextRole::body);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.onSurfaceMuted)));
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("recordListRows"));
    list_->setFrameShape(QFrame::NoFrame);
    // Nothing can be selected, but the current row still moves with the keyboard, and the delegate
    // highlights it by its focus state.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows with and without a subtitle differ in height, so the view may not reuse one row's size
    // for the others.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider))
                             .arg(AppTheme::Radius::md));
    // setModel() and setItemDelegate() take no ownership; the list as parent is what deletes both.
    model_ = new RowModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new RowDelegate(list_));
    // The order of these calls sets the stack's indexes. The spinner must stay first, because
    // showState() selects it as index 0.
    body_->addWidget(spinnerBox);
    body_->addWidget(empty_);
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    QPointer<RecordListPage> self(this);
    connect(search_, &QLineEdit::returnPressed, this, [self] {
        if (self) async::detached(self->load());
    });
    connect(refresh_, &QToolButton::clicked, this, [self] {
        if (self) async::detached(self->load());
    });
    syncWatch_ = new ListSyncWatch(this, AppControllers::of(this).sync, [self] {
        if (self) async::detached(self->load());
    });
    // loading_ starts out true, so the spinner is up before the first read has begun.
    showState();
    // The first read after the first frame.
    QTimer::singleShot(0, this, [self] {
        if (self) async::detached(self->load());
    });
}

RecordListPage::~RecordListPage() = default;

// Repeating the current source does nothing and starts no read. All five values are compared, so a
// new title alone also clears the rows and reads again.
void RecordListPage::setSource(int64_t storeId, Spec spec) {
    const bool same = storeId == storeId_ && spec.kind == spec_.kind && spec.titleField == spec_.titleField &&
                      spec.detailFields == spec_.detailFields && spec.title == spec_.title;
    if (same) return;
    storeId_ = storeId;
    spec_ = std::move(spec);
    title_->setText(QString::fromStdString(spec_.title));
    // The last source's rows are not this one's, whatever the read gives.
    rows_.clear();
    model_->setRows(rows_, spec_);
    // A QCoro task runs at once up to its first suspension, so the spinner is already showing when
    // this call returns.
    async::detached(load());
}

QCoro::Task<void> RecordListPage::load() {
    QPointer<RecordListPage> self(this);
    loading_ = true;
    showState();
    // Copies, because setSource() may replace spec_ and storeId_ while the read is suspended; the
    // comparison afterwards needs the values this read began with. A read dropped there leaves
    // loading_ alone, as the read setSource() started for the new source will clear it.
    const std::string entity = spec_.kind;
    const int64_t storeId = storeId_;
    std::vector<Json> rows;
    QString failure;
    try {
        // The search text is taken when the read starts, whatever started it. Text typed without
        // Enter therefore counts at the next refresh or sync too.
        rows = co_await SyncedRecordRepository().list(entity, storeId, search_->text().toStdString());
    } catch (...) {
        const std::string what = crash_log::describe(std::current_exception());
        crash_log::logUncaught(what);
        failure = QStringLiteral("Could not read the records on this device: ") + QString::fromStdString(what);
    }
    // The page may have been destroyed during the wait, so this check must come before any use of
    // a member.
    if (!self) co_return;
    // A read for a source the page no longer shows is dropped.
    if (entity != spec_.kind || storeId != storeId_) co_return;
    // A failed read keeps the rows already shown; with none, its text takes their place.
    failure_ = failure;
    // A successful read that finds nothing empties rows_, and showState() then shows kEmptyText.
    if (failure.isEmpty()) rows_ = std::move(rows);
    else if (!rows_.empty()) MutationHelper::showAppSnackBar(this, failure.toStdString(), QColor::fromRgba(app_snack_bar::kError));
    loading_ = false;
    model_->setRows(rows_, spec_);
    showState();
    // Sent last, so slots find loading() false and the new rows in place. A dropped read sends
    // nothing.
    emit loaded();
}

// Loading comes first and hides even rows that are already there. After that the choice is between
// message and list, by whether there are rows.
void RecordListPage::showState() {
    spinner_->setRunning(loading_);
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    if (rows_.empty()) {
        // failure_ is shown only when there are no rows; otherwise the list stays and load() has
        // reported the failure in a snack bar.
        empty_->setText(failure_.isEmpty() ? kEmptyText : failure_);
        body_->setCurrentWidget(empty_);
        return;
    }
    body_->setCurrentWidget(list_);
}
