/*
 * Shows a store's tables as a full overlay: a grid of cards, then the seats of one chosen table,
 * worked by mouse or keyboard. refresh() pulls the floor from the server, reads it back from the
 * local database into tables_ and calls rebuild(), which picks the page to show and redraws only
 * tiles marked dirty. Clicks and keys lead to the same navigation methods and seat coroutines, and
 * these call the callbacks in inputs_ to do the real work. Since the overlay can be destroyed
 * while a coroutine waits, each one defined here checks a QPointer after a wait before it touches
 * members again.
 */
#include "features/store/pos/floor/pos_floor_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/tile_flow_layout.h"
#include "data/local/app_database.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_prompts.h"
#include "features/store/pos/floor/pos_floor_sync.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace pos_floor_model;

// True while at least one overlay exists. The constructor and destructor keep it in step with
// openOverlays, so code elsewhere should read it, not set it.
bool PosFloorDialog::isOpen = false;

namespace {

// Counts living overlays, because a new one may be built before the old one is destroyed. With two
// alive, destroying one leaves 1 and isOpen stays true; a plain flag would turn false too early.
int openOverlays = 0;

constexpr int kHeaderHeight = 56;

// Turns a caught exception into text for the error page or the offline banner.
QString errorText(const std::exception_ptr &error) { return QString::fromStdString(crash_log::describe(error)); }

// Tab focus only: a mouse click on the button leaves keyboard focus where it was, so the arrow
// keys and Enter go on working on the tiles after a click.
QToolButton *headerButton(QWidget *parent, const QString &icon, const QString &tip, const char *name) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(line_icons::icon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Wraps content in a vertical scroller that takes ownership of it. It refuses focus, so it does
// not become the keyboard target in place of the overlay, and it follows the viewport's width,
// which lets the tiles reflow.
QScrollArea *scroller(QWidget *parent, QWidget *content, const char *name) {
    auto *s = new QScrollArea(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setFocusPolicy(Qt::NoFocus);
    s->setWidget(content);
    s->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches the content's background filling on; done
    // earlier it would be undone and hide the overlay's own background.
    content->setAutoFillBackground(false);
    return s;
}

// Builds a small rounded label. Plain text format matters because a zone's name is user data:
// something like "<b>" must appear as typed and not be read as markup.
QLabel *chipLabel(QWidget *parent, const QColor &fill, const QColor &ink, const char *name) {
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 11px; padding: 3px 10px; "
                                    "font-size: 12px; font-weight: 700;")
                         .arg(AppTheme::hex(fill), AppTheme::hex(ink)));
    return l;
}

// Takes every tile out of a grid; they go on the next turn of the event loop, as one of
// them may be the sender of what made the grid change.
template <typename Tile> void dropTiles(TileFlowLayout *layout, std::vector<Tile *> &tiles) {
    for (Tile *t : tiles) {
        layout->removeWidget(t);
        // Deletion is deferred, so without hiding, the old tile would stay painted under its
        // replacement until the event loop runs.
        t->hide();
        t->deleteLater();
    }
    // Emptied at once, so that applyFocus() cannot reach tiles that are waiting to be deleted.
    tiles.clear();
}

} // namespace

PosFloorDialog::PosFloorDialog(Inputs inputs, QWidget *parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("posFloorDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#posFloorDialog { background: %1; }").arg(AppTheme::hex(AppTheme::light().colors().background)));
    setFocusPolicy(Qt::StrongFocus);
    ++openOverlays;
    isOpen = true;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // buildHeader() and buildBody() create the widgets that rebuild() writes to without null
    // checks, so both have to run before the first rebuild().
    buildHeader();
    v->addWidget(header_);
    buildBody();
    v->addWidget(banner_);
    v->addWidget(body_, 1);

    // Filtering on the application lets the overlay see key presses whichever widget holds the
    // focus. The destructor removes the filter again.
    qApp->installEventFilter(this);
    rebuild();
    // QCoro tasks start running at once, so refresh() has already set its loading state by the
    // time the constructor returns, unless it has even finished.
    run(refresh());
}

PosFloorDialog::~PosFloorDialog() {
    qApp->removeEventFilter(this);
    // Decrements first, then compares: going from 1 to 0 gives false, from 2 to 1 keeps true.
    isOpen = --openOverlays > 0;
}

void PosFloorDialog::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("posFloorHeader"));
    AppTheme::setAppBar(header_);
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#posFloorHeader { background: %1; }"
                                          "QPushButton#floorHeaderAdd { color: white; background: transparent; "
                                          "border: 1px solid rgba(255,255,255,140); border-radius: 8px; "
                                          "padding: 5px 14px; font-weight: 600; }"
                                          "QPushButton#floorHeaderAdd:hover { background: rgba(255,255,255,30); }"
                                          "QPushButton#floorHeaderAdd:focus { border: 2px solid white; }"
                                          "QPushButton#floorHeaderAdd:disabled { color: rgba(255,255,255,110); "
                                          "border-color: rgba(255,255,255,60); }")
                               .arg(AppTheme::hex(QColor::fromRgba(kDarkBlue))));
    header_->setFixedHeight(kHeaderHeight);
    auto *h = new QHBoxLayout(header_);
    h->setContentsMargins(AppTheme::Spacing::lg, 0, AppTheme::Spacing::md, 0);
    h->setSpacing(AppTheme::Spacing::sm);
    leadIcon_ = new QLabel(header_);
    leadIcon_->setObjectName(QStringLiteral("floorHeaderIcon"));
    leadIcon_->setPixmap(line_icons::pixmap(QStringLiteral("table_restaurant"), Qt::white, 24, devicePixelRatioF()));
    h->addWidget(leadIcon_);
    back_ = headerButton(header_, QStringLiteral("arrow_back"), QStringLiteral("Back (Esc)"), "floorBack");
    connect(back_, &QToolButton::clicked, this, &PosFloorDialog::backToGrid);
    h->addWidget(back_);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("floorTitle"));
    title_->setTextFormat(Qt::PlainText);
    AppTheme::setTextRole(title_, AppTheme::TextRole::title);
    h->addWidget(title_, 1);
    addTable_ = new QPushButton(QStringLiteral("Add table"), header_);
    // This name is also the selector in the header's style sheet above; changing one without the
    // other drops the button's white outline and its hover, focus and disabled looks.
    addTable_->setObjectName(QStringLiteral("floorHeaderAdd"));
    addTable_->setCursor(Qt::PointingHandCursor);
    addTable_->setFocusPolicy(Qt::TabFocus);
    addTable_->setAutoDefault(false);
    connect(addTable_, &QPushButton::clicked, this, [this] { run(addTable()); });
    h->addWidget(addTable_);
    refresh_ = headerButton(header_, QStringLiteral("refresh"), QStringLiteral("Refresh"), "floorRefresh");
    // Can start while an earlier refresh still waits; the run number in refresh() settles which
    // result counts.
    connect(refresh_, &QToolButton::clicked, this, [this] { run(refresh()); });
    h->addWidget(refresh_);
    close_ = headerButton(header_, QStringLiteral("close"), QStringLiteral("Close (Esc)"), "floorClose");
    connect(close_, &QToolButton::clicked, this, &PosFloorDialog::closeFloor);
    h->addWidget(close_);
}

void PosFloorDialog::buildBody() {
    const auto c = AppTheme::light().colors();
    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("floorOfflineBanner"));
    banner_->setAttribute(Qt::WA_StyledBackground);
    banner_->setStyleSheet(QStringLiteral("#floorOfflineBanner { background: %1; border-bottom: 1px solid %2; }")
                               .arg(AppTheme::hex(c.errorContainer), AppTheme::hex(c.error)));
    auto *bh = new QHBoxLayout(banner_);
    bh->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    bh->setSpacing(AppTheme::Spacing::sm);
    auto *bannerIcon = new QLabel(banner_);
    bannerIcon->setPixmap(line_icons::pixmap(QStringLiteral("cloud_off"), c.error, 20, devicePixelRatioF()));
    bh->addWidget(bannerIcon, 0, Qt::AlignTop);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("floorOfflineText"));
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setWordWrap(true);
    bannerText_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::hex(c.error)));
    bh->addWidget(bannerText_, 1);
    // Hidden until a refresh ends with saved data but a failed pull; rebuild() decides.
    banner_->hide();

    // Holds five pages: loading, error, empty, grid and detail. rebuild() selects them by pointer,
    // so the order in which they are added does not matter.
    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("floorBody"));

    loadingPage_ = new QWidget(body_);
    auto *lv = new QVBoxLayout(loadingPage_);
    spinner_ = new BusySpinner(36, loadingPage_);
    lv->addStretch(1);
    lv->addWidget(spinner_, 0, Qt::AlignHCenter);
    lv->addStretch(1);
    body_->addWidget(loadingPage_);

    errorPage_ = new QWidget(body_);
    auto *ev = new QVBoxLayout(errorPage_);
    errorText_ = new QLabel(errorPage_);
    errorText_->setObjectName(QStringLiteral("floorError"));
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setMaximumWidth(560);
    errorText_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(AppTheme::hex(c.error)));
    ev->addStretch(1);
    ev->addWidget(errorText_, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    body_->addWidget(errorPage_);

    emptyPage_ = new QWidget(body_);
    auto *mv = new QVBoxLayout(emptyPage_);
    emptyAdd_ = new QPushButton(QStringLiteral("Add table"), emptyPage_);
    emptyAdd_->setObjectName(QStringLiteral("floorEmptyAdd"));
    AppTheme::setButtonKind(emptyAdd_, AppTheme::ButtonKind::filled);
    emptyAdd_->setIcon(line_icons::icon(QStringLiteral("add"), Qt::white, 18));
    emptyAdd_->setCursor(Qt::PointingHandCursor);
    emptyAdd_->setFocusPolicy(Qt::TabFocus);
    emptyAdd_->setAutoDefault(false);
    connect(emptyAdd_, &QPushButton::clicked, this, [this] { run(addTable()); });
    mv->addStretch(1);
    mv->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
    mv->addStretch(1);
    body_->addWidget(emptyPage_);

    // Created without a parent because the scroll area takes ownership of it in scroller().
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("floorGrid"));
    // Table cards get a fixed height and no aspect ratio. The seat tiles below do the reverse:
    // height 0 and a ratio of width over height, so a tile 160 wide is about 152 high (160 /
    // 1.05).
    gridLayout_ = new TileFlowLayout(FloorTableCard::kMaxWidth, FloorTableCard::kHeight, 0, FloorTableCard::kGap, grid);
    gridLayout_->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::lg, AppTheme::Spacing::lg,
                                    AppTheme::Spacing::lg);
    gridScroll_ = scroller(body_, grid, "floorGridScroll");
    body_->addWidget(gridScroll_);

    detailPage_ = new QWidget(body_);
    detailPage_->setObjectName(QStringLiteral("floorDetail"));
    auto *dv = new QVBoxLayout(detailPage_);
    dv->setContentsMargins(0, AppTheme::Spacing::md, 0, 0);
    dv->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(AppTheme::Spacing::lg, 0, AppTheme::Spacing::lg, 0);
    row->setSpacing(AppTheme::Spacing::sm);
    zoneChip_ = chipLabel(detailPage_, c.surfaceVariant, c.onSurface, "floorDetailZone");
    row->addWidget(zoneChip_);
    tableBillChip_ = chipLabel(detailPage_, QColor::fromRgba(kTableBill), Qt::white, "floorDetailTableBillChip");
    tableBillChip_->setText(QStringLiteral("Table bill"));
    row->addWidget(tableBillChip_);
    busyText_ = new QLabel(detailPage_);
    busyText_->setTextFormat(Qt::PlainText);
    busyText_->setObjectName(QStringLiteral("floorDetailBusy"));
    busyText_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(AppTheme::hex(c.onSurfaceMuted)));
    row->addWidget(busyText_);
    detailManage_ = new QToolButton(detailPage_);
    detailManage_->setObjectName(QStringLiteral("floorDetailManage"));
    detailManage_->setIcon(line_icons::icon(QStringLiteral("edit"), c.onSurface, 20));
    detailManage_->setIconSize(QSize(20, 20));
    detailManage_->setToolTip(QStringLiteral("Edit / Delete table"));
    detailManage_->setAutoRaise(true);
    detailManage_->setCursor(Qt::PointingHandCursor);
    detailManage_->setFocusPolicy(Qt::TabFocus);
    connect(detailManage_, &QToolButton::clicked, this, [this] {
        // Tests the selection at click time, since a refresh may have cleared it after the table
        // vanished from the data.
        if (selected_) run(tableManageMenu(*selected_));
    });
    row->addWidget(detailManage_);
    row->addStretch(1);
    detailTableBill_ = new QPushButton(QStringLiteral("Table bill"), detailPage_);
    detailTableBill_->setObjectName(QStringLiteral("floorDetailTableBill"));
    AppTheme::setButtonKind(detailTableBill_, AppTheme::ButtonKind::filled);
    detailTableBill_->setCursor(Qt::PointingHandCursor);
    detailTableBill_->setFocusPolicy(Qt::TabFocus);
    detailTableBill_->setAutoDefault(false);
    connect(detailTableBill_, &QPushButton::clicked, this, [this] {
        if (selected_) run(openTableBillAndClose(*selected_));
    });
    row->addWidget(detailTableBill_);
    dv->addLayout(row);
    auto *seats = new QWidget;
    seats->setObjectName(QStringLiteral("floorSeats"));
    seatLayout_ = new TileFlowLayout(FloorSeatChip::kMaxWidth, 0, FloorSeatChip::kAspect, FloorSeatChip::kGap, seats);
    seatLayout_->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg,
                                    AppTheme::Spacing::lg);
    seatScroll_ = scroller(detailPage_, seats, "floorSeatScroll");
    dv->addWidget(seatScroll_, 1);
    body_->addWidget(detailPage_);
}

QWidget *PosFloorDialog::currentBody() const { return body_->currentWidget(); }
QWidget *PosFloorDialog::gridPage() const { return gridScroll_; }

// ---- building ---------------------------------------------------------------------------

void PosFloorDialog::rebuild() {
    // Brings the whole overlay in line with the current state and may be called at any time after
    // construction. Pages are chosen by priority: loading, then error, then no tables, then the
    // selected table, then the grid. The title and Back button follow the selection alone, so they
    // keep showing the table's name while its data reloads.
    const bool detail = selected_.has_value();
    leadIcon_->setVisible(!detail);
    back_->setVisible(detail);
    title_->setText(detail ? selected_->name : gridTitle(tables_));
    addTable_->setEnabled(!loading_);
    refresh_->setEnabled(!loading_);
    // Shown only over data that was really read. While loading, or when the local read failed too,
    // there is no saved floor on screen for the banner to describe.
    banner_->setVisible(offline_.has_value() && !loading_ && !error_);
    bannerText_->setText(offline_ ? QStringLiteral("Offline (") + *offline_ +
                                        QStringLiteral("): the floor as last saved on this computer.")
                                  : QString());
    spinner_->setRunning(loading_);

    if (loading_) {
        body_->setCurrentWidget(loadingPage_);
    } else if (error_) {
        errorText_->setText(*error_);
        body_->setCurrentWidget(errorPage_);
    } else if (tables_.empty()) {
        body_->setCurrentWidget(emptyPage_);
    } else if (detail) {
        // Tiles are rebuilt late, only when their page is about to show. A refresh made while a
        // table is open leaves the grid marked dirty until the user goes back, and going back
        // without new data reuses the existing cards.
        if (detailDirty_) rebuildDetail();
        body_->setCurrentWidget(detailPage_);
    } else {
        if (gridDirty_) rebuildGrid();
        body_->setCurrentWidget(gridScroll_);
    }
    // Comes last because the tiles may have just been replaced, and new ones start unfocused.
    applyFocus();
}

// Replaces all cards with one for each entry of tables_, in the same order, so that a position in
// cards_ is also a position in tables_ and tableFocus_ can index both.
void PosFloorDialog::rebuildGrid() {
    gridDirty_ = false;
    dropTiles(gridLayout_, cards_);
    QWidget *grid = gridScroll_->widget();
    for (size_t i = 0; i < tables_.size(); ++i) {
        auto *card = new FloorTableCard(tables_[i], grid);
        const int index = static_cast<int>(i);
        const int64_t id = tables_[i].id;
        // The position is enough here because refresh() marks the grid dirty whenever it replaces
        // tables_, so these cards are rebuilt before the grid page shows again.
        connect(card, &FloorTableCard::selected, this, [this, index] { selectTable(index); });
        // Looks the table up by id when the click comes and returns a copy. A pointer into tables_
        // would dangle once a refresh replaces the vector while the started coroutine is still
        // waiting. A table that is gone gives nullopt and the click does nothing.
        const auto table = [this, id]() -> std::optional<FloorTableGroup> {
            const FloorTableGroup *t = findTable(tables_, id);
            return t ? std::optional<FloorTableGroup>(*t) : std::nullopt;
        };
        connect(card, &FloorTableCard::secondaryClicked, this, [this, table] {
            // A secondary click can land on any card, so it has to test whether this table offers
            // a bill at all; the handler for the bill link below does not test that again.
            if (auto t = table(); t && offersTableBill(*t)) run(openTableBillAndClose(*t));
        });
        connect(card, &FloorTableCard::billRequested, this, [this, table] {
            if (auto t = table()) run(openTableBillAndClose(*t));
        });
        connect(card, &FloorTableCard::manageRequested, this, [this, table] {
            if (auto t = table()) run(tableManageMenu(*t));
        });
        // Without the sale screen's table bill the link would do nothing.
        if (!inputs_.onTableBill) card->billLink()->hide();
        gridLayout_->addWidget(card);
        // A widget added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        cards_.push_back(card);
    }
}

// Refills the chips, the texts and the seat tiles from selected_. The old tiles go before the
// check for a selection, so with no table selected the page simply ends up without seats.
void PosFloorDialog::rebuildDetail() {
    detailDirty_ = false;
    dropTiles(seatLayout_, chips_);
    if (!selected_) return;
    const FloorTableGroup &t = *selected_;
    const QString zone = t.zone.value_or(QString());
    zoneChip_->setText(zone);
    zoneChip_->setVisible(!zone.isEmpty());
    tableBillChip_->setVisible(t.hasTableBill());
    busyText_->setText(occupancyText(t) + QStringLiteral(" busy"));
    // Needs both a table that offers a bill and a callback to open it; without the callback the
    // button would do nothing.
    detailTableBill_->setVisible(offersTableBill(t) && inputs_.onTableBill);
    // One available action is enough to show the settings button. onSeatActions() then lists just
    // the actions that can be used.
    const bool actions = inputs_.onResumeSeat || inputs_.onClearSeat || inputs_.onTransferSeat || inputs_.onMergeSeat;
    QWidget *seats = seatScroll_->widget();
    for (size_t i = 0; i < t.seats.size(); ++i) {
        // A copy, which the handlers below capture, so a click still has valid seat data even if
        // selected_ has been replaced or cleared by then.
        const FloorSeatTile seat = t.seats[i];
        auto *chip = new FloorSeatChip(seat, actions, seats);
        const int index = static_cast<int>(i);
        connect(chip, &FloorSeatChip::clicked, this, [this, index, seat] {
            // Moves the keyboard focus to the clicked seat, but only if its table is still the
            // selected one; otherwise the index would belong to another table's seats.
            if (selected_ && selected_->id == seat.floorTableId) seatFocus_ = index;
            applyFocus();
            run(onSeatTap(seat));
        });
        connect(chip, &FloorSeatChip::secondaryClicked, this, [this, seat] {
            // Free seats have no actions. The settings button below needs no such test because
            // onSeatActions() makes it itself.
            if (seat.isOccupied()) run(onSeatActions(seat));
        });
        connect(chip, &FloorSeatChip::actionsRequested, this, [this, seat] { run(onSeatActions(seat)); });
        seatLayout_->addWidget(chip);
        chip->show();
        chips_.push_back(chip);
    }
}

// Marks the tile at the focus index and unmarks the rest, then scrolls the one on the visible page
// into view. Tiles may not exist yet or may be fewer than the index suggests, hence the range
// checks. This is the tiles' own focus mark, separate from Qt's keyboard focus.
void PosFloorDialog::applyFocus() {
    for (size_t i = 0; i < cards_.size(); ++i) cards_[i]->setFocused(static_cast<int>(i) == tableFocus_);
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setFocused(static_cast<int>(i) == seatFocus_);
    if (!selected_ && tableFocus_ >= 0 && size_t(tableFocus_) < cards_.size())
        gridScroll_->ensureWidgetVisible(cards_[size_t(tableFocus_)], 0, FloorTableCard::kGap);
    if (selected_ && seatFocus_ >= 0 && size_t(seatFocus_) < chips_.size())
        seatScroll_->ensureWidgetVisible(chips_[size_t(seatFocus_)], 0, FloorSeatChip::kGap);
}

// Keeps both indexes valid after the data changed. With focus on index 7 and 5 tables left, it
// moves to 4; without tables or seats it falls back to 0. selected_ must be up to date first, as
// the seat range comes from it.
void PosFloorDialog::clampFocus() {
    if (tables_.empty()) {
        tableFocus_ = 0;
        seatFocus_ = 0;
        return;
    }
    tableFocus_ = std::clamp(tableFocus_, 0, static_cast<int>(tables_.size()) - 1);
    const int seats = selected_ ? static_cast<int>(selected_->seats.size()) : 0;
    seatFocus_ = seats > 0 ? std::clamp(seatFocus_, 0, seats - 1) : 0;
}

void PosFloorDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus goes to the overlay itself and not to one of its buttons, because handleKey() leaves
    // Enter to a focused button and would then not open the focused tile.
    setFocus(Qt::OtherFocusReason);
}

// ---- refresh ----------------------------------------------------------------------------

QCoro::Task<void> PosFloorDialog::refresh() {
    // Turns null when the overlay is destroyed, which can happen during each wait below.
    QPointer<PosFloorDialog> self(this);
    // Numbers this refresh so that a slower, older one cannot overwrite newer data. If run 1 is
    // still waiting when run 2 starts, refreshRun_ is 2 and run 1 drops its result at the check
    // below, leaving the loading state for run 2 to end.
    const int run = ++refreshRun_;
    loading_ = true;
    error_.reset();
    offline_.reset();
    rebuild();

    std::optional<QString> pullFailure;
    try {
        // Thrown inside the try block on purpose: being signed out counts as a failed pull, so the
        // locally saved floor is still read and shown with the banner.
        if (!inputs_.api) throw std::runtime_error("Not signed in.");
        if (inputs_.pullFloor) co_await inputs_.pullFloor(*inputs_.api, inputs_.storeId);
        else co_await PosFloorSync::pullFromServer(*inputs_.api, inputs_.storeId);
    } catch (...) {
        // Only remembered, not final. The local read follows in either case, and the message
        // becomes the banner's text if that read succeeds.
        pullFailure = errorText(std::current_exception());
    }
    if (!self) co_return;

    std::vector<FloorTableGroup> tables;
    std::optional<QString> readFailure;
    try {
        auto &db = AppDatabase::instance();
        const int64_t storeId = inputs_.storeId;
        // Reads the tables and then the seats of this store, each by sort order with the id to
        // settle ties, so equal sort orders keep the same sequence from one refresh to the next.
        const sqldb::Rows tableRows = co_await db.query(
            "SELECT * FROM floor_tables WHERE store_id = ? ORDER BY sort_order ASC, id ASC", sqldb::args(storeId));
        if (!self) co_return;
        const sqldb::Rows seatRows = co_await db.query(
            "SELECT * FROM floor_seats WHERE store_id = ? ORDER BY sort_order ASC, id ASC", sqldb::args(storeId));
        if (!self) co_return;
        // Takes the sale screen's active table bill as well, so the grouped tables depend on more
        // than the two result sets.
        tables = groupFloor(tableRows, seatRows, inputs_.activeTableBillTableId);
    } catch (...) {
        readFailure = errorText(std::current_exception());
    }
    // Tests self first, since refreshRun_ is a member and may not be read once the overlay is
    // gone.
    if (!self || run != refreshRun_) co_return;

    loading_ = false;
    if (readFailure) {
        // A failed local read takes the whole page, and a pull failure is not reported beside it.
        // tables_ and the selection stay as they were, so a later successful refresh can return to
        // the same table.
        error_ = readFailure;
        rebuild();
        co_return;
    }
    offline_ = pullFailure;
    tables_ = std::move(tables);
    if (selected_) {
        // selected_ is a copy and would go on showing old seats, so it is fetched again by id. If
        // the table no longer exists, the overlay falls back to the grid.
        const FloorTableGroup *again = findTable(tables_, selected_->id);
        if (again) selected_ = *again;
        else selected_.reset();
    }
    clampFocus();
    gridDirty_ = true;
    detailDirty_ = true;
    rebuild();
}

// ---- navigation -------------------------------------------------------------------------

void PosFloorDialog::selectTable(int index) {
    // Opens the table at this position; an index outside tables_ is ignored. Keyboard focus moves
    // along with it, so going back finds the same card focused, and the seats start at the first
    // one.
    if (index < 0 || size_t(index) >= tables_.size()) return;
    selected_ = tables_[size_t(index)];
    tableFocus_ = index;
    seatFocus_ = 0;
    detailDirty_ = true;
    rebuild();
}

void PosFloorDialog::backToGrid() {
    // Without a selection the grid is already the target. tableFocus_ is left alone, so focus
    // returns to the table just left.
    if (!selected_) return;
    selected_.reset();
    rebuild();
}

// One step towards the exit: from the seats to the grid, from the grid out of the overlay.
void PosFloorDialog::stepBack() {
    if (selected_) backToGrid();
    else closeFloor();
}

void PosFloorDialog::closeFloor() {
    // Esc, the Close button and a finished seat action can all end up here. closing_ is not reset,
    // so onClose runs at most once.
    if (closing_) return;
    closing_ = true;
    if (inputs_.onClose) inputs_.onClose();
}

void PosFloorDialog::moveTableFocus(FloorKey key) {
    const QWidget *w = window();
    // Moving up or down needs the number of columns, which gridCols() works out from the width of
    // the window. The explicit namespace is required, because the plain name would find this
    // method.
    const int next = pos_floor_model::moveTableFocus(tableFocus_, static_cast<int>(tables_.size()), key,
                                                     gridCols(w ? w->width() : width()));
    if (next == tableFocus_) return;
    tableFocus_ = next;
    applyFocus();
}

void PosFloorDialog::moveSeatFocus(FloorKey key) {
    if (!selected_) return;
    const int next = pos_floor_model::moveSeatFocus(seatFocus_, static_cast<int>(selected_->seats.size()), key);
    if (next == seatFocus_) return;
    seatFocus_ = next;
    applyFocus();
}

// Does what a click on the focused tile does: opens the table in the grid, or opens or resumes the
// seat in the detail. The indexes are clamped again before use, and a table without seats does
// nothing.
void PosFloorDialog::activateFocused() {
    if (tables_.empty()) return;
    if (!selected_) {
        selectTable(std::clamp(tableFocus_, 0, static_cast<int>(tables_.size()) - 1));
        return;
    }
    if (selected_->seats.empty()) return;
    const int at = std::clamp(seatFocus_, 0, static_cast<int>(selected_->seats.size()) - 1);
    run(onSeatTap(selected_->seats[size_t(at)]));
}

// ---- keys -------------------------------------------------------------------------------

bool PosFloorDialog::eventFilter(QObject *watched, QEvent *event) {
    // An application filter sees the events of every object. Qt also sends a key press to the
    // window object, which is not a widget; without the type test one press could be handled
    // twice, and the cast below would be invalid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !isVisible()) return false;
    return handleKey(static_cast<QKeyEvent *>(event), static_cast<QWidget *>(watched));
}

// Tells whether something above the overlay should get the keys first: a popup known to
// EscCloseDialogs, a modal window or a Qt popup such as a menu. A key sent to a different window
// counts as well.
bool PosFloorDialog::popupOnTop(const QWidget *receiver) const {
    if (EscCloseDialogs::topPopup() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    return receiver && receiver->window() != window();
}

bool PosFloorDialog::handleKey(const QKeyEvent *event, const QWidget *receiver) {
    const FloorKey key = floorKeyOf(event->key(), event->modifiers());
    if (key == FloorKey::other) return false;
    // A button of the overlay reached with Tab presses on its own Enter.
    const QWidget *focus = QApplication::focusWidget();
    if (key == FloorKey::enter && qobject_cast<const QAbstractButton *>(focus) && isAncestorOf(focus)) return false;
    // Gathers all that decideKey() needs into plain values, so the key rules live in the model and
    // this method only carries out the decision.
    KeyState state;
    state.popupOnTop = popupOnTop(receiver);
    state.loading = loading_;
    state.closing = closing_;
    state.tableCount = static_cast<int>(tables_.size());
    state.tableSelected = selected_.has_value();
    state.selectedSeatCount = selected_ ? static_cast<int>(selected_->seats.size()) : 0;
    const KeyDecision decision = decideKey(key, state);
    switch (decision.action) {
    case KeyAction::stepBack:
        // Once closing, the overlay is on its way out: the key passes on untouched.
        if (!closing_) stepBack();
        break;
    case KeyAction::activate: activateFocused(); break;
    case KeyAction::moveTableFocus: moveTableFocus(key); break;
    case KeyAction::moveSeatFocus: moveSeatFocus(key); break;
    case KeyAction::none: break;
    }
    // True swallows the key so that no widget receives it; false lets Qt deliver it as usual.
    return decision.handled;
}

// ---- seats ------------------------------------------------------------------------------

void PosFloorDialog::run(QCoro::Task<void> task) { async::detached(std::move(task)); }

void PosFloorDialog::snack(const QString &text, std::optional<QColor> colour) const {
    // The method is const but the snack bar takes a non-const widget as its anchor, hence the
    // cast.
    showAppSnackBar(const_cast<PosFloorDialog *>(this), text.toStdString(), colour, app_snack_bar::kDefaultDuration);
}

QCoro::Task<std::optional<int>> PosFloorDialog::ask(QDialog *dialog) {
    // The dialogs passed in are children of the overlay and may be deleted with it during the
    // wait; the guard prevents a second deletion. Callers hand the dialog over and must not use it
    // after this returns.
    QPointer<QDialog> guard(dialog);
    std::optional<int> answer;
    if (inputs_.showDialog) answer = co_await inputs_.showDialog(dialog);
    else answer = co_await showAppDialog(dialog);
    if (guard) guard->deleteLater();
    co_return answer;
}

QCoro::Task<void> PosFloorDialog::onSeatTap(FloorSeatTile seat) {
    QPointer<PosFloorDialog> self(this);
    // Copies the callback into the coroutine, so it outlives the wait even if the overlay and its
    // inputs_ are destroyed meanwhile. An occupied seat is resumed and a free one opened; without
    // the matching callback the overlay stays as it is.
    const SeatAction action = seat.isOccupied() ? inputs_.onResumeSeat : inputs_.onOpenSeat;
    if (!action) co_return;
    co_await action(seat);
    // Closes only after the action has completed. If the action throws, this line is not reached
    // and the overlay stays open.
    if (self) closeFloor();
}

QCoro::Task<void> PosFloorDialog::openTableBillAndClose(FloorTableGroup table) {
    QPointer<PosFloorDialog> self(this);
    // Same pattern as onSeatTap(): a local copy of the callback, the wait, then closing if the
    // overlay still exists.
    const TableAction action = inputs_.onTableBill;
    if (!action) co_return;
    co_await action(std::move(table));
    if (self) closeFloor();
}

QCoro::Task<std::optional<FloorSeatTile>> PosFloorDialog::pickSeat(QString title, std::vector<FloorSeatTile> candidates) {
    std::vector<FloorChoiceDialog::Option> options;
    // Options are added in the order of candidates, so the chosen position can be used directly as
    // an index into it below.
    for (const FloorSeatTile &s : candidates) options.push_back({pickerText(s), false});
    auto *dialog = new FloorChoiceDialog(title, std::move(options), this);
    dialog->setObjectName(QStringLiteral("floorSeatPicker"));
    const std::optional<int> answer = co_await ask(dialog);
    const std::optional<size_t> index = FloorChoiceDialog::chosen(answer, candidates.size());
    if (!index) co_return std::nullopt;
    co_return candidates[*index];
}

QCoro::Task<void> PosFloorDialog::onSeatActions(FloorSeatTile tapped) {
    // Returns before any dialog is made, as a free seat has no bill to act on.
    if (!tapped.isOccupied()) co_return;
    QPointer<PosFloorDialog> self(this);
    // From here on the menu and each step use the seat that actionsSeat() finds in the current
    // tables_, which need not equal the tapped one.
    const FloorSeatTile seat = actionsSeat(tables_, tapped);
    enum class Act { resume, transfer, merge, clear };
    // Runs parallel to options: each action is pushed together with its text, so the chosen
    // position gives the action. A mirror of the table bill with all callbacks set yields resume
    // and clear, so position 1 means clear here, while on an ordinary seat it means transfer.
    std::vector<Act> acts;
    std::vector<FloorChoiceDialog::Option> options;
    if (inputs_.onResumeSeat) {
        acts.push_back(Act::resume);
        options.push_back({QStringLiteral("Resume bill"), false});
    }
    // A seat that only mirrors the table bill can be neither transferred nor merged.
    if (!seat.isTableBillMirror && inputs_.onTransferSeat) {
        acts.push_back(Act::transfer);
        options.push_back({QStringLiteral("Transfer to empty seat…"), false});
    }
    if (!seat.isTableBillMirror && inputs_.onMergeSeat) {
        acts.push_back(Act::merge);
        options.push_back({QStringLiteral("Merge into another seat…"), false});
    }
    if (inputs_.onClearSeat) {
        acts.push_back(Act::clear);
        options.push_back({QStringLiteral("Clear bill"), true});
    }
    if (acts.empty()) co_return;
    auto *menu = new FloorChoiceDialog(seat.label, std::move(options), this);
    menu->setObjectName(QStringLiteral("floorSeatActions"));
    const std::optional<int> answer = co_await ask(menu);
    // The menu was a wait too: inputs_ and tables_ may be read below only if the overlay still
    // exists.
    if (!self) co_return;
    const std::optional<size_t> chosen = FloorChoiceDialog::chosen(answer, acts.size());
    if (!chosen) co_return;

    switch (acts[*chosen]) {
    case Act::resume: {
        // Shares the path of a plain tap, so resuming from the menu closes the overlay as well.
        co_await onSeatTap(seat);
        co_return;
    }
    case Act::clear: {
        auto *confirm = new FloorConfirmDialog(QStringLiteral("Clear seat bill?"),
                                               QStringLiteral("Delete held bill on ") + seat.label + QStringLiteral("?"),
                                               QStringLiteral("Delete"), true, this);
        const std::optional<int> yes = co_await ask(confirm);
        // An empty answer also differs from Accepted, so closing the dialog without a choice
        // cancels the deletion.
        if (!self || yes != QDialog::Accepted) co_return;
        const SeatAction clear = inputs_.onClearSeat;
        co_await clear(seat);
        if (!self) co_return;
        // The clear callback reports no result, so the floor is reloaded each time it completes.
        // Transfer and merge reload only when their callback returns true.
        co_await refresh();
        co_return;
    }
    case Act::transfer: {
        // Gathered after the menu closed, so the list reflects tables_ as it is now, including a
        // refresh that ended while the menu was open.
        std::vector<FloorSeatTile> free = transferCandidates(tables_);
        if (free.empty()) {
            snack(QStringLiteral("No empty seat available for transfer."));
            co_return;
        }
        const std::optional<FloorSeatTile> to =
            co_await pickSeat(QStringLiteral("Transfer ") + seat.label + QStringLiteral(" to"), std::move(free));
        if (!self || !to) co_return;
        const SeatMove transfer = inputs_.onTransferSeat;
        const bool moved = co_await transfer(seat, *to);
        // A transfer that returns false changed nothing to show, so the reload is skipped. The
        // overlay stays open either way.
        if (self && moved) co_await refresh();
        co_return;
    }
    case Act::merge: {
        // Takes the source seat along, since the targets depend on which bill is being moved.
        std::vector<FloorSeatTile> busy = mergeCandidates(tables_, seat);
        if (busy.empty()) {
            snack(QStringLiteral("No other occupied seat to merge into."));
            co_return;
        }
        const std::optional<FloorSeatTile> into =
            co_await pickSeat(QStringLiteral("Merge ") + seat.label + QStringLiteral(" into"), std::move(busy));
        if (!self || !into) co_return;
        // Merging asks once more before it combines two bills, naming source and target; a
        // transfer goes to an empty seat and runs straight after the pick.
        auto *confirm = new FloorConfirmDialog(
            QStringLiteral("Merge bills?"),
            QStringLiteral("Move all items from ") + seat.label + QStringLiteral(" into ") + into->label + QStringLiteral("."),
            QStringLiteral("Merge"), false, this);
        const std::optional<int> yes = co_await ask(confirm);
        // Checked after the second dialog as well, because each wait is another chance for the
        // overlay to be destroyed.
        if (!self || yes != QDialog::Accepted) co_return;
        const SeatMove merge = inputs_.onMergeSeat;
        const bool merged = co_await merge(seat, *into);
        if (self && merged) co_await refresh();
        co_return;
    }
    }
}

