// The customer of the bill: the live lookup by mobile number with the offline match of
// customers seen on this computer, the creation on the server, the quick "Add Customer"
// dialog and the walk-in names.
#include "core/constants/geo_constants.h"
#include "core/utils/crash_log.h"
#include "core/utils/money_format.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "features/store/pos/sale/dialogs/pos_customer_dialogs.h"
#include "features/store/pos/sale/pos_sale_address.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "platform/platform_services.h"

#include <QDebug>
#include <QPointer>
#include <memory>

namespace {

using pos_address_text::digitsOf;

// A value that json_util::asText cannot give as text comes back as an empty string, so callers
// test isEmpty() and need not tell a missing key from a blank one.
QString textAt(const Json &m, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(m, key)).value_or(""));
}

// Accepts a JSON number or a string holding one: " 12.5 " is trimmed and gives 12.5. Text that
// does not parse, or parses to infinity or NaN, gives 0, as does any other JSON type, so a
// malformed amount string never reaches the bill's sums.
double realAt(const Json &m, const char *key) {
    const Json &v = json_util::get(m, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return 0;
}

// Numbers go through asInt and everything else through the looser conversion. No value stays
// distinct from 0, which foundRecord relies on when it picks a fallback for the address count.
std::optional<int64_t> intAt(const Json &m, const char *key) {
    const Json &v = json_util::get(m, key);
    if (v.is_number()) return json_util::asInt(v);
    return json_util::asIntLoose(v);
}

// Stands in for a name when only the number is known: digits 12345 give "Customer (12345)".
QString placeholderName(const QString &digits) { return QStringLiteral("Customer (") + digits + QStringLiteral(")"); }

// The money fields shared by the found and the created record.
void readCredit(const Json &m, PosCustomerData &c) {
    c.walletBalance = realAt(m, "wallet_balance");
    const Json &cc = json_util::get(m, "cc_enabled");
    // Only a JSON true switches credit on; the number 1 or the string "true" leaves it off.
    c.ccEnabled = cc.is_boolean() && cc.get<bool>();
    c.ccLimit = realAt(m, "cc_limit");
    c.ccAvailable = realAt(m, "cc_available");
    c.ccOutstanding = realAt(m, "cc_outstanding");
    // Set for server replies only, since localRecord does not come through here. That is how a
    // record built from a server account differs from one made on this computer.
    c.registered = true;
}

// Maps a server reply to a customer without touching the controller. The phone is always the
// digits passed in, not one from the reply, while the dialing code passed in is only a fallback
// for a reply without one. Both the lookup and the creation build their record here.
PosCustomerData foundRecord(const Json &m, const QString &digits, const QString &dialingCode,
                            const std::optional<Json> &defaultAddress) {
    PosCustomerData c;
    c.id = intAt(m, "id");
    const QString name = textAt(m, "name").trimmed();
    c.name = name.isEmpty() ? placeholderName(digits) : name;
    c.phone = digits;
    const QString dialing = textAt(m, "dialing_code");
    c.dialingCode = dialing.isEmpty() ? dialingCode : dialing;
    c.email = textAt(m, "email");
    QString image = textAt(m, "image_url");
    if (image.isEmpty()) image = textAt(m, "avatar_url");
    image = image.trimmed();
    if (!image.isEmpty()) c.imageUrl = image;
    readCredit(m, c);
    if (defaultAddress) c.addresses = {*defaultAddress};
    // The server's count wins over what was received: address_count 4 with one default address
    // gives 4. Without a readable count, a default address counts as 1 and none as 0.
    c.savedAddressCount = intAt(m, "address_count").value_or(defaultAddress ? 1 : 0);
    return c;
}

// Builds a customer the server has not confirmed. The id, the wallet and credit fields and the
// registered flag keep the defaults of PosCustomerData, so no balance is made up for it.
PosCustomerData localRecord(const QString &name, const QString &digits, const QString &dialingCode,
                            const QString &email = {}) {
    PosCustomerData c;
    c.name = name;
    c.phone = digits;
    c.dialingCode = dialingCode;
    c.email = email;
    return c;
}

// One more row of the customers seen here; a failed write changes nothing.
QCoro::Task<void> rememberCustomer(int64_t storeId, QString name, QString digits, QString email) {
    // Remembering is a side task of a lookup or creation that has already succeeded, so errors are
    // logged and swallowed here; otherwise they would land in the caller's catch and be reported
    // as a failed search or creation.
    try {
        Json row = Json::object();
        row["store_id"] = storeId;
        row["name"] = name.toStdString();
        row["phone"] = digits.toStdString();
        row["email"] = email.toStdString();
        row["updated_at"] = time_text::nowLocalIso();
        co_await AppDatabase::instance().insert("local_customers", row);
    } catch (...) {
        qDebug().noquote() << "Could not remember the customer:"
                           << QString::fromStdString(crash_log::describe(std::current_exception()));
    }
}

// A cached row whose phone contains the digits; none when none does or the read fails.
QCoro::Task<Json> cachedCustomer(int64_t storeId, QString digits) {
    try {
        // The percent signs are part of the bound value, not of the SQL text: 12345 is bound as
        // %12345%, which also matches a stored phone with a prefix. The store filter keeps rows of
        // other stores out.
        co_return co_await AppDatabase::instance().queryFirst(
            "SELECT id, name, phone, email FROM local_customers WHERE store_id = ? AND phone LIKE ? LIMIT 1",
            sqldb::args(storeId, "%" + digits.toStdString() + "%"));
    } catch (...) {
        // A null Json fails the caller's is_object() test, so a failed read takes the same path as
        // no match.
        co_return Json();
    }
}

// A dialog of an operation: deleted at its end unless its parent took it along.
template <typename D> class OwnedDialog {
public:
    explicit OwnedDialog(D *dialog) : dialog_(dialog) {}
    // The QPointer turns null when Qt destroys the dialog first, for instance with its parent, and
    // deleting null does nothing. This is what prevents a double delete.
    ~OwnedDialog() { delete dialog_.data(); }
    // Copying is barred because two owners would both try to delete the same dialog.
    OwnedDialog(const OwnedDialog &) = delete;
    OwnedDialog &operator=(const OwnedDialog &) = delete;
    // Null once the dialog has been destroyed elsewhere, so test the wrapper after a suspension
    // before reading fields from it.
    D *get() const { return dialog_.data(); }
    D *operator->() const { return dialog_.data(); }
    explicit operator bool() const { return !dialog_.isNull(); }

private:
    QPointer<D> dialog_;
};

QDate today() {
    // The clock counts microseconds and Qt expects milliseconds, hence the division: 1,500,000
    // becomes 1,500. The date is taken in local time.
    return QDateTime::fromMSecsSinceEpoch(platform::Registry::clock().nowMicros() / 1000).date();
}

} // namespace

// Asks the server first, then the customers remembered on this computer, and finally falls back to
// a placeholder record. It reads the number from phoneController_, so a caller must store the
// number there before calling.
QCoro::Task<void> PosSaleController::lookupCustomerLive() {
    // The controller can be destroyed while the coroutine is suspended. The guard then reads null,
    // and it must be checked after each co_await before any member is touched.
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    const QString digits = digitsOf(phoneController_);
    if (digits.isEmpty()) {
        showMessage({QStringLiteral("Please enter customer mobile number to search.")});
        co_return;
    }
    // The store, digits and dialing code are copied before the first suspension, so edits made
    // during the request cannot mix two searches into one record.
    const QString dialing = dialingCode_;
    setCustomerLookupBusy(true);
    // Why the server gave no answer; none when it answered (found or not).
    std::optional<QString> failure;
    try {
        const ApiResponse res =
            co_await ports.session->storeApi().posCustomerLookup(storeId, digits.toStdString(), dialing.toStdString());
        if (!self) co_return;
        if (!res.ok) {
            failure = QString::fromStdString(res.firstError());
            qDebug().noquote() << "Live customer search error: " + *failure;
        } else if (res.data) {
            // The reply may wrap its fields in an inner "data" object or carry them at the top
            // level; both forms are read the same way from here on.
            const Json &inner = json_util::get(*res.data, "data");
            const Json &data = inner.is_object() ? inner : *res.data;
            const Json &found = json_util::get(data, "found");
            // Anything but a JSON true counts as not found. That leaves failure empty, so the code
            // below may go on to offer a new account.
            if (found.is_boolean() && found.get<bool>()) {
                std::optional<Json> address;
                const Json &def = json_util::get(data, "default_address");
                const Json &list = json_util::get(data, "addresses");
                if (def.is_object()) address = def;
                else if (list.is_array() && !list.empty() && list.front().is_object()) address = list.front();
                // Built before anything changes, so a reply of odd values is applied whole.
                PosCustomerData record = foundRecord(data, digits, dialing, address);
                bill_.customer = record;
                customerNameController_ = record.name;
                // Cleared before an address is chosen, so a customer without one does not keep the
                // address id of the customer before.
                addressIdController_.clear();
                if (record.walletBalance > 0) bill_.useGiftWallet = true;
                bill_.syncPaymentAmount();
                if (address) {
                    selectSavedAddress(*address);
                } else {
                    billingNameController_ = record.name;
                    billingPhoneController_ = digits;
                }
                // The flag is set directly so that a single changed() shows the new customer and
                // the end of the search together, before the wait for the local write.
                customerLookupBusy_ = false;
                emit changed();
                co_await rememberCustomer(storeId, record.name, digits, record.email);
                if (!self) co_return;
                showMessage({QStringLiteral("Found Online: ") + record.name + QStringLiteral(" | Wallet: ") +
                             MoneyFormat::inr(record.walletBalance) + QStringLiteral(" | CC Limit: ") +
                             MoneyFormat::inr(record.ccLimit)});
                co_return;
            }
        }
    } catch (...) {
        if (!self) co_return;
        // C++ forbids co_await inside a catch handler, so the reason is only stored here and the
        // local search runs after the block.
        failure = QString::fromStdString(crash_log::describe(std::current_exception()));
        qDebug().noquote() << "Live customer search error: " + *failure;
    }
    setCustomerLookupBusy(false);

    // Runs both when the request failed and when the server found nobody; failure tells the two
    // apart further down.
    const Json row = co_await cachedCustomer(storeId, digits);
    if (!self) co_return;
    if (row.is_object()) {
        // A local row number is no account of the marketplace: the record gets no id.
        QString name = textAt(row, "name");
        if (name.isEmpty()) name = placeholderName(digits);
        bill_.customer = localRecord(name, digits, dialing, textAt(row, "email"));
        customerNameController_ = name;
        billingNameController_ = name;
        billingPhoneController_ = digits;
        bill_.syncPaymentAmount();
        emit changed();
        showMessage({QStringLiteral("Matched local customer: ") + name + QStringLiteral(" (Offline)")});
        co_return;
    }

    const QString name = placeholderName(digits);
    // The bill gets a placeholder customer before any message or dialog, so the entered number
    // stays on the bill even if the cashier declines to create an account.
    bill_.customer = localRecord(name, digits, dialing);
    customerNameController_ = name;
    billingNameController_ = name;
    billingPhoneController_ = digits;
    bill_.syncPaymentAmount();
    emit changed();
    if (failure) {
        // The server could not say: offering a new account here could duplicate one.
        showMessage({QStringLiteral("Customer search failed: ") + *failure, PosSnackTone::red});
        co_return;
    }
    const OwnedDialog<PosCustomerNotFoundDialog> dialog(new PosCustomerNotFoundDialog(dialing, digits, view_));
    const std::optional<int> answer = co_await ports.messages->showDialog(dialog.get(), RouteOptions{{}, true});
    // No answer at all also differs from Accepted, so closing the dialog without a choice ends
    // here and keeps the placeholder record.
    if (!self || answer != QDialog::Accepted) co_return;
    co_await createCustomerLive(digits);
}

// The phone is taken by value because a reference could dangle once the coroutine suspends. The
// bill changes only after the server has confirmed the account; cancelling or a refusal leaves it
// as it was.
QCoro::Task<void> PosSaleController::createCustomerLive(QString phone) {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const int64_t storeId = storeId_;
    const QString dialing = dialingCode_;
    const OwnedDialog<PosCreateCustomerDialog> dialog(new PosCreateCustomerDialog(dialing, phone, today(), view_));
    // The callback holds copies of the ports and a guarded view pointer instead of this, so it
    // does not depend on the controller still being alive when the dialog calls it.
    dialog->setOnMissingName([ports, view = QPointer<QWidget>(view_)] {
        ports.messages->showSnackBar(view, {QStringLiteral("First and last name required"), PosSnackTone::red});
    });
    const std::optional<int> answer = co_await ports.messages->showDialog(dialog.get(), RouteOptions{{}, false});
    if (!self || !dialog || answer != QDialog::Accepted) co_return;
    setCustomerLookupBusy(true);
    try {
        // The country's name and code sent with the new account are derived from the dialing code,
        // not asked for in the dialog.
        const CountryDataInfo country = geo_constants::findCountry(dialing);
        const ApiResponse res = co_await ports.session->storeApi().posCustomerCreate(
            storeId, dialog->firstName().toStdString(), dialog->lastName().toStdString(),
            dialog->gender().toStdString(), dialog->birthDate().toStdString(), phone.toStdString(),
            dialing.toStdString(), country.name.toStdString(), country.code.toStdString());
        if (!self) co_return;
        if (!res.ok || !res.data) {
            const QString message = QString::fromStdString(res.message);
            showMessage({message.isEmpty() ? QStringLiteral("Could not create customer") : message, PosSnackTone::red});
        } else {
            PosCustomerData record = foundRecord(*res.data, phone, dialing, std::nullopt);
            // foundRecord also reads optional fields from the reply. A new account takes the
            // dialing code used for the request and starts without email, image or saved
            // addresses, whatever the reply holds.
            record.dialingCode = dialing;
            record.email.clear();
            record.imageUrl.reset();
            record.savedAddressCount = 0;
            // The raw reply is tested again because foundRecord has already replaced a blank name
            // with the placeholder, and the name typed in the dialog is better than "Customer
            // (12345)".
            if (textAt(*res.data, "name").trimmed().isEmpty())
                record.name = dialog->firstName() + QStringLiteral(" ") + dialog->lastName();
            bill_.customer = record;
            customerNameController_ = record.name;
            billingNameController_ = record.name;
            billingPhoneController_ = phone;
            bill_.syncPaymentAmount();
            emit changed();
            co_await rememberCustomer(storeId, record.name, phone, QString());
            if (!self) co_return;
            showMessage({QStringLiteral("Customer created: ") + record.name});
        }
    } catch (...) {
        if (!self) co_return;
        showMessage({QStringLiteral("Create failed: ") +
                         QString::fromStdString(crash_log::describe(std::current_exception())),
                     PosSnackTone::red});
    }
    // Success, refusal and exception all meet here to end the busy state; the earlier returns
    // after it was set happen only when the controller is gone.
    if (self) setCustomerLookupBusy(false);
}

QCoro::Task<void> PosSaleController::showAddCustomerQuickDialog() {
    QPointer<PosSaleController> self(this);
    const PosSalePorts ports = ports_;
    const QString current = customerNameController_.trimmed();
    // The generic walk-in name is not offered as text to edit; the field starts empty instead.
    const OwnedDialog<PosAddCustomerDialog> dialog(new PosAddCustomerDialog(
        current == QStringLiteral("Walk-in Customer") ? QString() : current, phoneController_.trimmed(), view_));
    const std::optional<int> answer = co_await ports.messages->showDialog(dialog.get(), RouteOptions{{}, true});
    if (!self || !dialog || answer != QDialog::Accepted) co_return;
    const QString name = dialog->name().trimmed();
    const QString digits = digitsOf(dialog->mobile());
    // An entry left blank keeps the present value. The digits must be stored before the lookup
    // below, which takes its number from phoneController_.
    if (!name.isEmpty()) customerNameController_ = name;
    if (!digits.isEmpty()) phoneController_ = digits;
    customerSectionExpanded_ = true;
    emit changed();
    // Without a number there is nothing to search, so only the name is applied.
    if (digits.isEmpty()) co_return;
    co_await lookupCustomerLive();
    if (!self || name.isEmpty()) co_return;
    // The lookup overwrites the name field with the found or placeholder name. A name typed by the
    // cashier takes precedence and is put back if it differs.
    if (customerNameController_.trimmed() != name) setCustomerNameController(name);
}

// A seat id above 0 or a table bill gives "Walk-in Customer"; everything else gives the parcel
// name. A missing seat id is read as 0 and so does not count as a seat.
QString PosSaleController::defaultWalkInName() const {
    const bool seat = floorChip_.floorSeatId.value_or(0) > 0;
    return seat || floorChip_.floorTableBill ? QStringLiteral("Walk-in Customer") : QString::fromLatin1(kWalkInParcelName);
}

// Blank text and both walk-in names count as default, whichever kind of bill is open, so a name
// set for a table is still recognised after a switch to parcel.
bool PosSaleController::isDefaultWalkInName(const QString &name) const {
    const QString t = name.trimmed();
    return t.isEmpty() || t == QStringLiteral("Walk-in Customer") || t == QString::fromLatin1(kWalkInParcelName);
}

// Replaces only a default name, so a real customer's name survives a change between table and
// parcel.
void PosSaleController::applyDefaultWalkInName() {
    if (isDefaultWalkInName(customerNameController_)) setCustomerNameController(defaultWalkInName());
}

void PosSaleController::clearCustomer() {
    bill_.customer.reset();
    customerNameController_ = defaultWalkInName();
    phoneController_.clear();
    // The wallet choice belonged to the removed customer, so it is dropped before the payment
    // amount is synced.
    bill_.useGiftWallet = false;
    bill_.syncPaymentAmount();
    emit changed();
}
