/*
 * Builds the address panel of a point-of-sale bill and keeps it level with PosSaleController. The
 * constructor creates the widgets once: header, saved-address row, one-line summary, and the
 * editor from buildEditor(). User actions go to the controller as calls, and its changed signal
 * runs refresh(), which copies the controller's state back into the widgets and decides what is
 * visible. The bill in the controller is the source; the panel adds the Field table, which ties
 * each line edit to its getter and setter, and the country each state picker was last filled for.
 */
#include "features/store/pos/screen/pos_address_section.h"
#include "core/utils/plain_text.h"

#include "core/constants/geo_constants.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/sale/pos_sale_address.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page_icons.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using pos_page_icons::Icon;
using pos_page_icons::flatTint;
using pos_page_icons::iconLabel;

// One line edit of the editor with the pair of controller methods behind it. Typing calls set, and
// refresh() calls get, so a new text field needs only one addField() call to work in both
// directions. The strings which and name together identify the entry for field().
struct PosAddressSection::Field {
    QString which;
    QString name;
    QLineEdit *edit;
    const QString &(PosSaleController::*get)() const;
    void (PosSaleController::*set)(const QString &);
};

namespace {

// Plain text keeps a state name that looks like markup from being rendered as such. The object
// name is required, because paintChip() builds its style selector from it.
QLabel *chipLabel(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    return l;
}

// The rule is bound to the label's object name, so it colours this chip alone. A label without a
// name would give the selector "#" with nothing after it, and the style would not apply.
void paintChip(QLabel *l, const QColor &fg, const QColor &bg) {
    pos_sale_widgets::setOwnStyleSheet(l, QStringLiteral("#%1 { color: %2; background: %3; border-radius: 9px; padding: 1px 8px;"
                                                         " font-size: 11px; font-weight: 700; }")
                                              .arg(l->objectName(), AppTheme::hex(fg), AppTheme::hex(bg)));
}

// Shows the text on one line, cut with an ellipsis at the label's width.
class AddressTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the whole text apart from what is displayed, so that a later, wider size can show more
    // of it. Text set through QLabel::setText() directly would be replaced at the next resize,
    // since elide() works from full_.
    void setFullText(const QString &t) {
        full_ = t;
        setToolTip(plain_text::toolTip(t));
        updateGeometry();
        elide();
    }
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }
    // Measures the full text and not the shortened one on display; otherwise a label once cut
    // would ask for only the cut width. At the hinted width elide() has 2 pixels more than the
    // text needs, as it gets 4 here and gives up 2 there.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    // The lower bound matters before the first layout or in a very narrow panel, where a width
    // below 2 would give a negative room.
    void elide() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width() - 2))); }
    QString full_;
};

// The picker's value is the bare country code and label() is only what the user reads. countryOf()
// turns the code back into the full record when one is chosen.
std::vector<PosDropdownItem<QString>> countryItems() {
    std::vector<PosDropdownItem<QString>> items;
    for (const CountryDataInfo &c : geo_constants::countries()) items.push_back({c.code, c.label()});
    return items;
}

// Fills a picker for one country. The codes are matched again by stateOf() within the same
// country's list, so both must draw on getStatesForCountry().
std::vector<PosDropdownItem<QString>> stateItems(const QString &countryCode) {
    std::vector<PosDropdownItem<QString>> items;
    for (const StateDataInfo &s : geo_constants::getStatesForCountry(countryCode)) items.push_back({s.code, s.label()});
    return items;
}

// The controller takes the whole country record while the picker hands over a code. An unknown
// code gives nullopt, and the caller then leaves the country as it is.
std::optional<CountryDataInfo> countryOf(const QString &code) {
    for (const CountryDataInfo &c : geo_constants::countries())
        if (c.code == code) return c;
    return std::nullopt;
}

// A code counts only within the given country, so a state left over from another country is not
// found unless that country's list has the same code.
std::optional<StateDataInfo> stateOf(const QString &countryCode, const QString &code) {
    for (const StateDataInfo &s : geo_constants::getStatesForCountry(countryCode))
        if (s.code == code) return s;
    return std::nullopt;
}

// The state shown only when it is one of the listed states; otherwise the hint.
void showState(PosDropdownButtonFormField<QString> *picker, const QString &countryCode,
               const std::optional<StateDataInfo> &state, QString &listedFor) {
    // listedFor remembers the country whose states the picker holds. refresh() runs at each change
    // of the controller, also while the user types, and without this test the list would be
    // rebuilt every time. The items go in before the value, so that the value is looked for in the
    // right list.
    if (listedFor != countryCode) {
        picker->setItems(stateItems(countryCode));
        listedFor = countryCode;
    }
    const bool listed = state && stateOf(countryCode, state->code).has_value();
    picker->setValue(listed ? std::optional<QString>(state->code) : std::nullopt);
}

} // namespace

// Creates the whole panel, with both summary forms and the editor present from the start;
// refresh() later only shows, hides and fills them. Without a controller the panel can still be
// built, since the handlers test controller_ before they use it and refresh() returns early.
PosAddressSection::PosAddressSection(PosSaleController *controller, QWidget *parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posAddressSection"));
    const auto c = AppTheme::light().colors();
    // The selector names this frame, so the border and background are not passed on to the widgets
    // inside it.
    setStyleSheet(QStringLiteral("#posAddressSection { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(AppTheme::hex(c.surface), AppTheme::hex(c.outline)));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::md);
    v->setSpacing(AppTheme::Spacing::sm);

    // 1. Header: a click anywhere on it opens or closes the editor.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("posAddressHeader"));
    header_->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter() makes one from the mouse events.
    // Presses on the chips are not handled by them and pass up to the header, while the New button
    // takes its own clicks and does not toggle the editor.
    header_->installEventFilter(this);
    auto *hh = new QHBoxLayout(header_);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(AppTheme::Spacing::sm);
    hh->addWidget(iconLabel(header_, Icon::location, c.primary, 18));
    hh->addWidget(pos_sale_widgets::label(QStringLiteral("Address"), header_, 14, 700));
    stateChip_ = chipLabel(header_, QStringLiteral("posAddressStateChip"));
    paintChip(stateChip_, c.onSurface, c.surfaceVariant);
    typeChip_ = chipLabel(header_, QStringLiteral("posAddressTypeChip"));
    hh->addWidget(stateChip_);
    hh->addWidget(typeChip_);
    hh->addStretch(1);
    new_ = new QPushButton(QStringLiteral("+ New"), header_);
    new_->setObjectName(QStringLiteral("posAddressNew"));
    AppTheme::setButtonKind(new_, AppTheme::ButtonKind::text);
    new_->setCursor(Qt::PointingHandCursor);
    new_->setFixedHeight(28);
    connect(new_, &QPushButton::clicked, this, [this] { if (controller_) controller_->newAddress(); });
    hh->addWidget(new_);
    arrow_ = new QLabel(header_);
    arrow_->setObjectName(QStringLiteral("posAddressArrow"));
    arrow_->setFixedSize(18, 18);
    hh->addWidget(arrow_);
    v->addWidget(header_);

    // 2. Saved addresses of the found customer and the load by id.
    savedRow_ = new QWidget(this);
    auto *sr = new QHBoxLayout(savedRow_);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(AppTheme::Spacing::sm);
    savedChip_ = new QPushButton(savedRow_);
    savedChip_->setObjectName(QStringLiteral("posSavedAddressChip"));
    savedChip_->setIcon(pos_sale_widgets::icon(pos_sale_widgets::Icon::tick, c.success, 14));
    savedChip_->setCursor(Qt::PointingHandCursor);
    savedChip_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; background: %2; border: 1px solid %3;"
                                             " border-radius: 12px; padding: 3px 10px; font-size: 12px; }")
                                  .arg(AppTheme::hex(c.onSurface), AppTheme::hex(flatTint(c.success, 25)),
                                       AppTheme::hex(flatTint(c.success, 110))));
    // The chip takes the width the row has left, whatever its text would like. A long address
    // therefore cannot widen the panel; refresh() cuts the text to the width instead.
    savedChip_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(savedChip_, &QPushButton::clicked, this, [this] { if (controller_) controller_->applyFirstSavedAddress(); });
    savedHint_ = pos_sale_widgets::label(QString(), savedRow_, 12, 400, c.onSurfaceMuted);
    savedHint_->setObjectName(QStringLiteral("posSavedAddressHint"));
    // Chip and hint have the same stretch, but refresh() shows only one of them at a time, and
    // that one gets all the room beside the ID field.
    sr->addWidget(savedChip_, 1);
    sr->addWidget(savedHint_, 1);
    addressId_ = new QLineEdit(savedRow_);
    addressId_->setObjectName(QStringLiteral("posAddressId"));
    addressId_->setPlaceholderText(QStringLiteral("Addr ID"));
    addressId_->setProperty("dense", true);
    addressId_->setFixedWidth(90);
    addressId_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The input hint only suggests a keyboard; this validator is what refuses other characters as
    // they are typed. It also accepts an empty text, so the field can be cleared.
    addressId_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), addressId_));
    enter_to_next::setInputAction(addressId_, enter_to_next::InputAction::search);
    // textEdited is sent for the user's typing and not for setText(). With textChanged, a text put
    // in by refresh() would go back to the controller as if it had been typed.
    connect(addressId_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (controller_) controller_->setAddressIdController(t);
    });
    focus_keys::setKeyHandler(addressId_, [this](QKeyEvent *e) { return controller_ && controller_->onAddressIdKey(*e); });
    sr->addWidget(addressId_);
    idSearch_ = new QToolButton(savedRow_);
    idSearch_->setObjectName(QStringLiteral("posAddressIdSearch"));
    idSearch_->setFixedSize(AppTheme::Size::denseControl, AppTheme::Size::denseControl);
    idSearch_->setToolTip(QStringLiteral("Load address by ID"));
    idSearch_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }"
                                            "QToolButton:disabled { background: %2; }")
                                 .arg(AppTheme::hex(c.primary), AppTheme::hex(c.disabledFill)));
    // A layout on the button itself centres the spinner over it. refresh() removes the search icon
    // while a load runs, so the two are not drawn on top of each other.
    auto *spinHost = new QHBoxLayout(idSearch_);
    spinHost->setContentsMargins(0, 0, 0, 0);
    idSpinner_ = new BusySpinner(16, idSearch_);
    spinHost->addWidget(idSpinner_, 0, Qt::AlignCenter);
    connect(idSearch_, &QToolButton::clicked, this, [this] {
        // The click returns without waiting for the load. Its progress reaches the button through
        // addressIdLoading() at the next refresh().
        if (controller_) async::detached(controller_->loadAddressById());
    });
    sr->addWidget(idSearch_);
    v->addWidget(savedRow_);

    // 3. Summary while the editor is closed.
    summary_ = new QWidget(this);
    auto *sum = new QVBoxLayout(summary_);
    sum->setContentsMargins(0, 0, 0, 0);
    summaryFilled_ = new QWidget(summary_);
    auto *sf = new QHBoxLayout(summaryFilled_);
    sf->setContentsMargins(0, 0, 0, 0);
    sf->setSpacing(AppTheme::Spacing::sm);
    sf->addWidget(iconLabel(summaryFilled_, Icon::receipt, c.onSurfaceMuted));
    auto *elided = new AddressTextLabel(summaryFilled_);
    elided->setTextFormat(Qt::PlainText);
    // refresh() casts this member back to AddressTextLabel without a check, so the object stored
    // here must stay of that class.
    summaryText_ = elided;
    summaryText_->setObjectName(QStringLiteral("posAddressSummary"));
    // As with the saved chip, the text's own width is left out of the layout, and the label
    // shortens what it shows to the space it gets.
    summaryText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pos_sale_widgets::setLabelStyle(summaryText_, 12, 500);
    sf->addWidget(summaryText_, 1);
    truck_ = iconLabel(summaryFilled_, Icon::truck, c.primary);
    truck_->setObjectName(QStringLiteral("posDeliveryIcon"));
    sf->addWidget(truck_);
    edit_ = new QPushButton(QStringLiteral("Edit"), summaryFilled_);
    edit_->setObjectName(QStringLiteral("posAddressEdit"));
    AppTheme::setButtonKind(edit_, AppTheme::ButtonKind::text);
    edit_->setFixedHeight(28);
    connect(edit_, &QPushButton::clicked, this, [this] { if (controller_) controller_->editAddress(); });
    sf->addWidget(edit_);
    clear_ = new QToolButton(summaryFilled_);
    clear_->setObjectName(QStringLiteral("posAddressClear"));
    clear_->setIcon(line_icons::icon(QStringLiteral("close"), c.error, 16));
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear address"));
    connect(clear_, &QToolButton::clicked, this, [this] { if (controller_) controller_->clearAddress(); });
    sf->addWidget(clear_);
    summaryEmpty_ = new QWidget(summary_);
    auto *se = new QHBoxLayout(summaryEmpty_);
    se->setContentsMargins(0, 0, 0, 0);
    se->setSpacing(AppTheme::Spacing::sm);
    se->addWidget(iconLabel(summaryEmpty_, Icon::info, c.onSurfaceMuted));
    walkIn_ = pos_sale_widgets::label(QString(), summaryEmpty_, 12, 400, c.onSurfaceMuted);
    walkIn_->setObjectName(QStringLiteral("posAddressWalkIn"));
    se->addWidget(walkIn_, 1);
    add_ = new QPushButton(QStringLiteral("Add"), summaryEmpty_);
    add_->setObjectName(QStringLiteral("posAddressAdd"));
    AppTheme::setButtonKind(add_, AppTheme::ButtonKind::text);
    add_->setFixedHeight(28);
    connect(add_, &QPushButton::clicked, this, [this] { if (controller_) controller_->addAddress(); });
    se->addWidget(add_);
    sum->addWidget(summaryFilled_);
    sum->addWidget(summaryEmpty_);
    v->addWidget(summary_);

    // 4. The editor; Enter moves on through its fields.
    editor_ = new EnterToNextScope(buildEditor(), false, false, this);
    editor_->setObjectName(QStringLiteral("posAddressEditor"));
    v->addWidget(editor_);

    if (controller) connect(controller, &PosSaleController::changed, this, &PosAddressSection::refresh);
    // Labels such as the walk-in line and the store origin are created empty, and nothing is
    // hidden yet; this first call gives them their text and visibility without waiting for a
    // change.
    refresh();
}

// Defined here and not left to the header, because destroying the entries of fields_ needs the
// full definition of Field, which this file holds.
PosAddressSection::~PosAddressSection() = default;

// Builds the billing part, the delivery part, the warning and the buttons in the order in which
// they appear. What it creates is filled with values by refresh(), apart from the country lists,
// which stay the same and are set once here.
QWidget *PosAddressSection::buildEditor() {
    const auto c = AppTheme::light().colors();
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, AppTheme::Spacing::xs, 0, 0);
    v->setSpacing(AppTheme::Spacing::sm);

    auto *heading = new QHBoxLayout;
    heading->addWidget(pos_sale_widgets::label(QStringLiteral("Billing Address"), box, 13, 700));
    heading->addStretch(1);
    origin_ = pos_sale_widgets::label(QString(), box, 12, 500, c.onSurfaceMuted);
    origin_->setObjectName(QStringLiteral("posStoreOrigin"));
    heading->addWidget(origin_);
    v->addLayout(heading);

    // Makes a line edit, wires its typing to the setter, records it in fields_ and wraps it with
    // its label. "billing" and "pincode" give the object name "pos_billing_pincode". The setter is
    // captured by value, since the connection outlives this call.
    const auto addField = [this](QWidget *parent, const QString &which, const QString &name, const QString &label,
                                 const QString &(PosSaleController::*get)() const,
                                 void (PosSaleController::*set)(const QString &)) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("pos_%1_%2").arg(which, name));
        edit->setProperty("dense", true);
        connect(edit, &QLineEdit::textEdited, this, [this, set](const QString &t) {
            if (controller_) (controller_.data()->*set)(t);
        });
        fields_.push_back({which, name, edit, get, set});
        return new DecoratedField(edit, InputDecoration{label, {}, {}, {}}, parent);
    };
    // Puts two widgets side by side, or lets a single one span both columns when the second is
    // null, as for the address lines.
    const auto pair = [](QGridLayout *g, int row, QWidget *a, QWidget *b) {
        if (b) {
            g->addWidget(a, row, 0);
            g->addWidget(b, row, 1);
        } else {
            g->addWidget(a, row, 0, 1, 2);
        }
    };
    // The layout is returned without an owner, and the caller adds it with addLayout(). It must
    // not be created on the parent, because box and deliveryBlock_ already have a layout of their
    // own.
    const auto grid = [](QWidget *parent) {
        auto *g = new QGridLayout;
        g->setHorizontalSpacing(AppTheme::Spacing::md);
        g->setVerticalSpacing(AppTheme::Spacing::sm);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
        (void)parent;
        return g;
    };
    using C = PosSaleController;

    auto *bg = grid(box);
    // One field after the other: creation order is the Tab order.
    QWidget *f1 = addField(box, "billing", "name", "Recipient Name *", &C::billingNameController, &C::setBillingNameController);
    // The two fields of a row are made in separate statements because C++ leaves the order of
    // evaluating function arguments open. Two addField() calls inside one pair() call could swap
    // their Tab order.
    QWidget *f2 = addField(box, "billing", "phone", "Contact Phone *", &C::billingPhoneController, &C::setBillingPhoneController);
    pair(bg, 0, f1, f2);
    pair(bg, 1,
         addField(box, "billing", "line1", "Address Line 1 (House No, Building, Street) *", &C::billingLine1Controller,
                  &C::setBillingLine1Controller),
         nullptr);
    pair(bg, 2,
         addField(box, "billing", "line2", "Address Line 2 (Area, Landmark)", &C::billingLine2Controller,
                  &C::setBillingLine2Controller),
         nullptr);
    billingCountry_ = new PosDropdownButtonFormField<QString>(InputDecoration{"Country *", {}, {}, {}}, box);
    billingCountry_->setObjectName(QStringLiteral("pos_billing_country"));
    billingCountry_->setItems(countryItems());
    billingCountry_->setOnChanged([this](std::optional<QString> code) {
        // An empty choice is ignored here, so this picker can change the country but not remove
        // it. The state picker differs: there an empty choice clears the state.
        if (!controller_ || !code) return;
        if (auto country = countryOf(*code)) controller_->chooseBillingCountry(*country);
    });
    billingState_ = new PosDropdownButtonFormField<QString>(InputDecoration{"State / Province *", "Select State", {}, {}}, box);
    billingState_->setObjectName(QStringLiteral("pos_billing_state"));
    billingState_->setOnChanged([this](std::optional<QString> code) {
        if (!controller_) return;
        // The country is read from the bill when the choice is made, so the code is looked up
        // among the states of the country chosen last, not the one set when the editor was built.
        controller_->chooseBillingState(code ? stateOf(controller_->bill().billingCountry.code, *code) : std::nullopt);
    });
    pair(bg, 3, billingCountry_, billingState_);
    f1 = addField(box, "billing", "city", "City / Town *", &C::billingCityController, &C::setBillingCityController);
    f2 = addField(box, "billing", "pincode", "PIN / Zip Code *", &C::billingPincodeController, &C::setBillingPincodeController);
    pair(bg, 4, f1, f2);
    v->addLayout(bg);

    same_ = new QCheckBox(QStringLiteral("Shipping / Delivery address same as Billing address"), box);
    same_->setObjectName(QStringLiteral("posSameAsBilling"));
    // clicked is sent for the user's action but not for setChecked(), so the tick set by refresh()
    // does not call the controller again.
    connect(same_, &QCheckBox::clicked, this, [this](bool on) { if (controller_) controller_->chooseSameAsBilling(on); });
    v->addWidget(same_);
    auto *sameHint = pos_sale_widgets::label(QStringLiteral("Uncheck to enter a separate shipping address for home delivery"),
                                             box, 11, 400, c.onSurfaceMuted);
    sameHint->setContentsMargins(26, 0, 0, 0);
    v->addWidget(sameHint);

    // Everything about the separate delivery address sits in this one widget, so refresh() can
    // hide it in a single step. Its fields stay in fields_ and are kept up to date while hidden.
    deliveryBlock_ = new QWidget(box);
    deliveryBlock_->setObjectName(QStringLiteral("posDeliveryAddress"));
    auto *dv = new QVBoxLayout(deliveryBlock_);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(AppTheme::Spacing::sm);
    auto *rule = new QFrame(deliveryBlock_);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(c.divider)));
    dv->addWidget(rule);
    dv->addWidget(pos_sale_widgets::label(QStringLiteral("Shipping / Delivery Address"), deliveryBlock_, 13, 700));
    auto *dg = grid(deliveryBlock_);
    QWidget *d = deliveryBlock_;
    f1 = addField(d, "delivery", "name", "Recipient Name *", &C::deliveryNameController, &C::setDeliveryNameController);
    f2 = addField(d, "delivery", "phone", "Contact Phone *", &C::deliveryPhoneController, &C::setDeliveryPhoneController);
    pair(dg, 0, f1, f2);
    pair(dg, 1, addField(d, "delivery", "line1", "Address Line 1 *", &C::deliveryLine1Controller, &C::setDeliveryLine1Controller),
         nullptr);
    pair(dg, 2,
         addField(d, "delivery", "line2", "Address Line 2 (Area, Landmark)", &C::deliveryLine2Controller,
                  &C::setDeliveryLine2Controller),
         nullptr);
    deliveryCountry_ = new PosDropdownButtonFormField<QString>(InputDecoration{"Delivery Country *", {}, {}, {}}, d);
    deliveryCountry_->setObjectName(QStringLiteral("pos_delivery_country"));
    deliveryCountry_->setItems(countryItems());
    deliveryCountry_->setOnChanged([this](std::optional<QString> code) {
        if (!controller_ || !code) return;
        if (auto country = countryOf(*code)) controller_->chooseDeliveryCountry(*country);
    });
    deliveryState_ = new PosDropdownButtonFormField<QString>(InputDecoration{"Delivery State *", "Select State", {}, {}}, d);
    deliveryState_->setObjectName(QStringLiteral("pos_delivery_state"));
    deliveryState_->setOnChanged([this](std::optional<QString> code) {
        if (!controller_) return;
        // Searches in the delivery country, which may differ from the billing country; using the
        // wrong one would turn a valid code into no state at all.
        controller_->chooseDeliveryState(code ? stateOf(controller_->bill().deliveryCountry.code, *code) : std::nullopt);
    });
    pair(dg, 3, deliveryCountry_, deliveryState_);
    f1 = addField(d, "delivery", "city", "City *", &C::deliveryCityController, &C::setDeliveryCityController);
    f2 = addField(d, "delivery", "pincode", "PIN / Zip Code *", &C::deliveryPincodeController, &C::setDeliveryPincodeController);
    pair(dg, 4, f1, f2);
    dv->addLayout(dg);
    v->addWidget(deliveryBlock_);

    // The box belongs to the editor, so the warning and its Auto-Fix button can be seen only while
    // the editor is open.
    warningBox_ = new QFrame(box);
    warningBox_->setObjectName(QStringLiteral("posAddressWarning"));
    warningBox_->setStyleSheet(QStringLiteral("#posAddressWarning { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                   .arg(AppTheme::hex(flatTint(c.warning, 28)), AppTheme::hex(flatTint(c.warning, 120))));
    auto *wl = new QHBoxLayout(warningBox_);
    wl->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    wl->addWidget(iconLabel(warningBox_, Icon::warning, c.warning, 18));
    warningText_ = pos_sale_widgets::label(QString(), warningBox_, 12, 500, c.onSurface);
    warningText_->setWordWrap(true);
    wl->addWidget(warningText_, 1);
    autoFix_ = new QPushButton(QStringLiteral("Auto-Fix"), warningBox_);
    autoFix_->setObjectName(QStringLiteral("posAutoFix"));
    AppTheme::setButtonKind(autoFix_, AppTheme::ButtonKind::outlined);
    autoFix_->setFixedHeight(AppTheme::Size::denseControl);
    connect(autoFix_, &QPushButton::clicked, this, [this] { if (controller_) controller_->autoFixSalesType(); });
    wl->addWidget(autoFix_);
    v->addWidget(warningBox_);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), box);
    cancel_->setObjectName(QStringLiteral("posAddressCancel"));
    AppTheme::setButtonKind(cancel_, AppTheme::ButtonKind::text);
    connect(cancel_, &QPushButton::clicked, this, [this] { if (controller_) controller_->cancelAddressEditor(); });
    // "&&" shows one ampersand: a single one would be taken as a mnemonic.
    save_ = new QPushButton(QStringLiteral("Save && Apply Address"), box);
    save_->setObjectName(QStringLiteral("posAddressSave"));
    AppTheme::setButtonKind(save_, AppTheme::ButtonKind::filled);
    save_->setIcon(pos_sale_widgets::icon(pos_sale_widgets::Icon::tick, c.onPrimary, 16));
    // No text is passed along: each keystroke and each choice has already gone to the controller
    // through its setters, so it has the whole address when this is clicked.
    connect(save_, &QPushButton::clicked, this, [this] { if (controller_) controller_->saveAndApplyAddress(); });
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    v->addLayout(actions);
    return box;
}

// Turns a press and release on the header into one toggle. The press is taken here so that it does
// not travel on to the parent widgets; the action waits for the release.
bool PosAddressSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == header_ && event->type() == QEvent::MouseButtonPress) {
        event->accept();
        return true;
    }
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // A release outside the header does nothing, so the user can back out by dragging away
        // before letting go. Other mouse buttons are swallowed without toggling.
        if (me->button() == Qt::LeftButton && header_->rect().contains(me->position().toPoint()) && controller_)
            controller_->toggleAddressEditor();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Finds an edit by the two names given to addField(), such as "delivery" and "city". An unknown
// pair gives null, which the caller has to check.
QLineEdit *PosAddressSection::field(const QString &which, const QString &name) const {
    for (const Field &f : fields_)
        if (f.which == which && f.name == name) return f.edit;
    return nullptr;
}

// Copies the controller's state into the widgets and calls nothing that changes it. As it runs on
// the controller's own changed signal, a change made from here would start it again.
void PosAddressSection::refresh() {
    if (!controller_) return;
    const auto c = AppTheme::light().colors();
    const PosSaleModel &m = controller_->bill();
    const PosAddressModel &billing = m.billingAddress;
    const bool open = controller_->addressEditorOpen();

    // The billing state code comes first, then the state's name, then the store's code. With no
    // code and the name "Kerala" the chip reads "State: Kerala"; with neither, it shows the
    // store's state.
    const QString stateText = !billing.stateCode.isEmpty() ? billing.stateCode
                              : !billing.state.isEmpty()   ? billing.state
                                                           : m.storeStateCode;
    stateChip_->setText(QStringLiteral("State: ") + stateText);
    // Sale type 1 reads Intra, 2 reads Inter and every other value reads Export. The colour
    // separates only type 1 from the rest, so Inter and Export look alike but for their text.
    const bool intra = m.saleType == 1;
    typeChip_->setText(intra ? QStringLiteral("Intra") : m.saleType == 2 ? QStringLiteral("Inter") : QStringLiteral("Export"));
    typeChip_->setProperty("tone", intra ? "blue" : "orange");
    paintChip(typeChip_, intra ? c.primary : c.warning, flatTint(intra ? c.primary : c.warning, 36));
    if (pos_sale_widgets::showsNew(arrow_, "shownArrow", open ? QStringLiteral("up") : QStringLiteral("down")))
        arrow_->setPixmap(pos_page_icons::pixmap(open ? Icon::chevronUp : Icon::chevronDown, c.onSurfaceMuted, 18));

    const auto &customer = controller_->customer();
    // The row also holds the ID field and its search button, so loading an address by ID is
    // offered only once a customer has been found.
    savedRow_->setVisible(customer.has_value());
    if (customer) {
        const bool hasSaved = !customer->addresses.empty();
        savedChip_->setVisible(hasSaved);
        savedHint_->setVisible(!hasSaved);
        if (hasSaved) {
            const QString line = pos_address_text::savedOneLine(customer->addresses.front());
            savedChip_->setToolTip(plain_text::toolTip(line));
            // Leaves 40 pixels of the chip for what is not text, but gives the text at least 60: a
            // chip 300 wide has room for 260, while one 80 wide gets 60 and not 40. The lower
            // bound also covers a chip that has no real width yet. The tooltip keeps the full
            // line.
            const int room = std::max(60, savedChip_->width() - 40);
            savedChip_->setText(savedChip_->fontMetrics().elidedText(line, Qt::ElideRight, room));
        } else {
            // The hint uses the customer's own count field, because the address list is empty in
            // this branch and its size would say nothing.
            savedHint_->setText(pos_address_text::savedCountHint(customer->savedAddressCount));
        }
    }
    pos_sale_widgets::refreshText(addressId_, controller_->addressIdController());
    const bool loading = controller_->addressIdLoading();
    // The button is off while a load runs, so a second click cannot start another one beside it.
    idSearch_->setEnabled(!loading);
    if (pos_sale_widgets::showsNew(idSearch_, "shownIcon", loading ? QStringLiteral("none") : QStringLiteral("search")))
        idSearch_->setIcon(loading ? QIcon() : line_icons::icon(QStringLiteral("search"), c.onPrimary, 18));
    idSpinner_->setRunning(loading);

    // Summary and editor take turns: this line and the one that shows editor_ must use opposite
    // values of open, or both would appear or neither.
    summary_->setVisible(!open);
    const bool filled = billing.isNotEmpty();
    summaryFilled_->setVisible(filled);
    summaryEmpty_->setVisible(!filled);
    static_cast<AddressTextLabel *>(summaryText_)->setFullText(controller_->billingAddrOneLine());
    const PosAddressModel &delivery = m.deliveryAddress;
    // The truck marks a separate delivery address, so it needs both conditions: the addresses are
    // not shared, and the delivery one has been filled in.
    truck_->setVisible(!controller_->sameAsBilling() && delivery.isNotEmpty());
    truck_->setToolTip(pos_address_text::deliveryHint(delivery));
    walkIn_->setText(QStringLiteral("Walk-in · store state (") + m.storeStateCode + QStringLiteral(")"));

    editor_->setVisible(open);
    origin_->setText(QStringLiteral("Store Origin: ") + m.storeState + QStringLiteral(" (") + m.storeStateCode +
                     QStringLiteral(")"));
    // Calls each entry's getter through its member pointer. Hidden fields are included, so the
    // editor has current text the moment it opens.
    for (const Field &f : fields_) pos_sale_widgets::refreshText(f.edit, (controller_.data()->*f.get)());
    billingCountry_->setValue(m.billingCountry.code);
    // Each state picker has its own record of the country it was filled for, as billing and
    // delivery countries can differ. A shared one would make the two pickers skip or repeat each
    // other's filling.
    showState(billingState_, m.billingCountry.code, m.billingState, billingStatesFor_);
    const bool same = controller_->sameAsBilling();
    same_->setChecked(same);
    deliveryBlock_->setVisible(!same);
    deliveryCountry_->setValue(m.deliveryCountry.code);
    showState(deliveryState_, m.deliveryCountry.code, m.deliveryState, deliveryStatesFor_);
    const std::optional<QString> warning = m.getSalesTypeValidationWarning();
    warningBox_->setVisible(warning.has_value());
    // Without a warning the text is emptied as well, so an old message does not remain in the
    // hidden box.
    warningText_->setText(warning.value_or(QString()));
}
