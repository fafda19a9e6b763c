// The billing and delivery addresses of the sale screen: the field/record syncs, the
// saved address, the load by Address ID and the controls of the address editor.
#include "features/store/pos/sale/pos_sale_address.h"

#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QStringList>
#include <exception>

namespace pos_address_text {

namespace {

// The dash appears only when both sides have text, so a missing name or a missing street leaves no
// stray separator: {"A", "98"} and {"Pune"} give "A · 98 — Pune", while an empty head gives just
// "Pune".
QString joinLine(const QStringList &head, const QStringList &tail) {
    const QString h = head.join(QStringLiteral(" · "));
    const QString t = tail.join(QStringLiteral(", "));
    if (h.isEmpty()) return t;
    if (t.isEmpty()) return h;
    return h + QStringLiteral(" — ") + t;
}

// The blank test trims but the text goes in as it is, so callers that want no outer spaces trim it
// themselves, as they do for name and phone.
void addIfNotBlank(QStringList &parts, const QString &text) {
    if (!text.trimmed().isEmpty()) parts << text;
}

// The text form of a saved map's value; none when missing or null.
std::optional<QString> valueText(const Json &saved, const char *key) {
    // A value that is no string is written as its JSON text, so a numeric id 7 becomes "7" and
    // still shows in the line.
    const Json &v = json_util::get(saved, key);
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

void addValue(QStringList &parts, const std::optional<QString> &text) {
    if (text && !text->trimmed().isEmpty()) parts << *text;
}

// Only a non-blank text counts.
void addTextOnly(QStringList &parts, const Json &saved, const char *key) {
    const Json &v = json_util::get(saved, key);
    if (v.is_string() && !json_util::trim(v.get<std::string>()).empty()) parts << QString::fromStdString(v.get<std::string>());
}

} // namespace

// The state code stands in for the state name to keep the line short: state "Kerala" with code
// "KL" shows as "KL", and the name appears only when the code is empty.
QString oneLine(const PosAddressModel &a) {
    QStringList head;
    addIfNotBlank(head, a.name.trimmed());
    addIfNotBlank(head, a.phone.trimmed());
    QStringList tail;
    addIfNotBlank(tail, a.lineOne);
    addIfNotBlank(tail, a.lineTwo);
    addIfNotBlank(tail, a.city);
    addIfNotBlank(tail, a.stateCode.isEmpty() ? a.state : a.stateCode);
    addIfNotBlank(tail, a.pincode);
    return joinLine(head, tail);
}

QString savedOneLine(const Json &saved) {
    QStringList head;
    if (auto name = valueText(saved, "name")) addIfNotBlank(head, name->trimmed());
    const Json &primary = json_util::get(saved, "is_primary");
    if (primary.is_boolean() && primary.get<bool>()) head << QStringLiteral("Default");
    // The id is added whenever it is present, since it is what the cashier types to load the
    // address through loadAddressById.
    if (auto id = valueText(saved, "id")) head << QStringLiteral("ID ") + *id;
    QStringList tail;
    addValue(tail, valueText(saved, "line_one"));
    addTextOnly(tail, saved, "line_two");
    addValue(tail, valueText(saved, "city"));
    const auto code = valueText(saved, "state_code");
    // Only a missing or null code falls back to the state name, because valueText gives a value
    // for every other entry.
    addValue(tail, code ? code : valueText(saved, "state"));
    addTextOnly(tail, saved, "zip_code");
    return joinLine(head, tail);
}

QString printableLine(const PosAddressModel &a) {
    QStringList parts;
    addIfNotBlank(parts, a.name.trimmed());
    addIfNotBlank(parts, a.phone.trimmed());
    addIfNotBlank(parts, a.lineOne);
    addIfNotBlank(parts, a.lineTwo);
    addIfNotBlank(parts, a.city);
    // A blank state leaves out its code as well. "Kerala" with code "KL" prints as "Kerala (KL)",
    // and without a code as "Kerala".
    if (!a.state.trimmed().isEmpty())
        parts << (a.stateCode.isEmpty() ? a.state : a.state + QStringLiteral(" (") + a.stateCode + QStringLiteral(")"));
    addIfNotBlank(parts, a.pincode);
    addIfNotBlank(parts, a.country);
    return parts.join(QStringLiteral(", "));
}

QString savedCountHint(int64_t count) {
    // A count of 1 gets the same text as 0; the number shows from 2 on.
    if (count <= 1) return QStringLiteral("No default address");
    return QString::number(count) + QStringLiteral(" saved — load by ID");
}

QString deliveryHint(const PosAddressModel &d) {
    return QStringLiteral("Delivery: ") + d.name + QStringLiteral(" — ") + d.lineOne + QStringLiteral(", ") + d.city;
}

QString digitsOf(const QString &text) {
    QString out;
    // Compares with '0' to '9' instead of asking for any digit, since digits of other scripts
    // would pass such a test. "98-76 x5" becomes "98765", and a text without digits becomes empty,
    // which loadAddressById refuses.
    for (const QChar ch : text.trimmed())
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) out += ch;
    return out;
}

} // namespace pos_address_text

namespace {

// Points at the six text fields of one address, so that billing, delivery and snapshot share the
// two syncs below. The callers fill it by position, so a change of order here must be made in each
// of them; two swapped entries would still compile, as all have the same type.
struct AddressFields {
    QString *name, *phone, *lineOne, *lineTwo, *city, *pincode;
};

// Writes the typed fields and the chosen country and state into the record. Texts are trimmed on
// the way, so " Pune " is stored as "Pune", while the fields themselves keep what was typed.
void fieldsToRecord(const AddressFields &f, const CountryDataInfo &country, const std::optional<StateDataInfo> &state,
                    PosAddressModel &a) {
    a.name = f.name->trimmed();
    a.phone = f.phone->trimmed();
    a.lineOne = f.lineOne->trimmed();
    a.lineTwo = f.lineTwo->trimmed();
    a.city = f.city->trimmed();
    a.pincode = f.pincode->trimmed();
    a.country = country.name;
    a.countryCode = country.code;
    a.dialingCode = country.dialCode;
    if (state) {
        a.state = state->name;
        a.stateCode = state->code;
    }
}

void recordToFields(const PosAddressModel &a, const AddressFields &f, CountryDataInfo &country,
                    std::optional<StateDataInfo> &state) {
    *f.name = a.name;
    *f.phone = a.phone;
    *f.lineOne = a.lineOne;
    *f.lineTwo = a.lineTwo;
    *f.city = a.city;
    *f.pincode = a.pincode;
    // The country must be found before the state, because the state is looked up under the new
    // country's code. Each lookup prefers the short code and falls back to the dialing code or the
    // state's name for records that lack it.
    country = geo_constants::findCountry(a.countryCode.isEmpty() ? a.dialingCode : a.countryCode);
    state = geo_constants::findState(a.stateCode.isEmpty() ? a.state : a.stateCode, country.code);
}

// Never overwrites what was typed: the source is taken only when the field is blank and the source
// is not.
void fillIfEmpty(QString &field, const QString &source) {
    if (field.trimmed().isEmpty() && !source.trimmed().isEmpty()) field = source.trimmed();
}

} // namespace

void PosSaleController::syncBillingModelFromControllers() {
    fieldsToRecord({&billingNameController_, &billingPhoneController_, &billingLine1Controller_,
                    &billingLine2Controller_, &billingCityController_, &billingPincodeController_},
                   bill_.billingCountry, bill_.billingState, bill_.billingAddress);
}

void PosSaleController::syncDeliveryModelFromControllers() {
    fieldsToRecord({&deliveryNameController_, &deliveryPhoneController_, &deliveryLine1Controller_,
                    &deliveryLine2Controller_, &deliveryCityController_, &deliveryPincodeController_},
                   bill_.deliveryCountry, bill_.deliveryState, bill_.deliveryAddress);
}

// Works on the snapshot alone, so fields edited on the screen in the meantime have no part in the
// result.
void PosSaleController::syncSnapshotAddresses(PlacingSnapshot &s) {
    const auto fields = [](std::array<QString, 6> &f) { return AddressFields{&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]}; };
    fieldsToRecord(fields(s.billingFields), s.bill.billingCountry, s.bill.billingState, s.bill.billingAddress);
    fieldsToRecord(fields(s.deliveryFields), s.bill.deliveryCountry, s.bill.deliveryState, s.bill.deliveryAddress);
    // Must come after both syncs: the billing record has to be complete before it is copied, and
    // the copy replaces whatever the delivery fields have just written.
    if (s.sameAsBilling) s.bill.deliveryAddress = s.bill.billingAddress.clone();
}

void PosSaleController::syncBillingControllersFromModel() {
    recordToFields(bill_.billingAddress,
                   {&billingNameController_, &billingPhoneController_, &billingLine1Controller_,
                    &billingLine2Controller_, &billingCityController_, &billingPincodeController_},
                   bill_.billingCountry, bill_.billingState);
}

void PosSaleController::syncDeliveryControllersFromModel() {
    recordToFields(bill_.deliveryAddress,
                   {&deliveryNameController_, &deliveryPhoneController_, &deliveryLine1Controller_,
                    &deliveryLine2Controller_, &deliveryCityController_, &deliveryPincodeController_},
                   bill_.deliveryCountry, bill_.deliveryState);
}

void PosSaleController::clearAddressControllers() {
    for (QString *f : {&billingNameController_, &billingPhoneController_, &billingLine1Controller_,
                       &billingLine2Controller_, &billingCityController_, &billingPincodeController_,
                       &deliveryNameController_, &deliveryPhoneController_, &deliveryLine1Controller_,
                       &deliveryLine2Controller_, &deliveryCityController_, &deliveryPincodeController_})
        f->clear();
    // The country and state are not text fields, so clearing the texts would leave the old choice
    // standing; the billing defaults are applied here instead.
    bill_.applyDefaultBillingGeo();
}

// Makes a saved address the billing address. The record is set first and the fields, country and
// state follow from it, because the sales type is worked out from billing and must see the new
// values. Delivery follows only while it is tied to billing.
void PosSaleController::selectSavedAddress(const Json &saved) {
    bill_.billingAddress = PosAddressModel::fromMap(saved);
    syncBillingControllersFromModel();
    if (sameAsBilling_) {
        bill_.deliveryAddress = bill_.billingAddress.clone();
        syncDeliveryControllersFromModel();
    }
    bill_.autoSyncSalesTypeFromBilling();
    emit changed();
}

QCoro::Task<void> PosSaleController::loadAddressById() {
    // The controller can be destroyed while the request is awaited, so this pointer is checked
    // after the wait before any member is touched. The copied ports serve the request without
    // reading the controller again.
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const QString digits = pos_address_text::digitsOf(phoneController_);
    bool isNumber = false;
    const qlonglong id = addressIdController_.trimmed().toLongLong(&isNumber);
    // Captures the raw this pointer, so after the wait it may be called only once self has been
    // checked.
    const auto refuse = [this](const QString &text) {
        ports_.beeps->error();
        showMessage({text, PosSnackTone::red});
    };
    if (digits.isEmpty()) {
        refuse(QStringLiteral("Enter customer mobile number first."));
        co_return;
    }
    // An empty or non-numeric text fails the conversion, and 0 or a negative number fails the
    // range check. Both refusals return before the loading flag is set, so there is nothing to
    // reset.
    if (!isNumber || id < 1) {
        refuse(QStringLiteral("Enter a valid Address ID."));
        co_return;
    }
    setAddressIdLoading(true);
    try {
        const ApiResponse res = co_await ports.session->storeApi().posCustomerAddressById(
            storeId_, id, dialingCode_.toStdString(), digits.toStdString());
        if (!self) co_return;
        if (!res.ok || !res.data) {
            refuse(QString::fromStdString(res.firstError()));
        } else {
            const Json &inner = json_util::get(*res.data, "data");
            // Accepts the address both under an inner "data" object and directly in the response's
            // data.
            const Json &data = inner.is_object() ? inner : *res.data;
            const Json &address = json_util::get(data, "address");
            if (!address.is_object()) {
                refuse(QStringLiteral("Address not found."));
            } else {
                selectSavedAddress(address);
                addressEditorOpen_ = false;
                if (bill_.customer) {
                    PosCustomerData copy = *bill_.customer;
                    // The customer's list is cut down to the loaded address, so
                    // applyFirstSavedAddress will pick this one from now on.
                    copy.addresses = {address};
                    bill_.customer = std::move(copy);
                }
                emit changed();
                showMessage({QStringLiteral("Address #") + QString::number(id) + QStringLiteral(" loaded.")});
            }
        }
    } catch (...) {
        if (!self) co_return;
        refuse(QStringLiteral("Failed to load address: ") +
               QString::fromStdString(crash_log::describe(std::current_exception())));
    }
    // Refusals, failures and success all meet here, so the loading flag is lowered on each path
    // that still has a controller.
    if (self) setAddressIdLoading(false);
}

// Reacts to the press only, so the release of the same key does not start a second load. Qt
// reports the main key as Return and the keypad's as Enter. True tells the caller that the key was
// used.
bool PosSaleController::onAddressIdKey(const QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress) return false;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    async::detached(loadAddressById());
    return true;
}

// Reads the record and not the text fields, so typed changes show only after a sync.
QString PosSaleController::billingAddrOneLine() const { return pos_address_text::oneLine(bill_.billingAddress); }

void PosSaleController::toggleAddressEditor() { setAddressEditorOpen(!addressEditorOpen_); }

void PosSaleController::newAddress() {
    // With no billing address the editor starts blank. Otherwise the fields stay as they are, and
    // only a blank name or phone is taken from the customer.
    if (bill_.billingAddress.isEmpty()) {
        clearAddressControllers();
        // Fresh records until the next field-to-record sync.
        bill_.billingAddress = PosAddressModel{};
        bill_.deliveryAddress = PosAddressModel{};
    } else {
        fillIfEmpty(billingNameController_, customerNameController_);
        fillIfEmpty(billingPhoneController_, phoneController_);
    }
    addressEditorOpen_ = true;
    emit changed();
}

// Refills the fields from the records, so text typed but not yet synced is replaced.
void PosSaleController::editAddress() {
    syncBillingControllersFromModel();
    syncDeliveryControllersFromModel();
    addressEditorOpen_ = true;
    emit changed();
}

void PosSaleController::clearAddress() {
    bill_.billingAddress = PosAddressModel{};
    bill_.deliveryAddress = PosAddressModel{};
    clearAddressControllers();
    emit changed();
}

void PosSaleController::addAddress() {
    fillIfEmpty(billingNameController_, customerNameController_);
    fillIfEmpty(billingPhoneController_, phoneController_);
    addressEditorOpen_ = true;
    emit changed();
}

void PosSaleController::applyFirstSavedAddress() {
    if (!bill_.customer || bill_.customer->addresses.empty()) return;
    // A copy, because selectSavedAddress emits changed and a listener could replace the customer
    // that owns the list. The editor is closed first so that the same signal already shows it
    // closed.
    const Json first = bill_.customer->addresses.front();
    addressEditorOpen_ = false;
    selectSavedAddress(first);
}

void PosSaleController::chooseBillingCountry(const CountryDataInfo &country) {
    const QString previous = bill_.billingState ? bill_.billingState->code : QString();
    bill_.billingCountry = country;
    // The old state survives only if its code is also found under the new country. The sales type
    // is worked out afterwards, from the new pair.
    bill_.billingState = geo_constants::findState(previous, country.code);
    bill_.autoSyncSalesTypeFromBilling();
    emit changed();
}

void PosSaleController::chooseBillingState(std::optional<StateDataInfo> state) {
    bill_.billingState = std::move(state);
    bill_.autoSyncSalesTypeFromBilling();
    emit changed();
}

void PosSaleController::chooseSameAsBilling(std::optional<bool> on) {
    // A missing value counts as on. Turning it off leaves the delivery address as it was, ready to
    // be edited.
    sameAsBilling_ = on.value_or(true);
    if (sameAsBilling_) {
        // The typed billing fields may be newer than the record, so they are synced before the
        // record is copied to delivery.
        syncBillingModelFromControllers();
        bill_.deliveryAddress = bill_.billingAddress.clone();
        syncDeliveryControllersFromModel();
    }
    emit changed();
}

void PosSaleController::chooseDeliveryCountry(const CountryDataInfo &country) {
    const QString previous = bill_.deliveryState ? bill_.deliveryState->code : QString();
    bill_.deliveryCountry = country;
    bill_.deliveryState = geo_constants::findState(previous, country.code);
    emit changed();
}

void PosSaleController::chooseDeliveryState(std::optional<StateDataInfo> state) {
    bill_.deliveryState = std::move(state);
    emit changed();
}

void PosSaleController::autoFixSalesType() {
    bill_.autoSyncSalesTypeFromBilling();
    emit changed();
}

void PosSaleController::cancelAddressEditor() { setAddressEditorOpen(false); }

// Applies the editor: blank name and phone are filled from the customer, then the fields go into
// the records, and only then is the sales type worked out. Delivery is either copied from billing
// or read from its own fields.
void PosSaleController::saveAndApplyAddress() {
    fillIfEmpty(billingNameController_, customerNameController_);
    fillIfEmpty(billingPhoneController_, phoneController_);
    syncBillingModelFromControllers();
    if (sameAsBilling_) {
        bill_.deliveryAddress = bill_.billingAddress.clone();
        syncDeliveryControllersFromModel();
    } else {
        syncDeliveryModelFromControllers();
    }
    bill_.autoSyncSalesTypeFromBilling();
    addressEditorOpen_ = false;
    emit changed();
    // Any sale type other than 1 or 2 is shown as export.
    const QString type = bill_.saleType == 1   ? QStringLiteral("Intra-State (Local)")
                         : bill_.saleType == 2 ? QStringLiteral("Inter-State")
                                               : QStringLiteral("Export");
    showMessage({QStringLiteral("Address configured: ") + bill_.billingAddress.state + QStringLiteral(" (") +
                     bill_.billingAddress.stateCode + QStringLiteral("). Sales Type: ") + type,
                 PosSnackTone::standard, std::chrono::milliseconds(2000)});
}

void PosSaleController::setDeliveryType(int type) {
    // While a sale is being placed the type stays fixed, and no signal is sent.
    if (placing_) return;
    bill_.setDeliveryType(type);
    emit changed();
}
