/*
 * Shows a store's home page: a store card, four counters and a grid of painted action tiles. The
 * constructor builds the fixed widgets once; afterwards rebuild() copies controller state, loaded
 * counts and focusIndex_ into them, and runs on controller signals, after a count load and on
 * focus moves. The grid holds the real keyboard focus and hands keys to onKey(), while tiles
 * report clicks to tapTile(); both go through setFocusIndex(), which also remembers the position
 * per store. Work that resumes later, in timers or the count coroutine, checks a QPointer before
 * touching the page.
 */
#include "features/store/dashboard/store_dashboard_page.h"

#include "core/widgets/focus_keys.h"
#include "core/utils/plain_text.h"

#include "core/network/connectivity_service.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/line_icons.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/session/website_address.h"
#include "features/sync/app_controllers.h"
#include "features/sync/sync_controller.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

namespace {

// A function-local static, so positions outlive any one page: a page created later for the same
// store in the same run starts on the tile last used. It has no lock, so keep its use on the GUI
// thread.
std::map<int64_t, int> &rememberedFocusMap() {
    static std::map<int64_t, int> remembered;
    return remembered;
}

QColor tint(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// A radius of half the box gives a circle: the counters pass 44 and 22 for one, while the store
// card passes 56 and 14 and gets a rounded square.
QLabel *iconSquare(const QString &icon, const QColor &color, int box, int glyph, int radius, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setFixedSize(box, box);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(line_icons::pixmap(icon, color, glyph, 2.0));
    l->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: %2px;")
                         .arg(AppTheme::hex(tint(color, 0x1F)))
                         .arg(radius));
    return l;
}

QLabel *pill(const QString &text, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border: none; border-radius: 9px; padding: 2px 8px;"
                                    "font-size: 11px; font-weight: 600;")
                         .arg(AppTheme::hex(tint(color, 0x1F)), AppTheme::hex(color)));
    // Keeps the pill at its text's own size, so the row layout neither stretches nor squeezes it.
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

// A one-line label that cuts its text with an ellipsis when squeezed.
class StoreNameLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A plain one-line QLabel asks for its whole text as minimum width, which would stop the row
    // from shrinking. Asking only for the width of "Store…" lets the layout squeeze the label, and
    // paintEvent() then cuts the text.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("Store…")), QLabel::minimumSizeHint().height()}; }

protected:
    // Cuts only the drawn string; text() still returns the whole name. QLabel's own painting is
    // not called, so an alignment or text format set on the label does not change what is drawn
    // here.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace

namespace store_dashboard {

// One quick action, painted; never a focus target of its own.
class ActionTile : public QWidget {
public:
    // The index is what onClick gets back, so it must equal the tile's place in cardKeys_.
    // WA_Hover makes Qt repaint on enter and leave, which the underMouse() border colour needs.
    // Without NoFocus a tile could take the keyboard focus away from the grid.
    ActionTile(int index, QWidget *parent) : QWidget(parent), index_(index) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    void setAction(const StoreDashboardPage::Action &a, bool highlighted) {
        action_ = a;
        highlighted_ = highlighted;
        setObjectName(QStringLiteral("dashboardTile:") + a.title);
        setToolTip(a.subtitle);
        update();
    }
    bool highlighted() const { return highlighted_; }
    std::function<void(int)> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acts on release, and only while the pointer is still inside, so dragging off the tile
        // before letting go cancels the click.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick(index_);
    }
    void paintEvent(QPaintEvent *) override {
        const AppTheme theme = AppTheme::light();
        const auto &c = theme.colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal bw = highlighted_ ? 2.0 : 1.0;
        // A pen is centred on its path, so the frame moves in by half the pen width to keep the
        // border inside the widget: 1 px for the highlighted 2 px border, half a pixel for the
        // normal one.
        const QRectF frame = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.setPen(QPen(highlighted_ ? c.secondary : (underMouse() ? c.outline : c.divider), bw));
        p.setBrush(highlighted_ ? c.highlightRow : c.surface);
        p.drawRoundedRect(frame, AppTheme::Radius::lg, AppTheme::Radius::lg);

        const int pad = 18;
        const int box = 48;
        const QRectF square(pad, height() / 2.0 - box / 2.0, box, box);
        p.setPen(Qt::NoPen);
        p.setBrush(tint(action_.color, 0x1F));
        p.drawRoundedRect(square, 12, 12);
        p.drawPixmap(QPointF(square.center().x() - 13, square.center().y() - 13),
                     line_icons::pixmap(action_.icon, action_.color, 26, devicePixelRatioF()));

        const int chevronW = 20;
        // QRectF::right() is x plus width, so the square ends at 18 + 48 = 66 and the text starts
        // at 82. The right edge leaves out the padding, the chevron and a gap of 8: in a tile 400
        // px wide the text runs from 82 to 354.
        const int left = int(square.right()) + 16;
        const int right = width() - pad - chevronW - 8;
        QFont titleFont = theme.font(AppTheme::TextRole::subtitle);
        titleFont.setWeight(QFont::Bold);
        QFont subFont = theme.font(AppTheme::TextRole::label);
        subFont.setWeight(QFont::Normal);
        const QFontMetrics tm(titleFont), sm(subFont);
        // Title, a gap of 4 and subtitle are centred as one block, so the tile's height can change
        // without moving the two lines apart.
        const int block = tm.height() + 4 + sm.height();
        const int top = height() / 2 - block / 2;

        // The badge after the title: "Offline" for in-app actions, a new-window icon for the website.
        QFont badgeFont = theme.font(AppTheme::TextRole::caption);
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::DemiBold);
        const QFontMetrics bm(badgeFont);
        const int badgeW = action_.opensWebsite ? 16 : bm.horizontalAdvance(QStringLiteral("Offline")) + 14;
        // The badge's width and its gap come off before the title is cut, so a long title loses
        // letters and the badge keeps its place. With 272 px of text room and the 16 px website
        // icon, 248 px are left for the title.
        const int titleRoom = std::max(0, right - left - badgeW - 8);
        const QString title = tm.elidedText(action_.title, Qt::ElideRight, titleRoom);
        p.setFont(titleFont);
        p.setPen(highlighted_ ? action_.color : c.onSurface);
        const int titleW = tm.horizontalAdvance(title);
        p.drawText(QRect(left, top, titleW + 2, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The badge follows the title as drawn, after any cut, so it sits right behind a short
        // title instead of at the right edge.
        const int bx = left + titleW + 8;
        const int cy = top + tm.height() / 2;
        if (action_.opensWebsite) {
            p.drawPixmap(QPoint(bx, cy - 8), line_icons::pixmap("open_in_new", c.onSurfaceMuted, 16, devicePixelRatioF()));
        } else {
            const QRectF badge(bx, cy - 9, badgeW, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(tint(c.success, 0x1F));
            p.drawRoundedRect(badge, 9, 9);
            p.setFont(badgeFont);
            p.setPen(c.success);
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("Offline"));
        }
        p.setFont(subFont);
        p.setPen(c.onSurfaceMuted);
        const int subW = std::max(0, right - left);
        p.drawText(QRect(left, top + tm.height() + 4, subW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(action_.subtitle, Qt::ElideRight, subW));
        p.drawPixmap(QPoint(width() - pad - chevronW, height() / 2 - 10),
                     line_icons::pixmap("chevron_right", highlighted_ ? action_.color : c.onSurfaceMuted, 20,
                                        devicePixelRatioF()));
    }

private:
    int index_;
    bool highlighted_ = false;
    StoreDashboardPage::Action action_;
};

// Places its tiles by hand, without a layout. Its height is fixed from its width and the tile
// count, so the column around it gives it just the room its rows need. It reads the tiles straight
// from page_->cardKeys_, which makes the page the one place that adds or removes them.
class ActionGrid : public QWidget {
public:
    ActionGrid(StoreDashboardPage *page, QWidget *parent) : QWidget(parent), page_(page) {
        setObjectName(QStringLiteral("dashboard_actions"));
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    int columns() const { return StoreDashboardPage::columnsFor(width()); }
    int heightFor(int w, int count) const {
        const int cols = StoreDashboardPage::columnsFor(w);
        // Rounds up, so a partly filled last row counts: 12 tiles in 3 columns give (12 + 2) / 3 =
        // 4 rows, and 13 would give 5. With no tiles the result is 0 rows, and the early return
        // keeps the gap term from going negative.
        const int rows = (count + cols - 1) / cols;
        if (rows == 0) return 0;
        return rows * tileHeight(w) + (rows - 1) * StoreDashboardPage::kGridGap;
    }
    static int tileWidth(int w) {
        const int cols = StoreDashboardPage::columnsFor(w);
        // The gaps between columns come off before the rest is shared out. The floor of 1 keeps
        // the width positive in a grid narrower than its gaps, as before the first real layout.
        return std::max(1, (w - (cols - 1) * StoreDashboardPage::kGridGap) / cols);
    }
    static int tileHeight(int w) { return int(tileWidth(w) / StoreDashboardPage::kTileAspect); }
    // Runs from resizeEvent() and also from rebuild(), because a change in the number of tiles
    // does not by itself resize the grid.
    void layoutTiles() {
        const auto &tiles = page_->cardKeys_;
        const int w = width();
        const int cols = columns();
        const int tw = tileWidth(w), th = tileHeight(w);
        for (size_t i = 0; i < tiles.size(); ++i) {
            // Tiles fill row by row: index 7 in three columns lands in row 2, column 1, counting
            // from 0. moveFocus() uses the same arithmetic, so the two must change together or the
            // arrow keys will no longer match the picture.
            const int row = int(i) / cols, col = int(i) % cols;
            tiles[i]->setGeometry(col * (tw + StoreDashboardPage::kGridGap), row * (th + StoreDashboardPage::kGridGap),
                                  tw, th);
        }
        const int h = heightFor(w, int(tiles.size()));
        // Setting a new height resizes the grid and can lead back here through resizeEvent(). By
        // then minimumHeight() already holds h, so the nested pass places the tiles and stops.
        if (minimumHeight() != h) setFixedHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutTiles(); }
    void keyPressEvent(QKeyEvent *e) override {
        // A key the page does not want goes to QWidget, which ignores it, so Qt offers it to the
        // parent widgets. That is how Alt with an arrow still reaches its own handler.
        if (!page_->onKey(e)) QWidget::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override {
        QWidget::focusOutEvent(e);
        page_->onGridFocusOut();
    }
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    StoreDashboardPage *page_;
};

} // namespace store_dashboard

using store_dashboard::ActionGrid;
using store_dashboard::ActionTile;

StoreDashboardPage::StoreDashboardPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(kPageKey));
    const AppTheme theme = AppTheme::light();
    const auto &c = theme.colors();
    // Only read here, not stored again: a store without a remembered position starts on the first
    // tile and gets an entry once the focus moves.
    focusIndex_ = rememberedFocus(storeId_).value_or(0);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so resizing the window changes the grid's width and
    // with it the column count. NoFocus below keeps the scroll area from taking the arrow keys
    // that should move between tiles.
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    // Has no parent yet; setWidget() further down makes the scroll area its owner.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                               AppTheme::Spacing::xl);
    column->setSpacing(AppTheme::Spacing::xl);

    // 1. Store card.
    auto *storeCard = new QFrame(content);
    storeCard->setObjectName(QStringLiteral("dashboardStoreCard"));
    AppTheme::setCard(storeCard);
    auto *cardRow = new QHBoxLayout(storeCard);
    cardRow->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg + 4, AppTheme::Spacing::xl,
                                AppTheme::Spacing::lg + 4);
    cardRow->setSpacing(AppTheme::Spacing::lg);
    cardRow->addWidget(iconSquare(QStringLiteral("storefront"), c.primary, 56, 30, 14, storeCard));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Spacing::xs);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppTheme::Spacing::md);
    storeName_ = new StoreNameLabel(storeCard);
    // The name is store data, so one that looks like rich text must still be measured as plain
    // characters.
    storeName_->setTextFormat(Qt::PlainText);
    storeName_->setObjectName(QStringLiteral("dashboardStoreName"));
    AppTheme::setTextRole(storeName_, AppTheme::TextRole::headline);
    storeName_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameRow->addWidget(storeName_, 0);
    auto *offlineFirst = pill(QStringLiteral("Offline First"), c.success, storeCard);
    offlineFirst->setObjectName(QStringLiteral("dashboardOfflineFirst"));
    nameRow->addWidget(offlineFirst, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    storeLine_ = new QLabel(storeCard);
    storeLine_->setTextFormat(Qt::PlainText);
    storeLine_->setObjectName(QStringLiteral("dashboardStoreLine"));
    AppTheme::setTextRole(storeLine_, AppTheme::TextRole::label);
    texts->addLayout(nameRow);
    texts->addWidget(storeLine_);
    cardRow->addLayout(texts, 1);
    dashboardButton_ = new QPushButton(QStringLiteral("Online Dashboard"), storeCard);
    dashboardButton_->setObjectName(QStringLiteral("dashboardOnlineButton"));
    AppTheme::setButtonKind(dashboardButton_, AppTheme::ButtonKind::filled);
    dashboardButton_->setIcon(line_icons::icon(QStringLiteral("open_in_browser"), c.onPrimary, 18));
    dashboardButton_->setIconSize(QSize(18, 18));
    dashboardButton_->setMinimumHeight(AppTheme::Size::control + 4);
    dashboardButton_->setCursor(Qt::PointingHandCursor);
    connect(dashboardButton_, &QPushButton::clicked, this, [this] { openOnlineDashboard(); });
    cardRow->addWidget(dashboardButton_, 0, Qt::AlignVCenter);
    column->addWidget(storeCard);

    // 2. Four counters of equal width.
    auto *countersRow = new QHBoxLayout;
    countersRow->setSpacing(AppTheme::Spacing::lg);
    // The order is fixed: rebuild() fills counters_ by position, with 0 to 2 for products,
    // categories and brands and 3 for pending changes. Moving an entry here means moving its index
    // there.
    const struct {
        const char *caption;
        const char *icon;
        QColor accent;
        const char *name;
    } counterDefs[] = {
        {"Local Products", "inventory", AppTheme::accent(0), "dashboardCountProducts"},
        {"Categories", "category", AppTheme::accent(3), "dashboardCountCategories"},
        {"Brands", "tag", AppTheme::accent(2), "dashboardCountBrands"},
        {"Pending Sync", "cloud_upload", c.success, "dashboardCountPending"},
    };
    for (const auto &def : counterDefs) {
        Counter counter;
        counter.card = new QFrame(content);
        counter.card->setObjectName(QString::fromLatin1(def.name) + QStringLiteral("Card"));
        AppTheme::setCard(counter.card);
        auto *row = new QHBoxLayout(counter.card);
        row->setContentsMargins(AppTheme::Spacing::lg + 2, AppTheme::Spacing::lg, AppTheme::Spacing::lg,
                                AppTheme::Spacing::lg);
        row->setSpacing(AppTheme::Spacing::md + 2);
        counter.icon = iconSquare(QString::fromLatin1(def.icon), def.accent, 44, 24, 22, counter.card);
        row->addWidget(counter.icon);
        auto *vals = new QVBoxLayout;
        vals->setSpacing(0);
        counter.value = new QLabel(QStringLiteral("..."), counter.card);
        counter.value->setObjectName(QString::fromLatin1(def.name));
        AppTheme::setTextRole(counter.value, AppTheme::TextRole::headline);
        auto *caption = new QLabel(QString::fromLatin1(def.caption), counter.card);
        AppTheme::setTextRole(caption, AppTheme::TextRole::label);
        // The object name picks out the pending tile, here and again below the caption. If the
        // name changed in the table alone, refused_ and waiting_ would not be created, and
        // rebuild() uses both without a check.
        if (QString::fromLatin1(def.name) == QStringLiteral("dashboardCountPending")) {
            // Changes the server refused for good: told beside the count in red, the
            // server's text on hover.
            auto *valueRow = new QHBoxLayout;
            valueRow->setSpacing(AppTheme::Spacing::sm);
            refused_ = new QLabel(counter.card);
            refused_->setTextFormat(Qt::PlainText);
            refused_->setObjectName(QStringLiteral("dashboardRefused"));
            AppTheme::setTextRole(refused_, AppTheme::TextRole::label);
            refused_->hide();
            valueRow->addWidget(counter.value);
            valueRow->addWidget(refused_, 0, Qt::AlignVCenter);
            valueRow->addStretch(1);
            vals->addLayout(valueRow);
        } else {
            vals->addWidget(counter.value);
        }
        vals->addWidget(caption);
        if (QString::fromLatin1(def.name) == QStringLiteral("dashboardCountPending")) {
            // Rows the server keeps failing on, which the push steps past.
            waiting_ = new QLabel(counter.card);
            waiting_->setObjectName(QStringLiteral("dashboardWaiting"));
            waiting_->setTextFormat(Qt::PlainText);
            waiting_->setWordWrap(true);
            AppTheme::setTextRole(waiting_, AppTheme::TextRole::label);
            waiting_->hide();
            vals->addWidget(waiting_);
        }
        row->addLayout(vals, 1);
        countersRow->addWidget(counter.card, 1);
        counters_.push_back(counter);
    }
    column->addLayout(countersRow);

    // 3. Heading.
    auto *headingBox = new QVBoxLayout;
    headingBox->setSpacing(AppTheme::Spacing::xs);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(AppTheme::Spacing::sm);
    auto *bolt = new QLabel(content);
    bolt->setPixmap(line_icons::pixmap(QStringLiteral("bolt"), AppTheme::accent(2), 22, 2.0));
    bolt->setFixedSize(22, 22);
    auto *heading = new QLabel(QStringLiteral("Quick Actions (Offline Tools)"), content);
    heading->setObjectName(QStringLiteral("dashboardActionsHeading"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    headingRow->addWidget(bolt);
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    auto *hint = new QLabel(
        QStringLiteral("Arrow keys move focus \u2022 Enter opens. Work 100% offline; syncs when online."), content);
    hint->setObjectName(QStringLiteral("dashboardActionsHint"));
    AppTheme::setTextRole(hint, AppTheme::TextRole::caption);
    headingBox->addLayout(headingRow);
    headingBox->addWidget(hint);
    column->addLayout(headingBox);

    // 4. The grid.
    grid_ = new ActionGrid(this, content);
    column->addWidget(grid_);
    // Takes up spare height below the grid, so in a tall window the cards stay together at the
    // top.
    column->addStretch(1);
    scroll_->setWidget(content);
    // Focus given to the page lands on the grid, so code that focuses a page need not know which
    // child handles the keys.
    setFocusProxy(grid_);

    scrollAnimation_.setDuration(kScrollMs);
    scrollAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    // The animation only produces numbers; this is where they move the scroll bar.
    // scrollFocusedIntoView() sets the start and end.
    connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });

    // Must come after all widgets are built: rebuild() uses the labels, the counters and the grid
    // without checking them, and once connected a controller signal can call it.
    bindControllers();
    rebuild();
    // The first frame always shows "..."; a quick worker must not skip it.
    QTimer::singleShot(0, this, [this] { async::detached(loadCounts()); });
    ensureGridKeyboardFocus();
    // scrollFocusedIntoView() puts off its own work by one more turn of the event loop, so the
    // position is measured two turns from now, when the tiles have had a chance to get their
    // geometry.
    QTimer::singleShot(0, this, [this] { scrollFocusedIntoView(); });
}

// Stops the animation before the child widgets are destroyed, so no late value is sent to the
// scroll bar.
StoreDashboardPage::~StoreDashboardPage() { scrollAnimation_.stop(); }

QWidget *StoreDashboardPage::gridFocus() const { return grid_; }

int StoreDashboardPage::columns() const { return grid_->columns(); }

// The limit itself still counts as narrow: 900 gives two columns and 901 gives three.
int StoreDashboardPage::columnsFor(int gridWidth) { return gridWidth > 900 ? 3 : 2; }

// Gives the new index, or nothing when the step would leave the grid; there is no wrapping. With
// 12 tiles in 3 columns, going down from 2 gives 5, going right from 2 gives nothing, and going
// down from 10 gives 13, which is past the end and so nothing.
std::optional<int> StoreDashboardPage::moveFocus(int focusIndex, int columns, int count, int dx, int dy) {
    if (count <= 0 || columns <= 0) return std::nullopt;
    const int row = focusIndex / columns;
    const int col = focusIndex % columns;
    const int newCol = col + dx;
    const int newRow = row + dy;
    // Negative rows have to be caught here: going up from 2 in three columns would give -1, which
    // the check against count below lets through.
    if (newCol < 0 || newCol >= columns || newRow < 0) return std::nullopt;
    const int next = newRow * columns + newCol;
    if (next >= count) return std::nullopt;
    return next;
}

std::optional<int> StoreDashboardPage::rememberedFocus(int64_t storeId) {
    const auto &m = rememberedFocusMap();
    // Uses find() rather than the index operator, so asking about a store does not create an
    // entry. An empty result means no position was stored, which differs from a stored 0.
    if (auto it = m.find(storeId); it != m.end()) return it->second;
    return std::nullopt;
}

QString StoreDashboardPage::countText(const std::optional<CatalogCounts> &counts, bool loading,
                                      int64_t CatalogCounts::*field) {
    // Loaded counts win over the loading flag, so a reload leaves the numbers on screen instead of
    // going back to "...". Without counts the text is "..." while loading and "0" once a first
    // load has failed.
    if (counts) return QString::number((*counts).*field);
    return loading ? QStringLiteral("...") : QStringLiteral("0");
}

void StoreDashboardPage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    // The id has to change first, because the remembered focus, the title, the store line and the
    // count query below all depend on it.
    storeId_ = storeId;
    focusIndex_ = rememberedFocus(storeId_).value_or(0);
    rebuild();
    async::detached(loadCounts());
}

// Each block runs only while its pointer is still null, so the method can be called again without
// connecting a signal twice. It does not refresh the page itself; callers run rebuild()
// afterwards.
void StoreDashboardPage::bindControllers() {
    if (!auth_ && (auth_ = app_controllers::find<AuthController>(this)))
        connect(auth_, &AuthController::changed, this, [this] { rebuild(); });
    if (!session_ && (session_ = app_controllers::find<StoreSessionController>(this)))
        connect(session_, &StoreSessionController::changed, this, [this] { rebuild(); });
    if (!sync_ && (sync_ = app_controllers::find<SyncController>(this)))
        connect(sync_, &SyncController::changed, this, [this] {
            // A finished run may have brought products, categories and brands in.
            const bool wasSyncing = syncRunning_;
            syncRunning_ = sync_->state().status == SyncStatus::syncing;
            // The counts are read again only when the status goes from syncing to something else,
            // however the run ended, and not on every changed signal in between.
            if (wasSyncing && !syncRunning_) async::detached(loadCounts());
            rebuild();
        });
    if (!connectivity_ && (connectivity_ = app_controllers::find<ConnectivityService>(this)))
        connect(connectivity_, &ConnectivityService::changed, this, [this] { rebuild(); });
}

void StoreDashboardPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A controller that was not found at construction gets another try whenever the page is shown.
    // Once all four are bound, showing the page does no extra work here.
    if (!auth_ || !session_ || !sync_ || !connectivity_) {
        bindControllers();
        rebuild();
    }
}

// The place in this list is also the tile's index and the value of focusIndex_, so a new entry in
// the middle shifts every later tile. The list is made anew on each call; rebuild() uses it for
// the looks, onKey() and tapTile() for the callback.
std::vector<StoreDashboardPage::Action> StoreDashboardPage::actions() {
    using S = StoreNavSection;
    const auto open = [this](S section) {
        // session_ is read when the tile is tapped, not when the list is made, so a controller
        // bound in the meantime is used. While there is none, the tap opens nothing.
        return [this, section] {
            if (session_) session_->openSection(section);
        };
    };
    const auto a = [](int i) { return AppTheme::accent(i); };
    return {
        {"Create POS", "Start new bill, scan items & checkout", "point_of_sale", a(0), open(S::pos)},
        {"Orders", "View recent orders & bill history", "receipt", a(1), open(S::orders)},
        {"Quick Add a Product", "Fast entry with minimal fields", "bolt", a(2), open(S::productQuickAdd)},
        {"List All Products", "Manage local catalog & inventory", "inventory", a(6), open(S::products)},
        {"Add a Product", "Full product form with details", "add_box", a(4), open(S::productAdd)},
        {"Products Label", "Print barcode labels offline", "qr", a(3), open(S::productLabel)},
        {"Store QR Code", "Customer scan & shop QR card", "qr", a(5), open(S::storeQr)},
        {"Product Category", "Manage item categories offline", "category", a(3), open(S::categories)},
        {"Product Brands", "Manage store brands offline", "tag", a(2), open(S::brands)},
        {"Product Units", "Pcs, Kg, Box, Litre measurements", "ruler", a(4), open(S::units)},
        {"Product Taxes", "GST rates & tax configuration", "percent", a(5), open(S::taxes)},
        {"Online Dashboard", "Open full website in browser", "open_in_browser", a(0), [this] { openOnlineDashboard(); },
         true},
    };
}

QString StoreDashboardPage::storeTitle() const {
    std::optional<SellerStore> store;
    if (auth_ && session_) store = session_->storeOf(auth_->stores());
    // Falls back to the number, such as "Store #7" for id 7, when a controller is not bound, the
    // store is not found or it has no name. A name that is set but empty is returned as it is.
    if (!store || !store->name) return QStringLiteral("Store #%1").arg(storeId_);
    return QString::fromStdString(*store->name);
}

// Writes the whole visible state each time instead of tracking what changed, so any signal may
// call it. A controller not yet bound has a default: no connectivity service reads as online, and
// no sync controller as nothing pending, refused or waiting.
void StoreDashboardPage::rebuild() {
    const auto c = AppTheme::light().colors();
    const QString name = storeTitle();
    storeName_->setText(name);
    storeName_->setToolTip(plain_text::toolTip(name));
    const bool online = connectivity_ ? connectivity_->isOnline() : true;
    storeLine_->setText(QStringLiteral("Store ID: #%1 \u2022 %2")
                            .arg(storeId_)
                            .arg(online ? QStringLiteral("Online & Sync Ready")
                                        : QStringLiteral("Offline Mode (Local Storage)")));

    counters_[0].value->setText(countText(counts_, loading_, &CatalogCounts::products));
    counters_[1].value->setText(countText(counts_, loading_, &CatalogCounts::categories));
    counters_[2].value->setText(countText(counts_, loading_, &CatalogCounts::brands));
    const int pending = sync_ ? sync_->state().pendingCount : 0;
    const int refused = sync_ ? sync_->state().refusedCount : 0;
    counters_[3].value->setText(QString::number(pending));
    // Refused changes outrank pending ones: 3 pending with 1 refused shows the error colour, 3
    // pending alone the warning colour, and none of either the success colour.
    const QColor pendingAccent = refused > 0 ? c.error : pending < 1 ? c.success : c.warning;
    refused_->setVisible(refused > 0);
    refused_->setText(QString::number(refused) + QStringLiteral(" refused"));
    refused_->setProperty("accent", AppTheme::hex(c.error));
    refused_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::hex(c.error)));
    // A row the server keeps failing on waits aside: the tile says how many, and why.
    const std::string waiting = sync_ ? syncWaitingText(sync_->state()) : std::string();
    waiting_->setVisible(!waiting.empty());
    waiting_->setText(QString::fromStdString(waiting));
    waiting_->setToolTip(sync_ ? plain_text::toolTip(sync_->state().waitingItem.value_or("")) : QString());
    waiting_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::hex(c.warning)));
    // sync_ needs no check of its own here, since refused can be above 0 only when it is set.
    counters_[3].card->setToolTip(refused > 0 ? plain_text::toolTip(sync_->state().refusedMessage.value_or(""))
                                              : QString());
    counters_[3].value->setProperty("accent", AppTheme::hex(pendingAccent));
    counters_[3].icon->setPixmap(line_icons::pixmap(QStringLiteral("cloud_upload"), pendingAccent, 24, 2.0));
    // Replaces the style sheet that iconSquare() set, so the corner radius must be given again.
    // The 22 matches the one passed there for the 44 px box; change both together to keep the
    // circle.
    counters_[3].icon->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 22px;")
                                         .arg(AppTheme::hex(tint(pendingAccent, 0x1F))));

    const std::vector<Action> list = actions();
    // Must run before the loop below, which indexes cardKeys_ by the list's positions and relies
    // on one tile per action.
    ensureCardKeys(int(list.size()));
    if (focusIndex_ >= int(list.size())) {
        // An index past the end is put back to 0 on the next turn of the event loop, which also
        // overwrites the remembered position.
        QPointer<StoreDashboardPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->setFocusIndex(0);
        });
    }
    for (size_t i = 0; i < list.size(); ++i) cardKeys_[i]->setAction(list[i], int(i) == focusIndex_);
    // New tiles have no useful geometry until this call, and when the grid's width is unchanged no
    // resize event would place them.
    grid_->layoutTiles();
}

// Keeps the tiles it has and adds or removes only the difference at the end, so indexes given to
// earlier tiles stay right. With a steady count, rebuild() creates no widgets.
void StoreDashboardPage::ensureCardKeys(int count) {
    while (int(cardKeys_.size()) < count) {
        auto *tile = new ActionTile(int(cardKeys_.size()), grid_);
        tile->onClick = [this](int i) { tapTile(i); };
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        cardKeys_.push_back(tile);
    }
    while (int(cardKeys_.size()) > count) {
        // Deleting a child also takes it out of the grid's child list, so the grid will not delete
        // it a second time.
        delete cardKeys_.back();
        cardKeys_.pop_back();
    }
}

// The store id is copied before the wait, so the query does not depend on the page while it runs.
// A failure leaves counts_ alone: earlier numbers stay, and with none countText() shows "0".
QCoro::Task<void> StoreDashboardPage::loadCounts() {
    QPointer<StoreDashboardPage> self(this);
    const int64_t storeId = storeId_;
    try {
        const CatalogCounts counts = co_await CatalogRepository::counts(storeId);
        // The page may have been destroyed during the wait, so this check has to come before any
        // member is touched.
        if (!self) co_return;
        counts_ = counts;
        loading_ = false;
        rebuild();
    } catch (...) {
        // The query can also fail after the page has gone, so the error path needs the same check.
        if (!self) co_return;
        loading_ = false;
        rebuild();
    }
}

// The result tells the grid whether the key was used. An arrow at the edge of the grid moves
// nothing but still counts as used, so it does not pass on to a parent widget.
bool StoreDashboardPage::onKey(QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress) return false;
    // An arrow with Alt or Control held is someone else's (Alt+Left goes back).
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ||
                       event->key() == Qt::Key_Down;
    if (arrow && !focus_keys::noModifiers(event)) return false;
    switch (event->key()) {
    case Qt::Key_Right: moveBy(1, 0); return true;
    case Qt::Key_Left: moveBy(-1, 0); return true;
    case Qt::Key_Down: moveBy(0, 1); return true;
    case Qt::Key_Up: moveBy(0, -1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The list is a local, so the callback being run stays alive until it returns, even if the
        // action causes a rebuild.
        std::vector<Action> list = actions();
        if (focusIndex_ >= 0 && focusIndex_ < int(list.size()) && list[focusIndex_].onTap) list[focusIndex_].onTap();
        return true;
    }
    default: return false;
    }
}

void StoreDashboardPage::moveBy(int dx, int dy) {
    // The column count comes from the grid's present width, so after a resize Up and Down follow
    // the rows as they are now shown.
    const auto next = moveFocus(focusIndex_, columns(), int(cardKeys_.size()), dx, dy);
    if (!next) return;
    setFocusIndex(*next);
    rebuild();
    scrollFocusedIntoView();
}

// Stores the index for the page and under the current store id, but repaints nothing; callers that
// need the new highlight at once run rebuild() after it.
void StoreDashboardPage::setFocusIndex(int index) {
    focusIndex_ = index;
    rememberedFocusMap()[storeId_] = index;
}

void StoreDashboardPage::tapTile(int index) {
    // Allows claiming again after the opening phase has ended, so onGridFocusOut() may bring the
    // focus back to the grid after a click. Highlight and focus are settled before the action
    // runs, since the action may open another section.
    claimFocus_ = true;
    setFocusIndex(index);
    rebuild();
    grid_->setFocus(Qt::MouseFocusReason);
    std::vector<Action> list = actions();
    if (index >= 0 && index < int(list.size()) && list[index].onTap) list[index].onTap();
}

void StoreDashboardPage::scrollFocusedIntoView() {
    QPointer<StoreDashboardPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->focusIndex_ < 0 || self->focusIndex_ >= int(self->cardKeys_.size())) return;
        ActionTile *tile = self->cardKeys_[self->focusIndex_];
        // A hidden or unsized tile has no position worth scrolling to.
        if (!tile->isVisible() || tile->height() <= 0) return;
        QScrollBar *bar = self->scroll_->verticalScrollBar();
        // Measured within the scrolled content, so it is in the same units as the scroll bar's
        // value and the two can be compared directly.
        const int top = tile->mapTo(self->scroll_->widget(), QPoint(0, 0)).y();
        const int viewport = self->scroll_->viewport()->height();
        // A tile already in full view stays where it is, so the store card is not pushed away.
        if (top >= bar->value() && top + tile->height() <= bar->value() + viewport) return;
        // Leaves 35 percent of the free height above the tile. With a viewport of 600 and a tile
        // 100 high at 900, the target is 900 - 0.35 * 500 = 725, so the tile shows 175 px below
        // the top. The clamp handles tiles near either end.
        const int target = std::clamp(int(top - 0.35 * (viewport - tile->height())), bar->minimum(), bar->maximum());
        if (target == bar->value()) return;
        // Arrow presses can come faster than the animation ends, so a running one is stopped and
        // the new one starts from where the bar is now.
        self->scrollAnimation_.stop();
        self->scrollAnimation_.setStartValue(bar->value());
        self->scrollAnimation_.setEndValue(target);
        self->scrollAnimation_.start();
    });
}

bool StoreDashboardPage::mayClaimFocus() const {
    if (!isVisible() || !claimFocus_) return false;
    // Never from under a popup, nor into a window the user is not in.
    if (EscCloseDialogs::topPopup(AppNavigator::stateOrFallback())) return false;
    // The line above asks the app's own navigator; this one covers modal windows and popups that
    // Qt itself tracks, such as an open menu.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    return window()->isActiveWindow();
}

void StoreDashboardPage::claimStep() {
    if (!mayClaimFocus()) return;
    // Does nothing when the grid already has the focus, so the repeated calls from the timers
    // cause no extra focus events.
    if (grid_->focusPolicy() != Qt::NoFocus && grid_->isEnabled() && !grid_->hasFocus())
        grid_->setFocus(Qt::OtherFocusReason);
}

// Tries on the next turn of the event loop, on the one after, and then 40, 120, 280 and 500 ms
// later, so focus taken by another widget while the page opens is won back. Each try goes through
// mayClaimFocus() and gives way to popups and other windows.
void StoreDashboardPage::ensureGridKeyboardFocus() {
    QPointer<StoreDashboardPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->claimStep();
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            self->claimStep();
            for (int ms : {40, 120, 280, 500}) {
                QTimer::singleShot(ms, self, [self] {
                    if (self) self->claimStep();
                });
            }
            // Ends the opening phase 200 ms after the last try. From then on the focus may leave
            // the grid without being pulled back, until a tile is tapped.
            QTimer::singleShot(700, self, [self] {
                if (self) self->claimFocus_ = false;
            });
        });
    });
}

void StoreDashboardPage::onGridFocusOut() {
    if (!claimFocus_) return;
    QPointer<StoreDashboardPage> self(this);
    // During the focus-out event the next holder may not be settled, so the decision waits one
    // turn. The flag is checked again because the claiming phase can end in between.
    QTimer::singleShot(0, this, [self] {
        if (self && self->claimFocus_ && !self->grid_->hasFocus()) self->claimStep();
    });
}

// Serves both the button on the store card and the last tile. The message appears before the
// launch is tried, so it says that the page is opening, not that it has opened; the reason for a
// failed launch goes to the debug log.
void StoreDashboardPage::openOnlineDashboard() {
    const std::string address =
        website_address::join(website_address::baseOriginFor(this), website_address::storeDashboardPath(storeId_));
    app_snack_bar::dismiss();
    showAppSnackBar(this, "Opening Online Dashboard in browser...", std::nullopt, std::chrono::milliseconds(kSnackMs));
    std::string failure;
    if (!website_address::open(address, &failure))
        qDebug().noquote() << QString::fromStdString("Could not launch browser: " + failure + " (" + address + ")");
}
