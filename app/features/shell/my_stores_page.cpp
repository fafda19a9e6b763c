/*
 * Shows the account's stores as a searchable list and opens the one picked. Typing filters the
 * saved stores at once and starts a timer; the timer, Return, the refresh button and the first
 * turn of the event loop all lead to startLoad(), which runs load() without waiting for it. load()
 * writes its progress and result to busy_, shown_, shownTotal_ and errorText_, and rebuild() sets
 * the widgets from those fields, so a change to them shows only after rebuild(). A click or Enter
 * on a row goes through openAt(), which finds the store in shown_ by id and passes it to open().
 */
#include "features/shell/my_stores_page.h"
#include "core/utils/plain_text.h"

#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/line_icons.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/my_stores_loader.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item role under which rebuild() stores the subtitle and paint() reads it back.
constexpr int kSubtitleRole = Qt::UserRole + 2;
// Must hold the 40 px badge and two lines of text; paint() centres both on the tile and does not
// clip them.
constexpr int kTileHeight = 68;
constexpr int kMaxColumnWidth = 880;

// One store tile: a store icon in a tinted circle, the name, the subtitle and a chevron;
// a hairline divider under every tile but the last.
class StoreTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), kTileHeight};
    }

    // Draws the tile from the item's data alone, in layers: background, badge, text, chevron,
    // divider. The keyboard mark wins over the hover colour when both apply.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const AppTheme theme = AppTheme::light();
        const auto &c = theme.colors();
        // The view uses one painter for its tiles, so pen, brush, font and render hints are put
        // back by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const bool hover = option.state & QStyle::State_MouseOver;
        // The keyboard's tile: light blue with the primary 2 px outline of every focus mark.
        const bool keyboardTile = option.state & QStyle::State_HasFocus;
        if (keyboardTile) {
            p->setPen(QPen(c.primary, 2));
            p->setBrush(c.highlightRow);
            // The inset leaves room for the outline: half of the 2 px pen falls outside the
            // rectangle's path.
            p->drawRoundedRect(QRectF(r).adjusted(8, 3, -8, -3), AppTheme::Radius::md, AppTheme::Radius::md);
        } else if (hover) {
            p->fillRect(r, c.surfaceVariant);
        }
        const int pad = AppTheme::Spacing::lg;
        // For a tile at y = 0 the centre is 33, so the 40 px badge starts at 13 and ends at 52.
        const QRect badge(r.left() + pad, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(c.primaryContainer);
        p->drawEllipse(badge);
        // The 22 px icon is moved by half its size to centre it. The device pixel ratio goes along
        // so that the icon is made for the screen's scale.
        p->drawPixmap(badge.center() - QPoint(11, 11), line_icons::pixmap("storefront", c.primary, 22, p->device()->devicePixelRatioF()));

        const int textLeft = badge.right() + AppTheme::Spacing::md + 2;
        // Keeps 28 px free at the right: 20 for the chevron and 8 between it and the text.
        const int textRight = r.right() - pad - 28;
        QFont nameFont = theme.font(AppTheme::TextRole::subtitle);
        nameFont.setWeight(QFont::DemiBold);
        QFont subFont = theme.font(AppTheme::TextRole::label);
        subFont.setWeight(QFont::Normal);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString sub = index.data(kSubtitleRole).toString();
        const QFontMetrics nm(nameFont), sm(subFont);
        // In a very narrow window the right edge can fall left of the text's start, so the width
        // is held at 0 or more.
        const int width = std::max(0, textRight - textLeft);
        if (sub.isEmpty()) {
            p->setFont(nameFont);
            p->setPen(c.onSurface);
            p->drawText(QRect(textLeft, r.top(), width, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        nm.elidedText(name, Qt::ElideRight, width));
        } else {
            // Name and subtitle are centred as one block with a 2 px gap. With line heights of 20
            // and 16 the block is 38 high; in a tile at y = 0 it starts at 33 - 19 = 14 and the
            // subtitle at 36.
            const int block = nm.height() + 2 + sm.height();
            const int top = r.center().y() - block / 2;
            p->setFont(nameFont);
            p->setPen(c.onSurface);
            p->drawText(QRect(textLeft, top, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        nm.elidedText(name, Qt::ElideRight, width));
            p->setFont(subFont);
            p->setPen(c.onSurfaceMuted);
            p->drawText(QRect(textLeft, top + nm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sm.elidedText(sub, Qt::ElideRight, width));
        }
        p->drawPixmap(QPoint(r.right() - pad - 20, r.center().y() - 10),
                      line_icons::pixmap("chevron_right", c.onSurfaceMuted, 20, p->device()->devicePixelRatioF()));
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(QPen(c.divider, 1));
            // The half pixel puts the 1 px line exactly on the tile's last pixel row; on a whole
            // coordinate, antialiasing would spread it over two rows.
            p->drawLine(QPointF(textLeft, r.bottom() + 0.5), QPointF(r.right() - pad, r.bottom() + 0.5));
        }
        p->restore();
    }
};

} // namespace

MyStoresPage::MyStoresPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(kPageKey));
    const AppTheme theme = AppTheme::light();
    const auto &c = theme.colors();

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                              AppTheme::Spacing::xl);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("myStoresCard"));
    AppTheme::setCard(card);
    card->setMaximumWidth(kMaxColumnWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The card has the only stretch factor, so it takes the width first; once it reaches its
    // maximum, the two spacers share the rest and keep it centred.
    outer->addStretch(0);
    outer->addWidget(card, 1);
    outer->addStretch(0);

    auto *column = new QVBoxLayout(card);
    // No side or bottom margin here, so that the rule and the tiles reach the card's edges; the
    // header and the search row bring their own margins.
    column->setContentsMargins(0, AppTheme::Spacing::xl, 0, 0);
    column->setSpacing(0);

    // Header row.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::lg, 0);
    header->setSpacing(AppTheme::Spacing::md);
    auto *title = new QLabel(QStringLiteral("My Stores"), card);
    title->setObjectName(QStringLiteral("myStoresTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::headline);
    count_ = new QLabel(card);
    count_->setTextFormat(Qt::PlainText);
    count_->setObjectName(QStringLiteral("myStoresCount"));
    AppTheme::setTextRole(count_, AppTheme::TextRole::caption);
    refresh_ = new QToolButton(card);
    refresh_->setObjectName(QStringLiteral("myStoresRefresh"));
    refresh_->setToolTip(QStringLiteral("Refresh"));
    refresh_->setIcon(line_icons::icon("refresh", c.primary, 20));
    refresh_->setIconSize(QSize(20, 20));
    refresh_->setFixedSize(AppTheme::Size::control, AppTheme::Size::control);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addWidget(count_, 0, Qt::AlignBottom);
    header->addStretch(1);
    header->addWidget(refresh_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(AppTheme::Spacing::lg);

    // Search field.
    search_ = new QLineEdit(card);
    search_->setObjectName(QStringLiteral("myStoresSearch"));
    search_->setPlaceholderText(QStringLiteral("Filter by name"));
    search_->addAction(line_icons::icon("search", c.onSurfaceMuted, 18), QLineEdit::LeadingPosition);
    clearAction_ = search_->addAction(line_icons::icon("close", c.onSurfaceMuted, 18), QLineEdit::TrailingPosition);
    clearAction_->setObjectName(QStringLiteral("myStoresClear"));
    clearAction_->setToolTip(QStringLiteral("Clear"));
    clearAction_->setVisible(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::xl, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    column->addSpacing(AppTheme::Spacing::lg);

    progress_ = new ProgressLine(card);
    progress_->setObjectName(QStringLiteral("myStoresProgress"));
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(c.divider)));
    column->addWidget(rule);
    // The line sits on the rule's place while it runs, so the body does not jump.
    column->addWidget(progress_);
    progress_->hide();

    // Body.
    body_ = new QStackedWidget(card);
    body_->setObjectName(QStringLiteral("myStoresBody"));
    auto *spinnerPage = new QWidget(body_);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new BusySpinner(36, spinnerPage);
    spinner_->setObjectName(QStringLiteral("myStoresSpinner"));
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    message_ = new QLabel(body_);
    // This label shows server errors and the typed search text, so any markup in them must appear
    // as plain characters.
    message_->setTextFormat(Qt::PlainText);
    message_->setObjectName(QStringLiteral("myStoresMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(AppTheme::Spacing::xxl, AppTheme::Spacing::xxl, AppTheme::Spacing::xxl,
                                 AppTheme::Spacing::xxl);
    AppTheme::setTextRole(message_, AppTheme::TextRole::subtitle);
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.onSurfaceMuted)));
    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("myStoresList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral("QListView { border: none; background: transparent; }"));
    // Delivers mouse moves without a pressed button, which the hover background in paint() depends
    // on.
    list_->setMouseTracking(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view takes ownership of neither its delegate nor its model, so both get the list as parent
    // and are deleted with it.
    list_->setItemDelegate(new StoreTileDelegate(list_));
    model_ = new QStandardItemModel(list_);
    list_->setModel(model_);
    list_->installEventFilter(this);
    // The order matters: rebuild() picks these pages by number, 0 for the spinner, 1 for the
    // message and 2 for the list.
    body_->addWidget(spinnerPage);
    body_->addWidget(message_);
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
    // Clearing emits textChanged, so onSearchChanged() hides this action, restores the unfiltered
    // list and starts the timer.
    connect(clearAction_, &QAction::triggered, this, [this] { search_->clear(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // The keyboard's search action: look now instead of after the pause.
        searchTimer_.stop();
        // Because the timer is stopped, text typed just before Return is not loaded a second time
        // when the pause ends.
        startLoad();
    });
    connect(refresh_, &QToolButton::clicked, this, [this] { startLoad(); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &i) { openAt(i); });

    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDebounceMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { startLoad(); });

    setTabOrder(search_, list_);
    rebuild();
    // The first load after the first frame.
    QTimer::singleShot(0, this, [this] { startLoad(); });
}

MyStoresPage::~MyStoresPage() { searchTimer_.stop(); }

// Sees the list's keys before the list does. Return and the keypad's Enter open the current row
// and are consumed; without a current row they go on to the list as usual.
bool MyStoresPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list_->currentIndex().isValid()) {
            openAt(list_->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MyStoresPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first showing moves the focus; when the page is shown again, the focus is left
    // alone.
    if (focusRequested_) return;
    focusRequested_ = true;
    // After the turn that shows the page, so the page it replaces has let go of the focus.
    QTimer::singleShot(0, this, [this] {
        // The page may have been hidden again before this queued call runs, and must not take the
        // focus then.
        if (isVisible()) search_->setFocus(Qt::OtherFocusReason);
    });
}

void MyStoresPage::keyPressEvent(QKeyEvent *event) {
    // Down from the search field goes to the list.
    if (event->key() == Qt::Key_Down && search_->hasFocus() && model_->rowCount() > 0) {
        list_->setFocus();
        // Gives Enter a row to open at once; a row that is already current stays current.
        if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model_->index(0, 0));
        return;
    }
    QWidget::keyPressEvent(event);
}

std::string MyStoresPage::query() const { return json_util::trim(search_->text().toStdString()); }

// Filters the stores saved in the AuthController, without the network. The result is empty when no
// such controller is found.
std::vector<SellerStore> MyStoresPage::localMatches() const {
    auto *auth = app_controllers::find<AuthController>(this);
    if (!auth) return {};
    return MyStoresLoader::localMatches(auth->stores(), search_->text().toStdString());
}

void MyStoresPage::onSearchChanged() {
    clearAction_->setVisible(!search_->text().isEmpty());
    shown_ = localMatches();
    rebuild();
    // Starting a running timer restarts it, so three quick keystrokes lead to one load, which
    // reads the text as it is when the pause ends.
    searchTimer_.start();
}

void MyStoresPage::startLoad() { async::detached(load()); }

// Shows the local matches first and replaces them with the outcome of the fetch. The page can be
// deleted during either co_await, so `self` must be checked after each one before a member is
// touched.
QCoro::Task<void> MyStoresPage::load() {
    QPointer<MyStoresPage> self(this);
    // The text and its matches are held in the coroutine, so the outcome is worked out for the
    // search this load began with even if the field changes meanwhile.
    const std::string q = query();
    const std::vector<SellerStore> local = localMatches();
    busy_ = true;
    errorText_.reset();
    shown_ = local;
    shownTotal_ = static_cast<int64_t>(local.size());
    // Two local matches appear at once under "Loading…"; with none the header count is hidden and
    // the spinner shows.
    rebuild();
    try {
        QPointer<AuthController> auth = app_controllers::find<AuthController>(this);
        QPointer<ConnectivityService> connectivity = app_controllers::find<ConnectivityService>(this);
        // Without a connectivity service the page counts as online and tries the request.
        const bool online = connectivity ? co_await connectivity->ensureOnline() : true;
        if (!self) co_return;
        // Offline, the local matches stay and no error is set; if there are none, the body shows
        // the empty-list text.
        if (!online || !auth) {
            busy_ = false;
            rebuild();
            emit loadFinished();
            co_return;
        }
        // Built apart from the co_await: a capturing lambda inside the awaited expression
        // miscompiles with GCC 12.
        std::function<bool()> stillShown = [self, auth] { return self && auth; };
        const MyStoresLoader::Fetched fetched = co_await MyStoresLoader::fetch(auth->api(), q, std::move(stillShown));
        if (!self || fetched.abandoned) co_return;
        MyStoresLoader::Outcome outcome = MyStoresLoader::outcome(q, local, fetched);
        shown_ = std::move(outcome.shown);
        shownTotal_ = outcome.total;
        if (outcome.error) errorText_ = outcome.error;
        busy_ = false;
        rebuild();
        // New stores of the server join the account's saved list.
        if (outcome.saveAsAccountStores && auth) auth->replaceStores(*outcome.saveAsAccountStores);
        if (self) emit loadFinished();
    } catch (const std::exception &e) {
        if (!self) co_return;
        busy_ = false;
        // Local matches set before the failure stay on screen, and the message is kept only when
        // there is nothing else to show.
        if (shown_.empty()) errorText_ = e.what();
        rebuild();
        emit loadFinished();
    } catch (...) {
        if (!self) co_return;
        busy_ = false;
        if (shown_.empty()) errorText_ = "Could not load the stores.";
        rebuild();
        emit loadFinished();
    }
}

// Makes the store current, then refreshes the shift and syncs the store's data. Without a session
// controller nothing happens.
QCoro::Task<void> MyStoresPage::open(const SellerStore &store) {
    // Copied before anything else: `store` refers to an element of shown_, which a load or a new
    // search can replace while this coroutine waits.
    const int64_t id = store.id;
    // The controllers are app-wide: the follow-up runs even when the shell replaces this
    // page as soon as the store is selected.
    QPointer<StoreSessionController> session = app_controllers::find<StoreSessionController>(this);
    QPointer<CashierShiftController> shift = app_controllers::find<CashierShiftController>(this);
    QPointer<SyncController> sync = app_controllers::find<SyncController>(this);
    if (!session) co_return;
    // The lookups above go through this page, so they must be finished before the selection, which
    // may remove it. From here on only local variables are used.
    session->selectStore(id);
    // Not awaited, so the shift refresh does not hold up the sync.
    if (shift) async::detached(shift->refresh());
    if (sync) co_await sync->ensureStoreSynced(id);
}

// Finds the store by the id kept in the row, so the result does not depend on row numbers matching
// positions in shown_. An id that is no longer there opens nothing.
void MyStoresPage::openAt(const QModelIndex &index) {
    if (!index.isValid()) return;
    const int64_t id = index.data(kStoreIdRole).toLongLong();
    for (const SellerStore &s : shown_) {
        if (s.id == id) {
            async::detached(open(s));
            // Leaves the loop at once, since selecting a store may change shown_ and invalidate
            // the iteration.
            return;
        }
    }
}

// Sets the header, the rows and the visible body page from the fields. The rows are made anew on
// each call, so no index or item may be kept across it.
void MyStoresPage::rebuild() {
    const std::string count = MyStoresLoader::headerCount(busy_, shownTotal_);
    count_->setText(QString::fromStdString(count));
    count_->setVisible(!count.empty());
    refresh_->setEnabled(!busy_);
    progress_->setVisible(busy_);

    // Clearing the model loses the current row, so its store id is remembered. A row number would
    // not do: a store at row 0 among the matches may be at row 2 in the full list.
    const std::optional<int64_t> currentId = [&]() -> std::optional<int64_t> {
        const QModelIndex i = list_->currentIndex();
        if (!i.isValid()) return std::nullopt;
        return i.data(kStoreIdRole).toLongLong();
    }();
    model_->clear();
    for (const SellerStore &s : shown_) {
        auto *item = new QStandardItem(QString::fromStdString(s.displayName()));
        item->setData(QVariant::fromValue<qlonglong>(s.id), kStoreIdRole);
        item->setData(QString::fromStdString(MyStoresLoader::subtitle(s)), kSubtitleRole);
        item->setToolTip(plain_text::toolTip(s.displayName()));
        model_->appendRow(item);
        // The item has a valid index only once it is in the model, so this follows appendRow(). If
        // the store is no longer listed, no row is made current here.
        if (currentId && *currentId == s.id) list_->setCurrentIndex(item->index());
    }

    // The spinner runs only while there is nothing to show; during a load with stores listed, the
    // progress line alone marks the work.
    spinner_->setRunning(busy_ && shown_.empty());
    if (busy_ && shown_.empty()) {
        body_->setCurrentIndex(0);
    } else if (errorText_ && shown_.empty()) {
        message_->setText(QString::fromStdString(*errorText_));
        body_->setCurrentIndex(1);
    } else if (shown_.empty()) {
        message_->setText(QString::fromStdString(MyStoresLoader::emptyText(search_->text().toStdString())));
        body_->setCurrentIndex(1);
    } else {
        body_->setCurrentIndex(2);
    }
}
