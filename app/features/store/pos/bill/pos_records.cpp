/*
 * Converts an address between its record and the JSON map it is saved as. Reading takes each field
 * through small helpers that accept a text or a number under the field's keys, and falls back to a
 * default-constructed address. Writing gives texts only and repeats some values under several
 * keys, so a reader that knows just one spelling still finds them.
 */
#include "features/store/pos/bill/pos_records.h"

#include <cmath>

namespace {

// The text of a field's value: a text as it is, a number as its digits (a whole real
// without its fraction); none when missing, null or of another kind.
std::optional<QString> textOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer() || v.is_number_unsigned()) return QString::fromStdString(v.dump());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Below 1e15 a whole double is exact and fits int64_t, so 452001.0 reads as "452001";
        // larger values keep the form that dump gives them.
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(static_cast<int64_t>(d));
        return QString::fromStdString(v.dump());
    }
    return std::nullopt;
}

QString readText(const Json &map, std::initializer_list<const char *> keys, const QString &fresh) {
    for (const char *key : keys)
        if (auto t = textOf(json_util::get(map, key))) return *t;
    return fresh;
}

std::optional<int64_t> readId(const Json &v) {
    if (v.is_number()) return json_util::asInt(v);
    if (v.is_string()) {
        // Tried before the reading as a real, because a double cannot hold every whole number
        // above 2^53 and a long id could change.
        if (auto i = json_util::asIntLoose(v)) return i;
        // A real written as text loses its fraction, as a real number does.
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return json_util::asInt(Json(d));
    }
    return std::nullopt;
}

} // namespace

PosAddressModel PosAddressModel::fromMap(const Json &map) {
    const PosAddressModel fresh;
    PosAddressModel a;
    a.id = readId(json_util::get(map, "id"));
    a.addressName = readText(map, {"address_name"}, fresh.addressName);
    a.name = readText(map, {"name"}, fresh.name);
    a.phone = readText(map, {"phone"}, fresh.phone);
    a.lineOne = readText(map, {"line_one", "line"}, fresh.lineOne);
    // line_three counts only when line_two gives no text; the two are not joined, and toMap writes
    // the result as line_two.
    a.lineTwo = readText(map, {"line_two", "line_three"}, fresh.lineTwo);
    a.city = readText(map, {"city"}, fresh.city);
    a.state = readText(map, {"state"}, fresh.state);
    a.stateCode = readText(map, {"state_code"}, fresh.stateCode);
    a.country = readText(map, {"country"}, fresh.country);
    a.countryCode = readText(map, {"country_code"}, fresh.countryCode);
    a.dialingCode = readText(map, {"dialing_code"}, fresh.dialingCode);
    a.pincode = readText(map, {"zip_code", "zipcode", "pincode"}, fresh.pincode);
    const Json &primary = json_util::get(map, "is_primary");
    // Only a JSON true sets the flag; 1 or "true" leaves it false. toMap does not write it, so it
    // does not survive a round trip.
    a.isPrimary = primary.is_boolean() && primary.get<bool>();
    return a;
}

Json PosAddressModel::toMap() const {
    Json m = Json::object();
    if (id) m["id"] = std::to_string(*id);
    m["address_name"] = addressName.toStdString();
    m["name"] = name.toStdString();
    m["phone"] = phone.toStdString();
    m["line_one"] = lineOne.toStdString();
    m["line_two"] = lineTwo.toStdString();
    m["line"] = lineOne.toStdString();
    m["city"] = city.toStdString();
    m["state"] = state.toStdString();
    m["state_code"] = stateCode.toStdString();
    m["country"] = country.toStdString();
    m["country_code"] = countryCode.toStdString();
    m["dialing_code"] = dialingCode.toStdString();
    m["zipcode"] = pincode.toStdString();
    m["pincode"] = pincode.toStdString();
    m["zip_code"] = pincode.toStdString();
    return m;
}

bool PosAddressModel::isEmpty() const {
    // State and country are left out because a fresh record already has them filled and would
    // otherwise not count as empty.
    return name.trimmed().isEmpty() && phone.trimmed().isEmpty() && lineOne.trimmed().isEmpty() &&
           city.trimmed().isEmpty() && pincode.trimmed().isEmpty();
}
