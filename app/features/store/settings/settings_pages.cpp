/*
 * Carries the store's settings between synced JSON records and the widgets that show or edit them.
 * On the editable pages a record is turned into plain values that fill the widgets; on saving, the
 * widgets are read back and turned into a payload. The base classes drive this: load() hands the
 * record to showRecord(), save() asks for payload(). Each constructor builds its widgets at once,
 * because the base starts the read from the event loop and the result is written into them. The
 * wallet page shows a line of text and has no payload.
 */
#include "features/store/settings/settings_pages.h"

#include "core/theme/app_theme.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/input_decoration.h"
#include "features/store/settings/settings_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings_pages {

// A missing value and an empty text both come back as an empty string, so a caller that must tell
// them apart tests the Json first, as walletLine() does.
QString textOf(const Json &record, const char *key) {
    const std::optional<std::string> text = json_util::asText(json_util::get(record, key));
    return text ? QString::fromStdString(*text) : QString();
}

namespace {

// The index ties these keys to StoreInfoForm::fields, kStoreInfoLabels and the page's line edits.
// Reordering one list alone would save, say, the city under the state's key.
constexpr const char *kStoreInfoKeys[6] = {"store_name",  "store_owner_phone", "store_address",
                                           "store_city",  "store_state",       "store_zip_code"};

// The type is tested first because get<std::string>() throws on a value that is not a string. A
// boolean true or the text "Yes" counts as off.
bool isTextYes(const Json &v) { return v.is_string() && v.get<std::string>() == "yes"; }

// A default-built Json is null. While the switch is on, an empty field gives the empty text "",
// not null.
Json valueOrNull(bool on, const QString &text) { return on ? Json(text.toStdString()) : Json(); }

} // namespace

StoreInfoForm StoreInfoForm::fromRecord(const Json &record) {
    StoreInfoForm form;
    for (size_t i = 0; i < form.fields.size(); ++i) form.fields[i] = textOf(record, kStoreInfoKeys[i]);
    return form;
}

Json StoreInfoForm::toPayload() const {
    Json p = Json::object();
    // All six keys are always sent, an empty field as "". Trimming touches the ends alone: "  12
    // Main St " goes out as "12 Main St".
    for (size_t i = 0; i < fields.size(); ++i) p[kStoreInfoKeys[i]] = fields[i].trimmed().toStdString();
    return p;
}

ShippingForm ShippingForm::fromRecord(const Json &record) {
    ShippingForm form;
    form.retail = isTextYes(json_util::get(record, "min_cart_home_delivery_retail"));
    // The value is read whatever the switch says, so a value stored beside a "no" still fills the
    // hidden field.
    form.retailValue = textOf(record, "min_cart_home_delivery_retail_value");
    form.wholesale = isTextYes(json_util::get(record, "min_cart_home_delivery_wholesale"));
    form.wholesaleValue = textOf(record, "min_cart_home_delivery_wholesale_value");
    return form;
}

// With retail on and "500" typed, wholesale off and "900" left in its field, the payload holds
// "yes", "500", "no" and null.
Json ShippingForm::toPayload() const {
    Json p = Json::object();
    p["min_cart_home_delivery_retail"] = retail ? "yes" : "no";
    // Sent as typed: the marketplace reads the value itself.
    p["min_cart_home_delivery_retail_value"] = valueOrNull(retail, retailValue);
    p["min_cart_home_delivery_wholesale"] = wholesale ? "yes" : "no";
    p["min_cart_home_delivery_wholesale_value"] = valueOrNull(wholesale, wholesaleValue);
    return p;
}

bool codFromRecord(const Json &record) {
    const Json &v = json_util::get(record, "cod_enabled");
    // A number 1 or a text "true" reads as off; the type test also keeps get<bool>() from throwing
    // on them.
    return v.is_boolean() && v.get<bool>();
}

Json codPayload(bool enabled) {
    Json p = Json::object();
    // Sent as a JSON boolean, the same type codFromRecord() accepts, unlike the "yes"/"no" texts
    // of shipping.
    p["cod_enabled"] = enabled;
    return p;
}

QString walletLine(const std::optional<Json> &record) {
    if (!record) return kNoWallet;
    const Json &symbol = json_util::get(*record, "currency_symbol");
    const Json &balance = json_util::get(*record, "balance_available");
    // The defaults replace null alone: a symbol stored as an empty text stays empty. A record with
    // no symbol and a balance of "250" gives "₹250".
    const QString sign = symbol.is_null() ? QStringLiteral("\u20B9") : textOf(*record, "currency_symbol");
    const QString amount = balance.is_null() ? QStringLiteral("0") : textOf(*record, "balance_available");
    return sign + amount;
}

} // namespace settings_pages

using namespace settings_pages;

namespace {

QLineEdit *formField(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumHeight(AppTheme::Size::control);
    enter_to_next::setInputAction(edit, enter_to_next::InputAction::next);
    return edit;
}

// A card holding the page's controls, Save at its foot on the left.
QVBoxLayout *formCard(QWidget *card) {
    // A widget that is not a QFrame still gets the layout, just without the card look. The layout
    // installs itself on the card, which must not have one already.
    auto *frame = qobject_cast<QFrame *>(card);
    if (frame) AppTheme::setCard(frame);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl,
                               AppTheme::Spacing::xl);
    layout->setSpacing(AppTheme::Spacing::md);
    return layout;
}

// The button was made before the page's fields: the caller puts it after them in the
// Tab order too.
void addSave(QVBoxLayout *layout, QPushButton *save) {
    // Adding the button to the layout also makes it a child of the card; until then its parent is
    // the page.
    layout->addSpacing(AppTheme::Spacing::xs);
    layout->addWidget(save, 0, Qt::AlignLeft);
}

} // namespace

// ---- store information -------------------------------------------------------------

StoreInfoPage::StoreInfoPage(int64_t storeId, QWidget *parent)
    : SettingsFormPage(storeId, kPageKey, "store_info", kStoreInfoTitle, "store_info.update", kSave, parent) {
    static constexpr const char *kNames[6] = {"storeInfoName", "storeInfoPhone", "storeInfoAddress",
                                              "storeInfoCity", "storeInfoState", "storeInfoZip"};
    auto *card = new QFrame;
    QVBoxLayout *layout = formCard(card);
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i] = formField(kNames[i], card);
        layout->addWidget(new DecoratedField(fields_[i], {kStoreInfoLabels[i], {}, {}, {}}, card));
    }
    // Index 1 is the phone. This guides input methods and does not validate: other characters can
    // still arrive and are sent.
    fields_[1]->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    addSave(layout, saveButton());
    // addSave() has to run first. The card has no parent yet and so is a window of its own, and
    // setTabOrder() links two widgets only within the same window; addSave() has just moved Save
    // into the card.
    setTabOrder(fields_[5], saveButton());
    // Enter walks the fields, then reaches Save; the first field has the focus.
    column()->addWidget(new EnterToNextScope(card, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false));
}

StoreInfoForm StoreInfoPage::form() const {
    // Returns the texts as typed; trimming happens in toPayload().
    StoreInfoForm form;
    for (size_t i = 0; i < fields_.size(); ++i) form.fields[i] = fields_[i]->text();
    return form;
}

void StoreInfoPage::showRecord(const std::optional<Json> &record) {
    if (!record) return;
    const StoreInfoForm form = StoreInfoForm::fromRecord(*record);
    // Overwrites whatever the fields hold, so running load() again replaces unsaved typing with
    // the record. Without a record the fields are left alone.
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(form.fields[i]);
}

Json StoreInfoPage::payload() const { return form().toPayload(); }

// ---- shipping ----------------------------------------------------------------------

ShippingSettingsPage::ShippingSettingsPage(int64_t storeId, QWidget *parent)
    : SettingsFormPage(storeId, kPageKey, "shipping", kShippingTitle, "shipping.update", kSave, parent) {
    auto *card = new QFrame;
    QVBoxLayout *layout = formCard(card);
    // Builds one switch with its indented value field and stores the widgets in the members passed
    // by reference. The lambda may capture locals by reference because it runs only inside this
    // constructor; the slot it connects outlives that and captures just the page.
    const auto addPair = [&](const QString &switchText, const char *switchName, const QString &valueLabel,
                             const char *valueName, SettingsSwitch *&sw, QLineEdit *&value, QWidget *&row) {
        sw = new SettingsSwitch(switchText, card);
        sw->setObjectName(QString::fromLatin1(switchName));
        layout->addWidget(sw);
        value = formField(valueName, card);
        // A hint for on-screen keyboards only: what is typed is sent as it stands.
        value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        row = new DecoratedField(value, {valueLabel, {}, {}, {}}, card);
        row->setContentsMargins(AppTheme::Spacing::xxl + AppTheme::Spacing::lg, 0, 0, AppTheme::Spacing::xs);
        layout->addWidget(row);
        // showValueFields() uses both rows, so neither switch may be toggled until both pairs have
        // been built.
        connect(sw, &QAbstractButton::toggled, this, [this] { showValueFields(); });
    };
    addPair(kRetailSwitch, "shippingRetail", kRetailValue, "shippingRetailValue", retail_, retailValue_, retailRow_);
    addPair(kWholesaleSwitch, "shippingWholesale", kWholesaleValue, "shippingWholesaleValue", wholesale_,
            wholesaleValue_, wholesaleRow_);
    addSave(layout, saveButton());
    // Tab passes over hidden widgets, so with the wholesale switch off it goes from that switch
    // straight to Save.
    setTabOrder(wholesaleValue_, saveButton());
    column()->addWidget(card);
    // Both switches start off and no toggled signal has fired yet, so the rows are hidden here by
    // hand.
    showValueFields();
}

void ShippingSettingsPage::showValueFields() {
    // A hidden field keeps its text for when its switch is on again.
    retailRow_->setVisible(retail_->isChecked());
    wholesaleRow_->setVisible(wholesale_->isChecked());
}

// Takes a hidden field's text along too; toPayload() turns it into null while its switch is off.
ShippingForm ShippingSettingsPage::form() const {
    ShippingForm form;
    form.retail = retail_->isChecked();
    form.retailValue = retailValue_->text();
    form.wholesale = wholesale_->isChecked();
    form.wholesaleValue = wholesaleValue_->text();
    return form;
}

void ShippingSettingsPage::showRecord(const std::optional<Json> &record) {
    if (!record) return;
    const ShippingForm form = ShippingForm::fromRecord(*record);
    // The texts go in before the switches, so a row that a toggle reveals already holds its value.
    retailValue_->setText(form.retailValue);
    wholesaleValue_->setText(form.wholesaleValue);
    retail_->setChecked(form.retail);
    wholesale_->setChecked(form.wholesale);
    // setChecked() emits toggled only on a change; this call settles the rows whether or not
    // either switch moved.
    showValueFields();
}

Json ShippingSettingsPage::payload() const { return form().toPayload(); }

// ---- checkouts ---------------------------------------------------------------------

CheckoutSettingsPage::CheckoutSettingsPage(int64_t storeId, QWidget *parent)
    : SettingsFormPage(storeId, kPageKey, "checkouts", kCheckoutTitle, "checkouts.cod", kSave, parent) {
    auto *card = new QFrame;
    QVBoxLayout *layout = formCard(card);
    cod_ = new SettingsSwitch(kCodSwitch, card);
    cod_->setObjectName(QStringLiteral("checkoutCod"));
    layout->addWidget(cod_);
    addSave(layout, saveButton());
    setTabOrder(cod_, saveButton());
    column()->addWidget(card);
}

void CheckoutSettingsPage::showRecord(const std::optional<Json> &record) {
    // Without a record the switch keeps its state, which is off on a new page.
    if (record) cod_->setChecked(codFromRecord(*record));
}

Json CheckoutSettingsPage::payload() const { return codPayload(cod_->isChecked()); }

// ---- wallet ------------------------------------------------------------------------

WalletPage::WalletPage(int64_t storeId, QWidget *parent)
    : SettingsRecordPage(storeId, kPageKey, "wallet", QString(), parent) {
    // The base was given an empty title, so it adds no heading; the page's title sits inside the
    // card instead.
    const auto c = AppTheme::light().colors();
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("walletCard"));
    AppTheme::setCard(card);
    // Centred, a card takes its hint's width: it is given the widest it may be.
    card->setFixedWidth(kWalletCardMaxWidth);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                               AppTheme::Spacing::xl);
    layout->setSpacing(AppTheme::Spacing::md);
    auto *title = new QLabel(kWalletTitle, card);
    title->setObjectName(QStringLiteral("walletTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    title->setAlignment(Qt::AlignCenter);
    // Until the first read ends the label shows the sync hint, the same text as for a store
    // without a wallet record.
    balance_ = new QLabel(walletLine(std::nullopt), card);
    balance_->setObjectName(QStringLiteral("walletBalance"));
    AppTheme::setTextRole(balance_, AppTheme::TextRole::headline);
    balance_->setAlignment(Qt::AlignCenter);
    balance_->setWordWrap(true);
    // The line is built from record values; as plain text, any markup characters in them are shown
    // literally.
    balance_->setTextFormat(Qt::PlainText);
    balance_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *note = new QLabel(kWalletNote, card);
    note->setObjectName(QStringLiteral("walletNote"));
    AppTheme::setTextRole(note, AppTheme::TextRole::body);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::hex(c.onSurfaceMuted)));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(balance_);
    layout->addWidget(note);
    card_ = card;
    column()->addSpacing(AppTheme::Spacing::xxl * 2);
    column()->addWidget(card, 0, Qt::AlignHCenter);
}

void WalletPage::showRecord(const std::optional<Json> &record) {
    // Kept so that record() can return what the line was built from, including the case of no
    // record.
    record_ = record;
    balance_->setText(walletLine(record_));
}

// load() calls this when a read starts and again when it ends. The last failure stays set until
// the new read ends, so the card remains hidden during a retry.
void WalletPage::refresh() {
    SettingsRecordPage::refresh();
    // After a failed read the card would claim there is nothing on this device.
    card_->setVisible(readFailure().isEmpty());
}
