/*
 * Builds the left-hand menu of a store and keeps it in step with the session. A fixed table of
 * lines, computed from the store id, is turned into painted rows by rebuild(), which throws the
 * whole content widget away and creates it anew whenever the menu expands or collapses. Smaller
 * changes, such as a new current section or an opened group, alter the existing rows in place.
 * Clicks on entries end in activate(), which calls a callback from the options or opens a browser
 * address, while group headings and the toggle button only change the menu itself. The expanded
 * flag must be set before rebuild(), because the builders and targetWidth() all read it.
 */
#include "features/shell/store_sidebar.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/line_icons.h"
#include "features/session/website_address.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using store_sidebar::Entry;
using store_sidebar::Item;

namespace store_sidebar {
namespace {

// Makes an in-app entry. The section set here lets activate() find its callback argument and
// setCurrentSection() find the row. Leaving out the icon gives an empty name, which SidebarRow
// paints as a dot.
Entry section(const char *label, StoreNavSection s, const char *icon = "") {
    Entry e;
    e.kind = Entry::Kind::section;
    e.label = QString::fromUtf8(label);
    e.section = s;
    e.icon = QString::fromLatin1(icon);
    return e;
}

// Makes a browser entry. Only the path is stored; the origin is put in front when the entry is
// opened, in addressOf(). The section stays empty, so such a row is never marked as current.
Entry website(const char *label, std::string path, const char *icon = "") {
    Entry e;
    e.kind = Entry::Kind::website;
    e.label = QString::fromUtf8(label);
    e.path = std::move(path);
    e.icon = QString::fromLatin1(icon);
    return e;
}

// The empty group name is what marks an item as a single line: rebuild() tests it and then reads
// entries.front(), so an item without a group must hold at least one entry.
Item single(Entry e) { return Item{QString(), QString(), {std::move(e)}}; }
// The name must not be empty, or rebuild() would take the item for a single line and show just its
// first entry. It also serves as the key in openGroups_, so two groups may not share a name.
Item grouped(const char *name, const char *icon, std::vector<Entry> entries) {
    return Item{QString::fromUtf8(name), QString::fromLatin1(icon), std::move(entries)};
}

} // namespace

// The order here is the order on screen, except for the last two items: rebuild() skips the
// divider and pins the switch-store line below the scroll area. "Create POS" is listed twice,
// inside a group and on its own, with the same section, so both rows light up together.
std::vector<Item> items(int64_t storeId) {
    using S = StoreNavSection;
    // Takes the store id by copy and leaves the joining of id and suffix to website_address. An
    // empty suffix is used for the dashboard's own page.
    const auto dash = [storeId](const char *suffix) { return website_address::storeDashboardPath(storeId, suffix); };
    Entry divider;
    divider.kind = Entry::Kind::divider;
    Entry switchStore;
    switchStore.kind = Entry::Kind::switchStore;
    switchStore.label = QStringLiteral("Switch Store");
    switchStore.icon = QStringLiteral("swap");
    return {
        single(section("Home", S::home, "home")),
        single(website("Online Dashboard", dash(""), "dashboard")),
        grouped("Manage Employee", "people",
                {website("Employees", dash("/Manage-Employee")), website("Attendance", dash("/Employee-Attendance")),
                 website("Payroll", dash("/Payroll"))}),
        grouped("Accounts", "bank",
                {website("Overview", dash("/Accounts")), website("Expenses", dash("/Accounts/Expenses")),
                 website("Receivables", dash("/Accounts/Receivables")),
                 website("Payables", dash("/Accounts/Payables")), website("Purchases", dash("/Accounts/Purchases")),
                 website("Party Ledger", dash("/Accounts/Ledger")), website("Reports", dash("/Accounts/Reports"))}),
        grouped("Store Settings", "settings",
                {website("Store Informations", dash("/Store-Informations")),
                 website("Store Design", dash("/Store-Design")), website("Manage Shipping", dash("/Manage-Shipping")),
                 website("Manage Checkouts", dash("/Manage-Checkouts"))}),
        grouped("Store Wallet", "wallet",
                {website("View Wallet", dash("/Store-Wallet")),
                 website("Plan & Pricing", dash("/Store-Wallet/Plan-and-Pricing")),
                 website("Offers", dash("/Store-Wallet/Offers"))}),
        single(website("Manage Hours", dash("/Manage-Hours"), "clock")),
        grouped("Products", "inventory",
                {section("List All Products", S::products), website("Pending Imports", dash("/Pending-Imports")),
                 section("Add a Product", S::productAdd), section("Quick Add a Product", S::productQuickAdd, "bolt"),
                 website("Import Data", dash("/Import")), website("Manage Batches", dash("/Manage-Batches")),
                 website("Stock Transfer", dash("/Stock-Transfer")), section("Products Label", S::productLabel),
                 section("Product Category", S::categories), section("Product Brands", S::brands),
                 section("Product Unit", S::units), section("Product Tax", S::taxes),
                 website("Collections", dash("/Manage-Collections")), website("Showcase", dash("/Manage-Showcase")),
                 website("Required Documents", dash("/Manage-Product-Required-Documents"))}),
        grouped("Orders & Bargains", "receipt",
                {section("Create POS", S::pos, "point_of_sale"),
                 website("Bargains", dash("/Bargains?page=1&take=10&search=Placed&col=Bargain_Status")),
                 section("Orders", S::orders), website("Packages", dash("/Packages")),
                 website("Returns", dash("/Returns"))}),
        grouped("Customers", "person",
                {website("Manage", dash("/1/Customers-Creditors-Followers")),
                 website("Help & Inquiry", dash("/Customers-Inquiry")),
                 website("Transactions", dash("/customers-transections"))}),
        grouped("Marketing", "megaphone",
                {website("Manage Offers", dash("/Marketing/manage-offers")),
                 website("Manage Posts", dash("/Marketing/manage-posts"))}),
        single(website("Store Agent", dash("/Store-Agent"), "badge")),
        single(website("View My Store", website_address::storePagePath(storeId), "storefront")),
        single(section("Store QR", S::storeQr, "qr")),
        single(section("Create POS", S::pos, "point_of_sale")),
        single(divider),
        single(switchStore),
    };
}

} // namespace store_sidebar

namespace {

// One painted line of the menu.
class SidebarRow : public QAbstractButton {
public:
    // What is painted at the right end of an expanded row. Collapsed rows are painted without it,
    // since paintEvent() returns after the icon.
    enum class Trailing { none, offlineBadge, external, chevron };

    SidebarRow(QWidget *parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() relies on that,
        // as it reads underMouse() instead of keeping a hover flag.
        setAttribute(Qt::WA_Hover);
    }

    // The public fields below are plain data read by paintEvent(). Changing one after the row is
    // shown needs an update() call, as setCurrentSection() and the group heading's click do.
    QString iconName;     // empty: a dot
    QColor accent;        // icon and dot
    Trailing trailing = Trailing::none;
    bool indented = false;
    bool iconOnly = false;
    bool highlighted = false;
    bool open = false;    // a group heading's state
    // Filled for in-app entries only. setCurrentSection() skips rows where it is empty, which
    // leaves browser rows, group headings and the switch-store line alone.
    std::optional<StoreNavSection> section;

    // The collapsed size fits the strip exactly: 64 px less the list's margins of 10 on both sides
    // leaves 44. Expanded rows are 40 px high, or 34 inside a group; their width comes from the
    // layout.
    QSize sizeHint() const override { return {iconOnly ? 44 : 200, iconOnly ? 44 : (indented ? 34 : 40)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto c = AppTheme::light().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves a gap between the backgrounds of neighbouring rows: a 40 px row paints
        // from 1.5 to 38.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
        if (highlighted) {
            QColor fill = accent;
            // A faint tint of the row's own accent, 46 of 255 or about 18 percent, so a current
            // in-app row is tinted in the same colour as its icon.
            fill.setAlpha(0x2E);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, AppTheme::Radius::md, AppTheme::Radius::md);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            // White over the sidebar colour, stronger while pressed (36 of 255) than on hover
            // (20). A highlighted row never gets here, so its tint stays the same under the
            // pointer.
            p.setBrush(QColor(0xFF, 0xFF, 0xFF, isDown() ? 0x24 : 0x14));
            p.drawRoundedRect(r, AppTheme::Radius::md, AppTheme::Radius::md);
        }
        const qreal dpr = devicePixelRatioF();
        if (iconOnly) {
            // Half of 22 is 11, which centres the icon: in a 44 px row it starts at 11. The text
            // is left to the tooltip set by the tile builders.
            p.drawPixmap(QPoint(width() / 2 - 11, height() / 2 - 11), line_icons::pixmap(iconName, accent, 22, dpr));
            return;
        }
        // The left edge of a 20 px icon column. Entries of a group start 18 px further in than
        // top-level lines.
        int x = indented ? 30 : 12;
        if (iconName.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QPointF(x + 9, height() / 2.0), 3, 3);
        } else {
            const int s = indented ? 18 : 20;
            // An 18 px icon is shifted by (20 - 18) / 2 = 1 px, so small and large icons share the
            // middle of the column.
            p.drawPixmap(QPoint(x + (20 - s) / 2, height() / 2 - s / 2), line_icons::pixmap(iconName, accent, s, dpr));
        }
        // Steps past the icon column and a 12 px gap. Text therefore starts at 44 on a top-level
        // line and at 62 inside a group, whether an icon or a dot was painted.
        x += 20 + 12;

        // The right limit for the text. Each trailing mark is painted against it and then moves it
        // left by its own width plus 8, so the label is cut before the mark and never runs under
        // it.
        int right = width() - 10;
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::DemiBold);
        switch (trailing) {
        case Trailing::offlineBadge: {
            const QFontMetrics fm(badgeFont);
            // Measured from the real font, with 6 px of padding at both ends. The badge is 18 px
            // high with a radius of 9, which makes its ends half circles.
            const int w = fm.horizontalAdvance(QStringLiteral("Offline")) + 12;
            const QRectF badge(right - w, height() / 2.0 - 9, w, 18);
            QColor fill = c.offlineAccent;
            fill.setAlpha(0x26);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(badge, 9, 9);
            p.setFont(badgeFont);
            p.setPen(c.offlineAccent);
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("Offline"));
            right = int(badge.left()) - 8;
            break;
        }
        case Trailing::external: {
            QColor tint = c.onlineAccent;
            tint.setAlphaF(0.75);
            p.drawPixmap(QPoint(right - 15, height() / 2 - 8), line_icons::pixmap("open_in_new", tint, 16, dpr));
            // In a 244 px row the limit goes from 234 to 211, which leaves a group entry 211 - 62
            // = 149 px for its label.
            right -= 15 + 8;
            break;
        }
        case Trailing::chevron: {
            // The rotation must not outlive the chevron: without save() and restore() the label
            // below would be drawn turned and moved as well.
            p.save();
            const QPointF centre(right - 8, height() / 2.0);
            p.translate(centre);
            // The painter's origin is already at the chevron's centre, so the turn happens in
            // place. Minus 90 degrees makes the downward chevron of an open group point right for
            // a closed one.
            if (!open) p.rotate(-90);
            p.drawPixmap(QPoint(-8, -8), line_icons::pixmap("chevron_down", c.onSidebarMuted, 16, dpr));
            p.restore();
            right -= 16 + 8;
            break;
        }
        case Trailing::none: break;
        }
        QFont f = font();
        f.setPixelSize(indented ? 13 : 14);
        f.setWeight(highlighted || trailing == Trailing::chevron ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        // White for the current row, a lightened muted tone for entries of a group and the normal
        // sidebar colour for the rest. The current row wins over the indentation.
        p.setPen(highlighted ? QColor(Qt::white) : (indented ? c.onSidebarMuted.lighter(125) : c.onSidebar));
        const QFontMetrics fm(f);
        // Never negative, even when the trailing mark takes more room than the row has left; the
        // text is then elided to a width of 0.
        const int w = std::max(0, right - x);
        p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, w));
    }
};

// Shared by both headers, hence the one object name: only one header belongs to the current
// content at a time. The caller connects the click.
QToolButton *headerButton(const QString &icon, const QString &tip, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("sidebarToggle"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    b->setIcon(line_icons::icon(icon, c.onSidebar, 22));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(255,255,255,24); }"
                                    "QToolButton:pressed { background: rgba(255,255,255,40); }"));
    return b;
}

// The parent must not be null, since its pixel ratio is read for the pixmap. It also owns the
// label.
QLabel *storeBadge(QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *l = new QLabel(parent);
    l->setFixedSize(40, 40);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(line_icons::pixmap("storefront", c.offlineAccent, 22, parent->devicePixelRatioF()));
    QColor fill = c.offlineAccent;
    fill.setAlpha(0x26);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(AppTheme::hex(fill)));
    return l;
}

// A 1 px line in the divider colour. rebuild() uses it twice, above and below the scroll area.
QWidget *rule(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(AppTheme::light().colors().sidebarDivider)));
    return line;
}

} // namespace

StoreSidebar::StoreSidebar(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("storeSidebar"));
    setFocusPolicy(Qt::NoFocus);
    // Tells Qt not to clear the background first. That holds only because paintEvent() fills the
    // whole rectangle; if it stopped doing so, old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(kCollapsedWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    animation_.setDuration(kAnimationMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    // A fixed width sets minimum and maximum together, so each animation step makes the
    // surrounding layout give or take the space at once.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFixedWidth(v.toInt()); });
    // Needs options_ and starts from expanded_ being false, so the sidebar is first built as the
    // icon strip.
    rebuild();
}

std::string StoreSidebar::addressOf(const std::string &path) const {
    return website_address::join(options_.baseOrigin, path);
}

bool StoreSidebar::isGroupOpen(const QString &group) const {
    // The collapsed strip reports every group as closed, whatever the list holds. Group names are
    // compared exactly.
    return expanded_ && std::find(openGroups_.begin(), openGroups_.end(), group) != openGroups_.end();
}

void StoreSidebar::setStoreName(const QString &name) {
    if (name == options_.storeName) return;
    // Kept even when no label shows it: the collapsed header has no name label, and the next
    // rebuild() takes the name from here.
    options_.storeName = name;
    if (auto *label = content_ ? content_->findChild<QLabel *>(QStringLiteral("sidebarStoreName")) : nullptr)
        label->setText(name);
}

// Changes the highlight on the existing rows instead of rebuilding, so open groups and the scroll
// position survive. The section is stored first, as tiles built later compare themselves with it.
void StoreSidebar::setCurrentSection(StoreNavSection section) {
    options_.currentSection = section;
    if (!content_) return;
    for (auto *row : content_->findChildren<QAbstractButton *>()) {
        // The search also returns the header's toggle button. SidebarRow has no Q_OBJECT macro, so
        // dynamic_cast and not qobject_cast must tell them apart.
        auto *r = dynamic_cast<SidebarRow *>(row);
        if (!r || !r->section) continue;
        r->highlighted = *r->section == section;
        r->update();
    }
}

void StoreSidebar::toggle() { setExpanded(!expanded_); }

// Used by group headings of the icon strip. The test matters because setExpanded() always rebuilds
// and closes the groups, even when the state does not change.
void StoreSidebar::expand() {
    if (!expanded_) setExpanded(true);
}

void StoreSidebar::setExpanded(bool expanded) {
    // Must come first: rebuild() and targetWidth() below both depend on the new value.
    expanded_ = expanded;
    // Expanded again, every group starts closed.
    openGroups_.clear();
    rebuild();
    animateTo(targetWidth());
}

// Starts from the width at this moment, not from the old target, so a toggle in mid-flight does
// not jump. Interrupted at 180 px while opening, the sidebar runs from 180 back to 64.
void StoreSidebar::animateTo(int width) {
    animation_.stop();
    animation_.setStartValue(this->width());
    animation_.setEndValue(width);
    animation_.start();
}

void StoreSidebar::resizeEvent(QResizeEvent *) {
    // The content takes the final width at once, not the animated one. While opening from 64 to
    // 260 it is already 260 wide and the sidebar uncovers it, so labels are not laid out and
    // elided again at each step.
    if (content_) content_->setGeometry(0, 0, targetWidth(), height());
}

void StoreSidebar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Also covers the strip right of the content while closing, when the content is already 64 px
    // wide and the sidebar still wider.
    p.fillRect(rect(), AppTheme::light().colors().sidebar);
}

// The common end of every entry's click. Both callbacks are optional, and an entry whose callback
// was not given does nothing.
void StoreSidebar::activate(const Entry &entry) {
    switch (entry.kind) {
    case Entry::Kind::section:
        if (options_.openSection && entry.section) options_.openSection(*entry.section);
        break;
    case Entry::Kind::website: openBrowser(entry.path, entry.label); break;
    case Entry::Kind::switchStore:
        if (options_.switchStore) options_.switchStore();
        break;
    case Entry::Kind::divider: break;
    }
}

void StoreSidebar::openBrowser(const std::string &path, const QString &label) {
    const std::string address = addressOf(path);
    // Removes the message of an earlier click first, so opening several pages quickly does not
    // leave old messages waiting.
    app_snack_bar::dismiss();
    showAppSnackBar(this, "Opening " + label.toStdString() + " in browser...", std::nullopt,
                    std::chrono::milliseconds(kSnackMs));
    // Filled by open() and used only in the log line, together with the full address.
    std::string failure;
    if (!website_address::open(address, &failure))
        qDebug().noquote() << QString::fromStdString("Could not launch browser URL: " + address + " (" + failure + ")");
}

// Returned without a parent; the layout in rebuild() takes it over. The same goes for the
// collapsed header, the tiles and the groups.
QWidget *StoreSidebar::expandedHeader() {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 8);
    row->setSpacing(10);
    auto *toggleButton = headerButton(QStringLiteral("menu_open"), QStringLiteral("Collapse menu"), header);
    connect(toggleButton, &QToolButton::clicked, this, [this] { toggle(); });
    row->addWidget(toggleButton);
    row->addWidget(storeBadge(header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const auto c = AppTheme::light().colors();
    auto *name = new QLabel(header);
    // A store name that contains markup is shown letter for letter.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("sidebarStoreName"));
    QFont nf = AppTheme::light().font(AppTheme::TextRole::subtitle);
    nf.setWeight(QFont::Bold);
    name->setFont(nf);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(Qt::white)));
    name->setMinimumWidth(0);
    // The label's own size hint is ignored, so a long name cannot push the header beyond the
    // sidebar.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // What is left beside the name: 260 less margins of 12, two 40 px squares, two gaps of 10 and
    // the right margin of 12 makes 136. Keep it in step with the layout values above, as QLabel
    // does not elide by itself.
    const int nameWidth = kExpandedWidth - 12 - 40 - 10 - 40 - 10 - 12;
    name->setText(QFontMetrics(nf).elidedText(options_.storeName, Qt::ElideRight, nameWidth));
    name->setToolTip(plain_text::toolTip(options_.storeName));
    auto *id = new QLabel(QStringLiteral("ID #%1").arg(options_.storeId), header);
    id->setObjectName(QStringLiteral("sidebarStoreId"));
    QFont idf = AppTheme::light().font(AppTheme::TextRole::caption);
    id->setFont(idf);
    id->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.onSidebarMuted)));
    texts->addWidget(name);
    texts->addWidget(id);
    row->addLayout(texts, 1);
    return header;
}

// There is no room for the name in 64 px, so it is found only in the badge's tooltip.
QWidget *StoreSidebar::collapsedHeader() {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(8);
    auto *toggleButton = headerButton(QStringLiteral("menu"), QStringLiteral("Open menu"), header);
    connect(toggleButton, &QToolButton::clicked, this, [this] { toggle(); });
    column->addWidget(toggleButton, 0, Qt::AlignHCenter);
    auto *badge = storeBadge(header);
    badge->setToolTip(plain_text::toolTip(options_.storeName));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    return header;
}

// Builds a row for an in-app section. Inside a group it is called only while expanded, because
// group() returns early in the icon strip.
QWidget *StoreSidebar::offlineTile(const Entry &entry, bool inGroup) {
    const auto c = AppTheme::light().colors();
    auto *row = new SidebarRow(nullptr);
    row->setText(entry.label);
    row->iconName = entry.icon;
    row->accent = c.offlineAccent;
    row->section = entry.section;
    // The same test as in setCurrentSection(), so a rebuilt menu shows the current section without
    // a further call.
    row->highlighted = entry.section && *entry.section == options_.currentSection;
    row->indented = inGroup;
    row->iconOnly = !expanded_;
    row->trailing = expanded_ ? SidebarRow::Trailing::offlineBadge : SidebarRow::Trailing::none;
    if (!expanded_) row->setToolTip(entry.label);
    // The entry is captured by copy: it comes from the temporary list of items(), which is gone
    // once rebuild() returns.
    connect(row, &QAbstractButton::clicked, this, [this, entry] { activate(entry); });
    return row;
}

// The browser counterpart of offlineTile(): it uses the online accent, sets no section and so is
// never highlighted. In the icon strip the tooltip says that the page is online, as the arrow is
// not painted there.
QWidget *StoreSidebar::browserTile(const Entry &entry, bool inGroup) {
    const auto c = AppTheme::light().colors();
    auto *row = new SidebarRow(nullptr);
    row->setText(entry.label);
    row->iconName = entry.icon;
    row->accent = c.onlineAccent;
    row->indented = inGroup;
    row->iconOnly = !expanded_;
    row->trailing = expanded_ ? SidebarRow::Trailing::external : SidebarRow::Trailing::none;
    if (!expanded_) row->setToolTip(entry.label + QStringLiteral(" (Online)"));
    connect(row, &QAbstractButton::clicked, this, [this, entry] { activate(entry); });
    return row;
}

QWidget *StoreSidebar::group(const Item &item) {
    const auto c = AppTheme::light().colors();
    auto *heading = new SidebarRow(nullptr);
    heading->setObjectName(QStringLiteral("sidebarGroup:") + item.group);
    heading->setText(item.group);
    heading->iconName = item.icon;
    heading->accent = c.onSidebar;
    heading->iconOnly = !expanded_;
    if (!expanded_) {
        heading->setToolTip(item.group);
        // Collapsed, a group only opens the menu; the group itself stays closed.
        connect(heading, &QAbstractButton::clicked, this, [this] { expand(); });
        // The click ends in rebuild(), which replaces this very heading; that is why the old
        // content is deleted later and not at once.
        return heading;
    }
    heading->trailing = SidebarRow::Trailing::chevron;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(heading);
    auto *children = new QWidget(box);
    children->setObjectName(QStringLiteral("sidebarGroupEntries:") + item.group);
    auto *childColumn = new QVBoxLayout(children);
    childColumn->setContentsMargins(0, 0, 0, 4);
    childColumn->setSpacing(0);
    for (const Entry &e : item.entries) {
        // A group is expected to hold section and website entries only; anything that is not a
        // section becomes a browser row.
        QWidget *child = e.kind == Entry::Kind::section ? offlineChild(e) : browserChild(e);
        child->setObjectName(QStringLiteral("sidebar:") + item.group + QLatin1Char('/') + e.label);
        childColumn->addWidget(child);
    }
    column->addWidget(children);
    const QString name = item.group;
    // The heading's chevron and the list's visibility are set from one value, so they start out in
    // agreement.
    heading->open = isGroupOpen(name);
    children->setVisible(heading->open);
    // The raw pointers stay valid because heading and children live in the same box and the
    // connection ends with the heading. The click shows or hides the list in place, without
    // rebuild(), so the scroll area is kept.
    connect(heading, &QAbstractButton::clicked, this, [this, heading, children, name] {
        const bool open = !children->isVisible();
        if (open) {
            openGroups_.push_back(name);
        } else {
            // std::remove takes out every occurrence of the name, so a closed group leaves nothing
            // behind in the list.
            openGroups_.erase(std::remove(openGroups_.begin(), openGroups_.end(), name), openGroups_.end());
        }
        heading->open = open;
        children->setVisible(open);
        heading->update();
    });
    return box;
}

// Creates the whole content for the present state of expanded_. Every row is made from scratch, so
// anything set on a row from outside is lost here.
void StoreSidebar::rebuild() {
    if (content_) {
        // The old lines may be running the click that rebuilt them: out of the tree now,
        // deleted when the event loop comes back.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    const auto c = AppTheme::light().colors();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("sidebarContent"));
    content_->setFocusPolicy(Qt::NoFocus);
    // The sidebar has no layout of its own: the content is placed by hand, here and in
    // resizeEvent(), which is what allows it to be wider than the sidebar during the animation.
    content_->setGeometry(0, 0, targetWidth(), std::max(height(), 1));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(expanded_ ? expandedHeader() : collapsedHeader());

    // Explains the two accent colours. The icon strip has no room for it.
    if (expanded_) {
        auto *legend = new QLabel(content_);
        legend->setObjectName(QStringLiteral("sidebarLegend"));
        legend->setTextFormat(Qt::RichText);
        legend->setText(QStringLiteral("<span style='color:%1'>\u25CF</span>&nbsp;Offline&nbsp;&nbsp;&nbsp;&nbsp;"
                                       "<span style='color:%2'>\u25CF</span>&nbsp;Online")
                            .arg(AppTheme::hex(c.offlineAccent), AppTheme::hex(c.onlineAccent)));
        legend->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 2px 16px 10px 16px;")
                                  .arg(AppTheme::hex(c.onSidebarMuted)));
        column->addWidget(legend);
    }
    column->addWidget(rule(content_));

    auto *scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the width of the viewport, so rows fill the menu and horizontal
    // scrolling is not needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,40); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    // The bars and the viewport are widgets with focus policies of their own; setting the scroll
    // area alone would not keep the focus out of them.
    scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scroll->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sidebarEntries"));
    auto *entries = new QVBoxLayout(list);
    // The side margin of 10 in the icon strip goes with the 44 px size hint of SidebarRow: 10 + 44
    // + 10 = 64.
    entries->setContentsMargins(expanded_ ? 8 : 10, 8, expanded_ ? 8 : 10, 8);
    entries->setSpacing(expanded_ ? 1 : 2);

    // Made inside the loop but placed after the scroll area, so the line stays in view however far
    // the list is scrolled.
    QWidget *switchRow = nullptr;
    for (const Item &item : store_sidebar::items(options_.storeId)) {
        if (!item.group.isEmpty()) {
            entries->addWidget(group(item));
            continue;
        }
        const Entry &e = item.entries.front();
        switch (e.kind) {
        case Entry::Kind::section:
        case Entry::Kind::website: {
            QWidget *row = e.kind == Entry::Kind::section ? offlineTile(e, false) : browserTile(e, false);
            row->setObjectName(QStringLiteral("sidebar:") + e.label);
            entries->addWidget(row);
            break;
        }
        case Entry::Kind::divider: break;  // drawn above the pinned switch-store line
        case Entry::Kind::switchStore: {
            auto *row = new SidebarRow(nullptr);
            row->setObjectName(QStringLiteral("sidebar:") + e.label);
            row->setText(e.label);
            row->iconName = e.icon;
            row->accent = c.onSidebar;
            row->iconOnly = !expanded_;
            row->setToolTip(expanded_ ? QString() : e.label);
            connect(row, &QAbstractButton::clicked, this, [this, e] { activate(e); });
            switchRow = row;
            break;
        }
        }
    }
    // Takes up the spare height, which keeps the rows together at the top when the list is shorter
    // than the viewport.
    entries->addStretch(1);
    scroll->setWidget(list);
    // Has to follow setWidget(), because QScrollArea turns the automatic background on for the
    // widget it receives. The sidebar colour shows through only with it off.
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(scroll, 1);
    column->addWidget(rule(content_));
    if (switchRow) {
        auto *bottom = new QWidget(content_);
        auto *b = new QVBoxLayout(bottom);
        b->setContentsMargins(expanded_ ? 8 : 10, 8, expanded_ ? 8 : 10, 10);
        b->addWidget(switchRow);
        column->addWidget(bottom);
    }
    // A child created after its parent has been shown stays hidden until it is shown explicitly,
    // which is the case on each toggle.
    content_->show();
}
