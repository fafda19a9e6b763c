/*
 * Shows the store's categories as a tree of lines with a search field, a header count and a menu
 * on each line. read() fetches rows_, and rebuild() turns rows_, expanded_ and search_ into a
 * fresh set of line widgets, so a change to one of them shows only after a rebuild(). Adding and
 * editing run through a dialog, a save and another load(). Sync callbacks and ended push batches
 * start reads too, so reads can overlap, and read() checks after its wait that the page still
 * exists and still shows the same store.
 */
#include "features/store/catalog/store_categories_page.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/table/table_maker_icons.h"
#include "data/local/catalog_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/catalog_page_flows.h"
#include "features/store/catalog/store_category_dialog.h"
#include "features/sync/app_controllers.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/sync_controller.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace model = category_tree_model;
namespace img = catalog_item_image;
using T = AppTheme;
using Texts = StoreCategoriesPage::Texts;

namespace {

constexpr int kRowHeight = 44;
constexpr int kGlyphWidth = 22;
constexpr int kControlHeight = 34;
constexpr int kMenuLabelWidth = 360;

// Returned by value and taken from the light theme in every case, so the colours here do not
// follow a theme change.
T::Colors colors() { return T::light().colors(); }

QFrame *divider(QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(T::hex(colors().divider)));
    return f;
}

// The name of a line on one line, cut with an ellipsis; the full text stays its text.
class NameLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Paints the text itself because QLabel would clip a long name without an ellipsis. text()
    // keeps the whole name, and the cut is worked out anew for the current width at each paint.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), int(Qt::AlignVCenter | Qt::AlignLeft) | Qt::TextSingleLine, shown);
    }
    // QLabel would ask for room for the whole text, and the layout could then not make the label
    // narrower than its name. A minimum width of 24 lets it shrink, so the ellipsis comes into
    // play and the badges and the menu button keep their place.
    QSize minimumSizeHint() const override { return {24, QLabel::minimumSizeHint().height()}; }
};

// One line of the tree: tapped, it opens or closes; Space and Enter do the same.
class TreeRow : public QFrame {
public:
    // The root line is not tappable: it takes no focus and ignores clicks and keys. The hand
    // cursor shows only on lines with children, since a tap on a leaf does nothing.
    TreeRow(const model::VisibleRow &line, QWidget *parent) : QFrame(parent), tappable_(!line.isRoot()) {
        // rowWidget() finds a line by this name, so both places have to build it alike: id 12
        // gives "categoryRow:12", and an id of -3 gives "categoryRow:-3".
        setObjectName(line.isRoot() ? QStringLiteral("categoryRootRow")
                                    : QStringLiteral("categoryRow:%1").arg(line.id));
        setFixedHeight(kRowHeight);
        setFocusPolicy(tappable_ ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(tappable_ && line.hasChildren ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(line.name);
    }

    std::function<void()> onTap;
    std::function<void(bool)> onHover;
    std::function<void(bool)> onFocus;
    NameLabel *name = nullptr;

    void setHighlighted(bool on) {
        highlighted_ = on;
        // makeRow() sets the name after construction; until then only the flag for the background
        // can change.
        if (!name) return;
        QFont f = name->font();
        // The root stays bold even when it is not highlighted.
        f.setWeight(on || !tappable_ ? QFont::Bold : QFont::Medium);
        name->setFont(f);
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, on ? colors().primary : colors().onSurface);
        name->setPalette(pal);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (highlighted_) p.fillRect(rect(), colors().highlightRow);
        p.setPen(colors().divider);
        // Half a pixel up puts the line on the centre of the last pixel row, so it stays sharp
        // under antialiasing: at a height of 44 it is drawn at 43.5.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        if (hasFocus()) {
            p.setPen(QPen(colors().primary, 2));
            p.setBrush(Qt::NoBrush);
            // A pen 2 wide is centred on its path, so an inset of 1 keeps the outer half of the
            // frame inside the line.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release outside the line cancels the tap. onTap may rebuild the whole tree, yet the
        // base handler below still runs on this very object; that holds only because rebuild()
        // puts off deleting the old lines.
        if (tappable_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
        QFrame::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override {
        const bool key = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Auto-repeat is left out so that a key held down opens or closes the line once instead of
        // flickering between the two.
        if (tappable_ && key && e->modifiers() == Qt::NoModifier && !e->isAutoRepeat()) {
            if (onTap) onTap();
            return;
        }
        QFrame::keyPressEvent(e);
    }
    void enterEvent(QEnterEvent *e) override {
        if (onHover) onHover(true);
        QFrame::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        if (onHover) onHover(false);
        QFrame::leaveEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override {
        if (onFocus) onFocus(true);
        QFrame::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override {
        if (onFocus) onFocus(false);
        QFrame::focusOutEvent(e);
    }

private:
    bool tappable_;
    bool highlighted_ = false;
};

// A small rounded counter in white bold figures; its label is the tooltip.
QLabel *badge(const QString &label, int64_t count, bool highlight, const QString &name, QWidget *parent) {
    auto *b = new QLabel(QString::number(count), parent);
    b->setTextFormat(Qt::PlainText);
    b->setObjectName(name);
    b->setToolTip(label);
    b->setAccessibleName(label + QLatin1Char(' ') + QString::number(count));
    b->setAlignment(Qt::AlignCenter);
    b->setMinimumWidth(26);
    b->setFixedHeight(20);
    b->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: 700; font-size: 11px; "
                                    "border-radius: 10px; padding: 0 7px; }")
                         .arg(T::hex(highlight ? colors().success : colors().primary)));
    return b;
}

} // namespace

// Makes the fixed parts once: header, toolbar and the three body pages. The lines of the tree are
// not made here but in rebuild(), and the rows first arrive through the load() queued at the end.
StoreCategoriesPage::StoreCategoriesPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(kPageKey));
    const auto &c = colors();
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("StoreCategoriesPage { background: %1; }").arg(T::hex(c.surface)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<StoreCategoriesPage> self(this);

    // Header: title, count or sync message, reload.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("categoriesHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(T::Spacing::lg, T::Spacing::md, T::Spacing::md, T::Spacing::md);
    headerRow->setSpacing(T::Spacing::md);
    auto *title = new QLabel(Texts::title, header);
    title->setObjectName(QStringLiteral("categoriesTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    headerRow->addWidget(title);
    status_ = new QLabel(header);
    status_->setTextFormat(Qt::PlainText);
    status_->setObjectName(QStringLiteral("categoriesStatus"));
    T::setTextRole(status_, T::TextRole::label);
    headerRow->addWidget(status_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    reload_ = new QToolButton(header);
    reload_->setObjectName(QStringLiteral("categoriesReload"));
    reload_->setToolTip(QStringLiteral("Reload local"));
    reload_->setAccessibleName(QStringLiteral("Reload local"));
    reload_->setIcon(table_maker_icons::icon(QStringLiteral("reload"), c.primary, 20));
    reload_->setIconSize(QSize(20, 20));
    reload_->setFixedSize(kControlHeight - 4, kControlHeight - 4);
    reload_->setFocusPolicy(Qt::StrongFocus);
    reload_->setCursor(Qt::PointingHandCursor);
    connect(reload_, &QToolButton::clicked, this, [self] {
        if (self) async::detached(self->load());
    });
    headerRow->addWidget(reload_);
    column->addWidget(header);
    column->addWidget(divider(this));

    // Toolbar: the add button at the left, the search at the right.
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("categoriesToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground, true);
    toolbar->setStyleSheet(QStringLiteral("#categoriesToolbar { background: %1; }").arg(T::hex(c.surfaceVariant)));
    auto *toolRow = new QHBoxLayout(toolbar);
    toolRow->setContentsMargins(T::Spacing::lg, T::Spacing::sm + 2, T::Spacing::lg, T::Spacing::sm + 2);
    toolRow->setSpacing(T::Spacing::md);
    add_ = new QPushButton(Texts::addTop, toolbar);
    add_->setObjectName(QStringLiteral("categoriesAddTop"));
    T::setButtonKind(add_, T::ButtonKind::filled);
    add_->setFixedHeight(kControlHeight);
    add_->setAutoDefault(false);
    add_->setCursor(Qt::PointingHandCursor);
    connect(add_, &QPushButton::clicked, this, [self] {
        if (self) async::detached(self->edit(std::nullopt, std::nullopt));
    });
    toolRow->addWidget(add_);
    toolRow->addStretch(1);
    field_ = new QLineEdit(toolbar);
    field_->setObjectName(QStringLiteral("categoriesSearch"));
    field_->setPlaceholderText(Texts::searchHint);
    field_->setAccessibleName(QStringLiteral("Search categories"));
    field_->setFixedWidth(kSearchWidth);
    field_->setFixedHeight(kControlHeight);
    field_->setClearButtonEnabled(true);
    QAction *searchAction = field_->addAction(line_icons::icon(QStringLiteral("search"), c.primary, 18),
                                              QLineEdit::TrailingPosition);
    searchAction->setObjectName(QStringLiteral("categoriesSearchAction"));
    searchAction->setToolTip(QStringLiteral("Search"));
    // Typing, Enter and the search icon share one handler. It takes the field's text as it stands
    // and leaves expanded_ alone, so clearing the field brings back the lines that were open
    // before.
    const auto applySearch = [self] {
        if (!self) return;
        self->search_ = self->field_->text();
        self->rebuild();
    };
    // Every edit narrows the tree at once.
    connect(field_, &QLineEdit::textChanged, this, applySearch);
    connect(field_, &QLineEdit::returnPressed, this, applySearch);
    connect(searchAction, &QAction::triggered, this, applySearch);
    toolRow->addWidget(field_);
    column->addWidget(toolbar);
    column->addWidget(divider(this));

    // Body: the spinner, a failed read's text, or the tree in a bordered panel.
    auto *bodyBox = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(bodyBox);
    bodyColumn->setContentsMargins(T::Spacing::lg, T::Spacing::lg, T::Spacing::lg, T::Spacing::lg);
    body_ = new QStackedWidget(bodyBox);
    body_->setObjectName(QStringLiteral("categoriesBody"));
    auto *spinnerBox = new QWidget(body_);
    auto *spinnerColumn = new QVBoxLayout(spinnerBox);
    spinner_ = new BusySpinner(28, spinnerBox);
    spinner_->setObjectName(QStringLiteral("categoriesSpinner"));
    spinnerColumn->addWidget(spinner_, 0, Qt::AlignCenter);
    errorText_ = new QLabel(body_);
    errorText_->setObjectName(QStringLiteral("categoriesError"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(c.error)));
    auto *panel = new QFrame(body_);
    panel->setObjectName(QStringLiteral("categoriesPanel"));
    // The first arg() fills %1 and %2 in one call; the number then goes to %3, the lowest marker
    // left.
    panel->setStyleSheet(QStringLiteral("#categoriesPanel { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(T::hex(c.surface), T::hex(c.outline))
                             .arg(T::Radius::md));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(panel);
    scroll_->setObjectName(QStringLiteral("categoriesScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Together with the resizable widget this ties the lines to the width of the viewport: a long
    // name is cut with an ellipsis instead of making the tree scroll sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                               .arg(T::hex(c.surface)));
    panelColumn->addWidget(scroll_);
    // The order counts: rebuild() selects the spinner as index 0 and the panel as index 2, so a
    // page added between them would shift what it shows.
    body_->addWidget(spinnerBox);
    body_->addWidget(errorText_);
    body_->addWidget(panel);
    bodyColumn->addWidget(body_);
    column->addWidget(bodyBox, 1);

    const AppControllers controllers = AppControllers::of(this);
    // The first callback reads the rows again with the spinner. The second changes only the header
    // text and builds no lines, so sync messages that come quickly cost little.
    syncWatch_ = new ListSyncWatch(
        this, controllers.sync,
        [self] {
            if (self) async::detached(self->load());
        },
        [self](const SyncState &state) {
            if (!self) return;
            self->syncMessage_ = ListSyncWatch::headerMessage(state);
            self->updateHeader();
        });
    // A push moves new categories to their server ids: the tree follows at once, so its
    // menus never act on an id that is gone.
    connect(&PushEvents::instance(), &PushEvents::batchEnded, this, [self] {
        if (self && !self->loading_) async::detached(self->read(true));
    });
    // Has to come after all the widgets above are made, since rebuild() uses the status label, the
    // spinner and the body without testing them.
    rebuild();
    // The first read after the first frame.
    QTimer::singleShot(0, this, [self] {
        if (self) async::detached(self->load());
    });
}

StoreCategoriesPage::~StoreCategoriesPage() {
    if (menu_) menu_->close();
}

// Changing storeId_ also retires a read that is still running: when it resumes, it compares its
// own store with this one and drops its rows.
void StoreCategoriesPage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    storeId_ = storeId;
    // The last store's rows are not this one's, whatever the read gives.
    rows_.clear();
    async::detached(load());
}

QCoro::Task<void> StoreCategoriesPage::load() { return read(false); }

// A quiet read leaves the present tree on screen and usable until the new rows are in; any other
// read raises loading_ first and shows the spinner. Both report a failure in the same way.
QCoro::Task<void> StoreCategoriesPage::read(bool quiet) {
    QPointer<StoreCategoriesPage> self(this);
    if (!quiet) {
        loading_ = true;
        rebuild();
    }
    // The store is remembered before the wait, as storeId_ may have changed by the time the rows
    // arrive.
    const int64_t storeId = storeId_;
    std::vector<Json> rows;
    std::optional<QString> failure;
    try {
        rows = co_await catalog_page_flows::readCounted(kTable, storeId,
                                                        &CatalogRepository::recountCategoryProductCounts);
    } catch (...) {
        failure = Texts::readFailed + QString::fromStdString(crash_log::describe(std::current_exception()));
    }
    // The page may have been destroyed during the wait, so this test has to come before a member
    // is touched, the store id below included.
    if (!self) co_return;
    // The rows belong to a store no longer shown. setStoreId() has started a read of its own, and
    // that one ends the spinner.
    if (storeId != storeId_) co_return;
    // A failed read keeps the rows already shown; with none, its text takes their place.
    if (!failure) {
        // carryExpanded() is given the old and the new rows together, so it has to run before
        // rows_ is overwritten.
        expanded_ = model::carryExpanded(rows_, rows, expanded_);
        rows_ = std::move(rows);
    } else if (!rows_.empty()) {
        showAppSnackBar(this, failure->toStdString(), QColor::fromRgba(app_snack_bar::kError));
    }
    // After a good read `failure` is empty, so this also clears the text of an earlier failure.
    error_ = failure;
    // A quiet read that ends while a read with the spinner is under way leaves loading_ and the
    // body to that one. Clearing the flag here would take the spinner down too early.
    if (!quiet || !loading_) {
        loading_ = false;
        rebuild();
    }
    // Sent after failed and quiet reads as well, but not by a read that was dropped because the
    // page or the store changed.
    emit loadEnded();
}

// A sync message takes the place of the count while there is one. The count is that of all loaded
// rows, not of the lines the search leaves.
void StoreCategoriesPage::updateHeader() {
    status_->setText(syncMessage_ ? *syncMessage_ : model::counterText(rows_.size()));
}

// Replaces every line widget instead of updating single ones, which keeps the view a plain result
// of rows_, expanded_ and search_. Scroll position, highlight and keyboard focus would be lost
// with the old widgets, so they are carried over by value and by category id. While loading, the
// lines are left as they are behind the spinner.
void StoreCategoriesPage::rebuild() {
    updateHeader();
    spinner_->setRunning(loading_);
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    // The error page is for an empty tree only; when rows are at hand they stay visible and read()
    // has already shown the failure as a snack bar.
    if (error_ && rows_.empty()) {
        errorText_->setText(*error_);
        body_->setCurrentWidget(errorText_);
        return;
    }
    body_->setCurrentIndex(2);

    // Where the keyboard was, so the new lines take it back.
    QWidget *focus = QApplication::focusWidget();
    const bool treeHadFocus = focus && tree_ && tree_->isAncestorOf(focus);
    const bool menuHadFocus = treeHadFocus && focus->objectName() == QLatin1String("categoryMenu");
    // Kept aside because hiding the old lines takes the focus from its line, and that line's
    // focus-out handler then clears focusedId_ through setFocused().
    const std::optional<int64_t> focusedId = focusedId_;

    const model::CategoryTree tree(rows_, expanded_, search_);
    shown_ = tree.visibleRows();
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("categoriesTree"));
    auto *lines = new QVBoxLayout(container);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (const model::VisibleRow &line : shown_) lines->addWidget(makeRow(line, container));
    // A single line is the root alone: the store has no categories or the search found none, and
    // the note goes below it.
    if (shown_.size() == 1) {
        auto *empty = new QLabel(Texts::empty, container);
        empty->setObjectName(QStringLiteral("categoriesEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(T::Spacing::lg, T::Spacing::xl, T::Spacing::lg, T::Spacing::xl);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(colors().onSurfaceMuted)));
        lines->addWidget(empty);
    }
    // Keeps a short tree at the top instead of spreading its lines over the panel.
    lines->addStretch(1);

    // The old lines may be in the middle of their own event (a tap): they go later.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // setWidget() deletes the widget it replaces at once, so the old container is taken out by
    // hand first.
    if (QWidget *old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(container);
    tree_ = container;
    // A widget put into a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    container->show();
    // The bar gets its new range only when the new lines have been laid out. Set right now, a
    // value of 400 could be cut to the old range, so it waits for the next turn of the event loop.
    QTimer::singleShot(0, scroll_, [bar = QPointer<QScrollBar>(scroll_->verticalScrollBar()), scrolled] {
        if (bar) bar->setValue(scrolled);
    });
    focusedId_ = focusedId;
    if (treeHadFocus && focusedId) {
        // The line may be gone, for example when its parent was closed or the search no longer
        // matches it; the focus is then left where Qt has put it.
        if (QWidget *row = rowWidget(*focusedId)) {
            QWidget *target = menuHadFocus ? row->findChild<QWidget *>(QStringLiteral("categoryMenu")) : row;
            (target ? target : row)->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Builds one line from left to right: indent, glyph, name, the two badges, menu button. The
// handlers hold the category's id and a guarded pointer to the page rather than the row widget,
// because the next rebuild() replaces the widget while the id stays good.
QWidget *StoreCategoriesPage::makeRow(const model::VisibleRow &line, QWidget *parent) {
    const auto &c = colors();
    auto *row = new TreeRow(line, parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(line.indent(), 0, T::Spacing::sm, 0);
    layout->setSpacing(T::Spacing::sm);
    auto *glyph = new QLabel(line.glyph(), row);
    glyph->setObjectName(QStringLiteral("categoryGlyph"));
    glyph->setFixedWidth(kGlyphWidth);
    glyph->setAlignment(Qt::AlignCenter);
    // A leaf shows a muted dot, drawn larger at 22 pixels; the other glyphs are 17 pixels in the
    // primary colour.
    const bool dot = line.glyph() == model::kLeafGlyph;
    glyph->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 700;")
                             .arg(T::hex(dot ? c.onSurfaceMuted : c.primary))
                             .arg(dot ? 22 : 17));
    layout->addWidget(glyph);
    row->name = new NameLabel(line.name, row);
    row->name->setTextFormat(Qt::PlainText);
    row->name->setObjectName(QStringLiteral("categoryName"));
    row->name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont f = row->name->font();
    f.setPixelSize(T::pixelSize(T::TextRole::body));
    row->name->setFont(f);
    layout->addWidget(row->name, 1);
    if (!line.isRoot()) {
        layout->addWidget(badge(Texts::childs, line.childCount, false, QStringLiteral("categoryChilds"), row));
        // The product badge is highlighted as soon as one product is in the category: 0 gives the
        // primary colour, 3 the success colour. The badge for children is never highlighted.
        layout->addWidget(
            badge(Texts::products, line.productCount, line.productCount > 0, QStringLiteral("categoryProducts"), row));
    }
    auto *menuButton = new QToolButton(row);
    menuButton->setObjectName(QStringLiteral("categoryMenu"));
    menuButton->setToolTip(Texts::options);
    menuButton->setAccessibleName(Texts::options + QLatin1Char(' ') + line.name);
    menuButton->setIcon(line_icons::icon(QStringLiteral("edit"), c.primary, 18));
    menuButton->setIconSize(QSize(18, 18));
    menuButton->setFixedSize(30, 30);
    menuButton->setFocusPolicy(Qt::StrongFocus);
    menuButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(menuButton);

    QPointer<StoreCategoriesPage> self(this);
    const int64_t id = line.id;
    const bool hasChildren = line.hasChildren;
    // The raw button pointer is good here because the slot runs only on a click of that same
    // button. The line is copied, as the one passed in may be gone by then.
    connect(menuButton, &QToolButton::clicked, this, [self, line, menuButton] {
        if (!self) return;
        QMenu *menu = self->makeMenu(line);
        // Under the button, its right edge at the button's: the button sits at the row's end.
        const int width = menu->sizeHint().width();
        // For a menu 200 wide and the button of 30 by 30 the corner is at (30 - 200, 30) = (-170,
        // 30) from the button, so the right edges meet.
        menu->popup(menuButton->mapToGlobal(QPoint(menuButton->width() - width, menuButton->height())));
    });
    row->onTap = [self, id, hasChildren] {
        if (self && hasChildren) self->toggle(id);
    };
    row->onHover = [self, id](bool on) {
        if (self) self->setHovered(id, on);
    };
    row->onFocus = [self, id](bool on) {
        if (self) self->setFocused(id, on);
    };
    // A line rebuilt under a resting mouse, or one that had the focus, starts highlighted, since
    // the two ids outlast the widgets.
    row->setHighlighted(!line.isRoot() && (hoveredId_ == id || focusedId_ == id));
    return row;
}

// Closes a menu still open before it makes the next, so menu_ stands for the latest one. The new
// menu is not shown here; the click handler in makeRow() places it.
QMenu *StoreCategoriesPage::makeMenu(const model::VisibleRow &line) {
    if (menu_) menu_->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("categoryOptionsMenu"));
    // Each menu is used once and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    trackAppMenu(menu);
    QPointer<StoreCategoriesPage> self(this);
    const int64_t id = line.id;
    // The actions keep a copy of the row, so they do not depend on rows_, which a read may replace
    // while the menu is open.
    const std::optional<Json> row = line.row ? std::optional<Json>(*line.row) : std::nullopt;
    const QFontMetrics fm(menu->font());
    for (const model::MenuEntry &entry : model::menuFor(id, line.name, line.row)) {
        QAction *action = menu->addAction(fm.elidedText(entry.label, Qt::ElideRight, kMenuLabelWidth));
        action->setObjectName(QStringLiteral("categoryMenu:") + entry.value);
        action->setToolTip(plain_text::toolTip(entry.label));
        const QString value = entry.value;
        // The entry's value decides the flow. "add" on category 12 opens the dialog with 12 as the
        // parent; on the root, id 0, it passes no parent, just as the toolbar button does. "edit"
        // and "delete" do nothing on a line without a row.
        connect(action, &QAction::triggered, this, [self, id, row, value] {
            if (!self) return;
            if (value == QLatin1String("add"))
                async::detached(self->edit(id == 0 ? std::nullopt : std::optional<int64_t>(id), std::nullopt));
            else if (value == QLatin1String("edit") && row) async::detached(self->edit(std::nullopt, row));
            else if (value == QLatin1String("delete") && row) async::detached(self->deleteRow(*row));
        });
    }
    menu_ = menu;
    return menu;
}

// Id 0 stands for the root line. Null when no tree has been built yet or when the category has no
// line at the moment, as under a closed parent.
QWidget *StoreCategoriesPage::rowWidget(int64_t id) const {
    if (!tree_) return nullptr;
    const QString name = id == 0 ? QStringLiteral("categoryRootRow") : QStringLiteral("categoryRow:%1").arg(id);
    return tree_->findChild<QWidget *>(name);
}

// Goes through a real click on the line's button, so the menu is made and placed as for the user.
// The click handler runs before click() returns, and menu_ is set by then. Null when the category
// has no line.
QMenu *StoreCategoriesPage::openMenu(int64_t id) {
    QWidget *row = rowWidget(id);
    auto *button = row ? row->findChild<QToolButton *>(QStringLiteral("categoryMenu")) : nullptr;
    if (!button) return nullptr;
    button->click();
    return menu_;
}

void StoreCategoriesPage::toggle(int64_t id) {
    // Whether the line is open is asked of a tree made from the same rows, open set and search
    // that rebuild() uses, so the tap reverses the state on screen.
    const model::CategoryTree tree(rows_, expanded_, search_);
    // The stored set changes even while a search decides what shows.
    if (tree.isExpanded(id)) expanded_.erase(id);
    else expanded_.insert(id);
    rebuild();
}

void StoreCategoriesPage::setHovered(int64_t id, bool on) {
    if (on) hoveredId_ = id;
    else if (hoveredId_ == id) hoveredId_.reset();
    // TreeRow has no Q_OBJECT, so qobject_cast cannot be used on it. The root, id 0, is left out
    // and never gets the highlight.
    if (auto *row = dynamic_cast<TreeRow *>(rowWidget(id)); row && id != 0)
        row->setHighlighted(hoveredId_ == id || focusedId_ == id);
}

// Kept apart from the hover, so a line stays highlighted until both are gone: with the focus on 5,
// moving the mouse off 5 changes nothing.
void StoreCategoriesPage::setFocused(int64_t id, bool on) {
    if (on) focusedId_ = id;
    else if (focusedId_ == id) focusedId_.reset();
    if (auto *row = dynamic_cast<TreeRow *>(rowWidget(id)); row && id != 0)
        row->setHighlighted(hoveredId_ == id || focusedId_ == id);
}

// parentId is meant for adding, as the category the new one starts under, and row for editing; the
// toolbar's button passes neither. The dialog belongs to the window and not to the page, so after
// the wait each is tested on its own.
QCoro::Task<void> StoreCategoriesPage::edit(std::optional<int64_t> parentId, std::optional<Json> row) {
    QPointer<StoreCategoriesPage> self(this);
    const int64_t storeId = storeId_;
    QPointer<CategoryDialog> dialog =
        new CategoryDialog(storeId, rows_, row, parentId, catalog_page_flows::imageFetch(this), window());
    const std::optional<int> code = co_await showAppDialog(dialog.data());
    if (!dialog) co_return;
    // The texts and the parent are read before deleteLater(), and on the cancelled path too, so
    // the dialog is disposed of in one place whatever the answer was.
    model::CategoryEdit e{dialog->nameText().trimmed(), dialog->nameLocalText(), dialog->parentId(), std::nullopt,
                          std::nullopt};
    const std::optional<QString> picked = dialog->pickedPath();
    dialog->deleteLater();
    if (!self || !code || *code != QDialog::Accepted || e.name.isEmpty()) co_return;

    // Only now, after the dialog said yes, is a picked file copied.
    const img::KeptImage kept = img::keepImage(row, picked, storeId, img::kCategoryFolder, img::kCategoryPrefix);
    e.imagePath = kept.path;
    e.dataUri = kept.dataUri;
    const bool hadImage = kept.path || (row && !category_tree::textField(*row, "image_url").isEmpty());
    const std::optional<Json> saved = co_await catalog_page_flows::saveItem(
        self.data(), "category.upsert", model::upsertPayload(row, e), kept, hadImage, Texts::copyFailedNone);
    if (!self || !saved) co_return;
    // The parent shows open, with the new or moved category in view (under the id the
    // save reached: the push may have moved it meanwhile). A parent made offline has a
    // negative id and opens too.
    const auto parent = category_tree::intField(*saved, "parent_id");
    // Has to come before load(), because read() carries expanded_ over to the new rows. Parent 0
    // is the top level, which has no entry in the open set.
    if (parent && *parent != 0) self->expanded_.insert(*parent);
    co_await self->load();
}

// The refusal is decided here from the row and the number of children in the loaded tree. A row
// without an id is looked up as 0.
QCoro::Task<void> StoreCategoriesPage::deleteRow(Json row) {
    QPointer<StoreCategoriesPage> self(this);
    const int64_t id = category_tree::intField(row, "id").value_or(0);
    const model::CategoryTree tree(rows_, expanded_, search_);
    const std::optional<QString> refusal = model::deleteRefusal(row, tree.childCount(id));
    const std::function<QCoro::Task<void>()> reload = [self] { return self->load(); };
    co_await catalog_page_flows::guardedDelete(self.data(), refusal, model::confirmText(category_tree::textField(row, "name")),
                                               "category.delete", json_util::get(row, "id"), reload);
}
