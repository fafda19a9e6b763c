/*
 * Builds two parts of the POS screen, the layout-mode bar and the row of sales-type and
 * delivery-type cards, as views over one PosSaleController. A click calls the controller or starts
 * one of its companion hooks as a detached task. What is shown comes back through refresh(), which
 * each of the two runs at the end of its constructor and again on the controller's changed signal.
 * The texts and visibility rules that both parts share are plain functions in pos_page_frame, so
 * the bar and the row agree on them.
 */
#include "features/store/pos/screen/pos_page_frame.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/line_icons.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page_icons.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using pos_page_icons::Icon;

namespace pos_page_frame {

// The count appears only above zero: 3 gives "Estimates (3)", 0 gives "Estimates". Whether the
// button shows at all is decided by the callers from the hooks, not from this text.
QString estimatesLabel(int count) {
    return count > 0 ? QStringLiteral("Estimates (%1)").arg(count) : QStringLiteral("Estimates");
}

// No value means that there is no held button to show. The floor workspace has a text even with
// nothing held: 0 gives "Floor", 2 gives "Floor (2)". In other workspaces 2 gives "Held (2)" and 0
// gives no value.
std::optional<QString> heldLabel(const std::string &holdWorkspace, int heldCount) {
    if (holdWorkspace == "floor")
        return heldCount > 0 ? QStringLiteral("Floor (%1)").arg(heldCount) : QStringLiteral("Floor");
    if (heldCount > 0) return QStringLiteral("Held (%1)").arg(heldCount);
    return std::nullopt;
}

// A held-orders hook is needed in each workspace, and the floor workspace needs the floor overlay
// as well. The callers also require a value from heldLabel before they show the button.
bool offersHeldButton(const std::string &holdWorkspace, const PosCompanionHooks &hooks) {
    return hooks.hasHeldOrders() && (holdWorkspace != "floor" || hooks.hasFloorOverlay());
}

// A table bill is named by its table, or by its seat label when the table name is empty; other
// bills are named by their seat. Table "T4" with seat "2" gives "Table T4" for a table bill and
// "Seat 2" otherwise; a table bill with only the seat gives "Table 2".
std::optional<QString> floorBadge(const PosFloorChip &chip) {
    const QString seat = chip.floorSeatLabel.value_or(QString());
    const QString table = chip.floorTableName.value_or(QString());
    // Tests the optionals themselves, since value_or above has already turned a missing label into
    // an empty string.
    if (!chip.floorSeatLabel && !chip.floorTableName) return std::nullopt;
    if (chip.floorTableBill) return QStringLiteral("Table ") + (table.isEmpty() ? seat : table);
    return QStringLiteral("Seat ") + seat;
}

} // namespace pos_page_frame

namespace {

// Companion entry points run detached; the controller is the page's and outlives the click.
template <typename Hook> void runHook(PosSaleController *c, const Hook &hook) {
    // An unset hook makes the click do nothing. The click handler does not wait for the task to
    // finish.
    if (c && hook) async::detached(hook(c));
}

// The button carries no text, so the tooltip is what names its action. The caller connects the
// click.
QToolButton *iconButton(QWidget *parent, const QString &name, const QIcon &icon, const QString &tip) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Made without a text: Split gets its own right after creation, the estimates and held buttons get
// theirs in refresh(). Only the height is fixed, which leaves the width free for the minimum that
// setHeldText sets.
QPushButton *smallButton(QWidget *parent, const QString &name, AppTheme::ButtonKind kind) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    AppTheme::setButtonKind(b, kind);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(AppTheme::Size::denseControl);
    return b;
}

// The object name is also the id selector of the style sheet, so the name must be usable as one
// and the style stays on this label.
QLabel *badge(QWidget *parent, const QString &name, const QColor &fg, const QColor &bg) {
    auto *l = new QLabel(parent);
    // Badge texts carry seat, table and state names; as plain text they show exactly as entered
    // instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("#%1 { color: %2; background: %3; border-radius: 10px; padding: 2px 10px;"
                                    " font-size: 12px; font-weight: 600; }")
                         .arg(name, AppTheme::hex(fg), AppTheme::hex(bg)));
    return l;
}

// The held button's text with its count. It keeps the width of its widest text up to two
// digits, so its place stays while the count changes and a click aimed at it lands.
void setHeldText(QPushButton *b, const std::string &holdWorkspace, const QString &text) {
    b->setText(text);
    // Applies the style sheet's font before the font key and the metrics are read; without it the
    // width could be measured in the wrong font.
    b->ensurePolished();
    // The widest text follows from the workspace and the font alone: measured once for each.
    const QString key = QString::fromStdString(holdWorkspace) + QLatin1Char('|') + b->font().key();
    // The key of the last measurement is kept on the button. While it matches, the minimum width
    // still holds and the new text is all that changes; another workspace or font measures again.
    if (b->property("heldWidthFor").toString() == key) return;
    const QFontMetrics fm = b->fontMetrics();
    // Digits can differ in width in a proportional font, so the widest one is looked up rather
    // than assumed.
    QChar digit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(digit)) digit = QChar(d);
    // The count 11 is a sample that yields the real label with two digits, which are then swapped
    // for the widest digit: if that is 8, "Held (11)" becomes "Held (88)". A three-digit count can
    // still widen the button.
    const QString widest =
        pos_page_frame::heldLabel(holdWorkspace, 11).value_or(QString()).replace(QStringLiteral("11"), QString(2, digit));
    // sizeHint() includes the button's padding but works from the current text, so the widest text
    // is put in for the measurement and the real one restored before control returns to the event
    // loop.
    b->setText(widest);
    const int width = b->sizeHint().width();
    b->setText(text);
    b->setMinimumWidth(width);
    b->setProperty("heldWidthFor", key);
}

} // namespace

// ---- chip ---------------------------------------------------------------------------

PosUiToggleChip::PosUiToggleChip(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    // The corner radius of 13 in the style sheet is half this height, which makes the ends round;
    // change both together.
    setFixedHeight(26);
    // A tap does not select the chip. The selection changes when the owner calls setSelected, for
    // the mode bar in refresh() after the controller's mode has changed.
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    setSelected(false);
}

// Selected swaps the bar's two colours, with bar-coloured text on a fill of the bar's text colour.
// Unselected keeps the bar's text colour on a lighter shade of the bar.
void PosUiToggleChip::setSelected(bool selected) {
    selected_ = selected;
    const auto c = AppTheme::light().colors();
    const QColor fg = selected ? c.appBar : c.onAppBar;
    const QColor bg = selected ? c.onAppBar : c.appBar.lighter(140);
    // The focus border is 1px wider and the side padding 1px smaller, so 1 + 14 and 2 + 13 both
    // come to 15px and the text does not shift when focus arrives.
    pos_sale_widgets::setOwnStyleSheet(
        this, QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 13px;"
                             " padding: 0 14px; font-size: 12px; font-weight: 600; }"
                             "QPushButton:focus { border: 2px solid %4; padding: 0 13px; }")
                  .arg(AppTheme::hex(fg), AppTheme::hex(bg), AppTheme::hex(c.onAppBar), AppTheme::hex(c.focusOnDark)));
}

// ---- layout-mode bar ----------------------------------------------------------------

PosUiModeBar::PosUiModeBar(PosSaleController *controller, QWidget *parent) : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posUiModeBar"));
    const auto c = AppTheme::light().colors();
    // The selectors name the bar and its one label by id, so the chips, buttons and badge inside
    // keep their own styles.
    setStyleSheet(QStringLiteral("#posUiModeBar { background: %1; border: none; }"
                                 "#posUiModeBar QLabel#posUiLabel { color: %2; font-size: 12px; font-weight: 700; }")
                      .arg(AppTheme::hex(c.appBar), AppTheme::hex(c.onAppBar)));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::xs + 2, AppTheme::Spacing::lg, AppTheme::Spacing::xs + 2);
    h->setSpacing(AppTheme::Spacing::sm);
    auto *label = new QLabel(QStringLiteral("POS UI"), this);
    label->setObjectName(QStringLiteral("posUiLabel"));
    h->addWidget(label);
    // The mode strings passed by the two chips must stay in step with refresh(), which compares
    // the setting with "legacy".
    standard_ = new PosUiToggleChip(QStringLiteral("Standard"), [this] {
        if (controller_) async::detached(controller_->setPosUiMode(QStringLiteral("standard")));
    }, this);
    standard_->setObjectName(QStringLiteral("posUiStandard"));
    h->addWidget(standard_);
    legacy_ = new PosUiToggleChip(QStringLiteral("Legacy"), [this] {
        if (controller_) async::detached(controller_->setPosUiMode(QStringLiteral("legacy")));
    }, this);
    legacy_->setObjectName(QStringLiteral("posUiLegacy"));
    h->addWidget(legacy_);
    // Takes up the free width, so what is added after it sits at the right end of the bar.
    h->addStretch(1);

    estimates_ = smallButton(this, QStringLiteral("posBarEstimates"), AppTheme::ButtonKind::tonal);
    // The hook is looked up at the time of the click, not stored here, so the click uses the one
    // the controller holds then.
    connect(estimates_, &QPushButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showEstimatesDialog); });
    h->addWidget(estimates_);
    badge_ = badge(this, QStringLiteral("posFloorBadge"), c.onPrimaryContainer, c.primaryContainer);
    h->addWidget(badge_);
    split_ = smallButton(this, QStringLiteral("posBarSplit"), AppTheme::ButtonKind::tonal);
    split_->setText(QStringLiteral("Split"));
    connect(split_, &QPushButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().splitActiveToSeat); });
    h->addWidget(split_);
    held_ = smallButton(this, QStringLiteral("posBarHeld"), AppTheme::ButtonKind::tonal);
    connect(held_, &QPushButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showHeldOrdersDialog); });
    h->addWidget(held_);
    settings_ = iconButton(this, QStringLiteral("posBarSettings"), line_icons::icon(QStringLiteral("settings"), c.onAppBar, 20),
                           QStringLiteral("POS Settings"));
    connect(settings_, &QToolButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showSettingsDialog); });
    h->addWidget(settings_);

    if (controller) connect(controller, &PosSaleController::changed, this, &PosUiModeBar::refresh);
    // Must come after all widgets are made, because refresh() uses them without null checks.
    // Without a controller it returns at once.
    refresh();
}

void PosUiModeBar::refresh() {
    if (!controller_) return;
    const PosCompanionHooks &hooks = controller_->companionHooks();
    const PosSettings &s = controller_->settings();
    // Any mode other than "legacy" shows as Standard, so exactly one chip is selected.
    const bool legacy = s.posUiMode == "legacy";
    standard_->setSelected(!legacy);
    legacy_->setSelected(legacy);
    estimates_->setVisible(hooks.hasEstimates());
    estimates_->setText(pos_page_frame::estimatesLabel(controller_->openEstimateCount()));
    const std::optional<QString> floor = pos_page_frame::floorBadge(controller_->floorChip());
    badge_->setVisible(floor.has_value());
    badge_->setText(floor.value_or(QString()));
    // Split needs a floor badge, the hook, the floor workspace and at least two cart lines; a bill
    // with one line does not offer it.
    split_->setVisible(floor && hooks.hasSplit() && s.holdWorkspace == "floor" && controller_->bill().cart.size() >= 2);
    const std::optional<QString> held = pos_page_frame::heldLabel(s.holdWorkspace, controller_->heldCount());
    held_->setVisible(held && pos_page_frame::offersHeldButton(s.holdWorkspace, hooks));
    // Runs for a hidden button too, with an empty text, so the minimum width is already set when
    // the first held order makes the button appear.
    setHeldText(held_, s.holdWorkspace, held.value_or(QString()));
    settings_->setVisible(hooks.hasSettings());
}

// ---- sales-type and delivery-type row ----------------------------------------------

PosSalesDeliveryRow::PosSalesDeliveryRow(PosSaleController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("posSalesDeliveryRow"));
    const auto c = AppTheme::light().colors();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::Spacing::md);

    // Makes one titled card and hands out its header layout for the caller to fill. The card's own
    // layout is a QVBoxLayout, which the static_casts below rely on. It captures the local row by
    // reference, so it must not outlive the constructor.
    const auto panel = [this, &row](const QString &name, const QString &title, QHBoxLayout **headOut) {
        auto *card = new QFrame(this);
        card->setObjectName(name);
        AppTheme::setCard(card);
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::lg, AppTheme::Spacing::md);
        v->setSpacing(AppTheme::Spacing::sm);
        auto *head = new QHBoxLayout;
        head->setSpacing(AppTheme::Spacing::sm);
        head->addWidget(pos_sale_widgets::label(title, card, 14, 700));
        v->addLayout(head);
        *headOut = head;
        // Equal stretch factors share the free width evenly between the two cards.
        row->addWidget(card, 1);
        return card;
    };

    QHBoxLayout *saleHead = nullptr;
    QFrame *salePanel = panel(QStringLiteral("posSalesTypePanel"), QStringLiteral("Sales Type"), &saleHead);
    storeBadge_ = badge(salePanel, QStringLiteral("posStoreBadge"), c.onPrimaryContainer, c.primaryContainer);
    saleHead->addWidget(storeBadge_);
    saleHead->addStretch(1);
    auto *saleRadios = new QHBoxLayout;
    saleRadios->setSpacing(AppTheme::Spacing::lg);
    const QString saleLabels[3] = {QStringLiteral("Intra-State"), QStringLiteral("Inter-State"), QStringLiteral("Export")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(saleLabels[i], salePanel);
        r->setObjectName(QStringLiteral("posSaleType%1").arg(i + 1));
        // In an auto-exclusive group Qt ignores setChecked(false) on the checked button. With this
        // off, refresh() can set each radio on its own, even to none checked. The price is that a
        // click changes just the clicked radio; the others follow at the next refresh().
        r->setAutoExclusive(false);
        r->setCursor(Qt::PointingHandCursor);
        sale_[i] = r;
        saleRadios->addWidget(r);
        // Types count from 1 while the array counts from 0: a click on "Inter-State" has i = 1 and
        // chooses type 2, which refresh() shows again in sale_[1].
        if (i < 2) {
            connect(r, &QRadioButton::clicked, this, [this, i] {
                if (controller_) controller_->chooseSaleType(i + 1);
            });
        }
    }
    // Not permitted for this seller: dimmed and without an action, but shown when the
    // rules chose it.
    sale_[2]->setEnabled(false);
    sale_[2]->setToolTip(QStringLiteral("Export is not permitted for your seller account"));
    saleRadios->addStretch(1);
    static_cast<QVBoxLayout *>(salePanel->layout())->addLayout(saleRadios);
    // Icon and text share one container, so refresh() hides or shows the whole warning with a
    // single call.
    warningRow_ = new QWidget(salePanel);
    auto *wr = new QHBoxLayout(warningRow_);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->setSpacing(AppTheme::Spacing::xs);
    auto *wi = new QLabel(warningRow_);
    wi->setPixmap(pos_page_icons::pixmap(Icon::info, c.warning, 16));
    wi->setAlignment(Qt::AlignTop);
    warning_ = pos_sale_widgets::label(QString(), warningRow_, 12, 500, c.warning);
    warning_->setObjectName(QStringLiteral("posSalesTypeWarning"));
    warning_->setWordWrap(true);
    wr->addWidget(wi);
    wr->addWidget(warning_, 1);
    salePanel->layout()->addWidget(warningRow_);
    // Keeps the content at the top when the other card is taller.
    static_cast<QVBoxLayout *>(salePanel->layout())->addStretch(1);

    QHBoxLayout *deliveryHead = nullptr;
    QFrame *deliveryPanel = panel(QStringLiteral("posDeliveryTypePanel"), QStringLiteral("Delivery Type"), &deliveryHead);
    deliveryHead->addStretch(1);
    estimates_ = smallButton(deliveryPanel, QStringLiteral("posEstimates"), AppTheme::ButtonKind::outlined);
    connect(estimates_, &QPushButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showEstimatesDialog); });
    held_ = smallButton(deliveryPanel, QStringLiteral("posHeld"), AppTheme::ButtonKind::outlined);
    connect(held_, &QPushButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showHeldOrdersDialog); });
    hold_ = iconButton(deliveryPanel, QStringLiteral("posHold"), pos_page_icons::icon(Icon::pause, c.onSurface, 20),
                       QStringLiteral("Hold Cart (F4)"));
    // Does not use runHook, because this hook takes a second argument and an empty cart must not
    // be held. refresh() also disables the button for an empty cart.
    connect(hold_, &QToolButton::clicked, this, [this] {
        if (!controller_ || controller_->bill().cart.empty()) return;
        if (const auto &hook = controller_->companionHooks().holdOrder) async::detached(hook(controller_, true));
    });
    split_ = iconButton(deliveryPanel, QStringLiteral("posSplit"), pos_page_icons::icon(Icon::split, c.onSurface, 20),
                        QStringLiteral("Split lines to another seat"));
    connect(split_, &QToolButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().splitActiveToSeat); });
    settings_ = iconButton(deliveryPanel, QStringLiteral("posSettings"),
                           line_icons::icon(QStringLiteral("settings"), c.onSurface, 20), QStringLiteral("POS Settings"));
    connect(settings_, &QToolButton::clicked, this,
            [this] { if (controller_) runHook(controller_, controller_->companionHooks().showSettingsDialog); });
    // Added after the header's stretch, so the buttons line up at the right of the card in this
    // order.
    for (QWidget *w : {static_cast<QWidget *>(estimates_), static_cast<QWidget *>(held_), static_cast<QWidget *>(hold_),
                       static_cast<QWidget *>(split_), static_cast<QWidget *>(settings_)})
        deliveryHead->addWidget(w);
    auto *deliveryRadios = new QHBoxLayout;
    deliveryRadios->setSpacing(AppTheme::Spacing::lg);
    const QString deliveryLabels[2] = {QStringLiteral("Self Pickup"), QStringLiteral("Home Delivery")};
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(deliveryLabels[i], deliveryPanel);
        r->setObjectName(QStringLiteral("posDeliveryType%1").arg(i + 1));
        // Off for the same reason as in the sales-type radios: the bill decides what is checked,
        // through refresh().
        r->setAutoExclusive(false);
        r->setCursor(Qt::PointingHandCursor);
        delivery_[i] = r;
        deliveryRadios->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, i] {
            if (controller_) controller_->setDeliveryType(i + 1);
        });
    }
    deliveryRadios->addStretch(1);
    static_cast<QVBoxLayout *>(deliveryPanel->layout())->addLayout(deliveryRadios);
    static_cast<QVBoxLayout *>(deliveryPanel->layout())->addStretch(1);

    if (controller) connect(controller, &PosSaleController::changed, this, &PosSalesDeliveryRow::refresh);
    refresh();
}

// Takes the bill's numbering, 1 to 3, and returns null outside it; type 3 gives sale_[2].
QRadioButton *PosSalesDeliveryRow::saleTypeRadio(int type) const {
    return type >= 1 && type <= 3 ? sale_[type - 1] : nullptr;
}

// Valid types are 1 and 2; others, such as 0, give null.
QRadioButton *PosSalesDeliveryRow::deliveryTypeRadio(int type) const {
    return type >= 1 && type <= 2 ? delivery_[type - 1] : nullptr;
}

// Copies the controller's state into the widgets and leaves them as they are without a controller.
void PosSalesDeliveryRow::refresh() {
    if (!controller_) return;
    const PosSaleModel &m = controller_->bill();
    const PosCompanionHooks &hooks = controller_->companionHooks();
    const PosSettings &s = controller_->settings();
    storeBadge_->setText(QStringLiteral("Store: ") + m.storeState + QStringLiteral(" (") + m.storeStateCode +
                         QStringLiteral(")"));
    // setChecked does not emit clicked, the signal the handlers listen to, so updating the radios
    // does not call back into the controller. A type outside the range leaves all of them
    // unchecked.
    for (int i = 0; i < 3; ++i) sale_[i]->setChecked(m.saleType == i + 1);
    for (int i = 0; i < 2; ++i) delivery_[i]->setChecked(m.deliveryType == i + 1);
    const std::optional<QString> warning = m.getSalesTypeValidationWarning();
    warningRow_->setVisible(warning.has_value());
    warning_->setText(warning.value_or(QString()));

    estimates_->setVisible(hooks.hasEstimates());
    estimates_->setText(pos_page_frame::estimatesLabel(controller_->openEstimateCount()));
    const std::optional<QString> held = pos_page_frame::heldLabel(s.holdWorkspace, controller_->heldCount());
    held_->setVisible(held && pos_page_frame::offersHeldButton(s.holdWorkspace, hooks));
    setHeldText(held_, s.holdWorkspace, held.value_or(QString()));
    hold_->setVisible(hooks.hasHold());
    // Hold stays visible but disabled for an empty cart, while its visibility depends on the hook
    // alone.
    hold_->setEnabled(!m.cart.empty());
    // Unlike the split button in the mode bar, this one does not depend on a floor badge.
    split_->setVisible(hooks.hasSplit() && s.holdWorkspace == "floor" && m.cart.size() >= 2);
    settings_->setVisible(hooks.hasSettings());
}
