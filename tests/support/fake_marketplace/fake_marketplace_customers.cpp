// Point-of-sale customers of the fake marketplace: the lookup by mobile, the creation
// and a saved address by id, over each store's `customers`.
#include "support/fake_marketplace/fake_marketplace.h"

namespace {

// Keeps the ASCII digits alone, so "+91 90000-00001" becomes "919000000001". Text without digits
// gives an empty string, which callers treat as no phone.
std::string digitsOf(const std::string &text) {
    std::string out;
    for (char ch : text)
        if (ch >= '0' && ch <= '9') out += ch;
    return out;
}

// A field that asText cannot turn into text reads as an empty string, so callers need only one
// test for absence.
std::string textAt(const Json &m, const char *key) { return json_util::asText(json_util::get(m, key)).value_or(""); }

// The customer of the phone digits and dialing code, or null.
Json *findCustomer(FakeMarketplace::Store &store, const std::string &phone, const std::string &dialing) {
    const std::string digits = digitsOf(phone);
    // Without this an empty phone would equal a stored customer whose phone has no digits.
    if (digits.empty()) return nullptr;
    // The result points into the store's own list and is no copy, so use it before the list
    // changes.
    for (Json &c : store.customers) {
        const std::string code = textAt(c, "dialing_code");
        // Dialing codes decide only when both sides have one. They are compared as text, so the
        // caller has to send the stored form, such as "91".
        if (digitsOf(textAt(c, "phone")) == digits && (dialing.empty() || code.empty() || code == dialing)) return &c;
        // The country's digits typed in front of the number.
        if (!code.empty() && digits == code + digitsOf(textAt(c, "phone"))) return &c;
    }
    return nullptr;
}

} // namespace

// Gives ids to the customer and to its addresses only where they are missing, so the demo data can
// fix its own. The returned copy carries the new ids, and each customer added here has an
// addresses field for the routes to read.
Json FakeMarketplace::addCustomer(int64_t storeId, Json customer) {
    if (!customer.contains("id")) customer["id"] = nextServerId();
    if (!customer.contains("addresses")) customer["addresses"] = Json::array();
    // Iterates by reference, so the ids land in the record that is stored just below.
    for (Json &a : customer["addresses"])
        if (!a.contains("id")) a["id"] = nextServerId();
    store(storeId).customers.push_back(customer);
    return customer;
}

// The three routes share findCustomer, so a number that the lookup finds also counts as taken when
// creating and can be used to fetch an address.
void FakeMarketplace::registerCustomerRoutes() {
    handleStore("GET", "/pos/customer-lookup", [](Store &store, const Request &req, const Params &) {
        const Json *c = findCustomer(store, req.queryValue("phone").value_or(""),
                                     json_util::trim(req.queryValue("dialing_code").value_or("")));
        Json data = Json::object();
        if (!c) {
            // An unknown mobile is a successful answer with found set to false, unlike the address
            // route, which answers 404.
            data["found"] = false;
            return ok(data, "Customer not found.");
        }
        data = *c;
        data.erase("addresses");
        data["found"] = true;
        // Read through a const pointer, so the key must already exist; addCustomer sees to that.
        const Json &addresses = (*c)["addresses"];
        data["address_count"] = addresses.size();
        for (const Json &a : addresses) {
            const Json &primary = json_util::get(a, "is_primary");
            // If several addresses are marked primary the last one wins. With none,
            // default_address is left out.
            if (primary.is_boolean() && primary.get<bool>()) data["default_address"] = a;
        }
        return ok(data);
    });

    handleStore("POST", "/pos/customer-create", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const std::string first = json_util::trim(textAt(body, "first_name"));
        const std::string last = json_util::trim(textAt(body, "last_name"));
        // The phone is stored as bare digits, and input such as "n/a" counts as missing.
        const std::string phone = digitsOf(textAt(body, "phone"));
        // The three checks run before the reply, so one answer can name several fields.
        Json errors = Json::object();
        if (first.empty()) errors["first_name"] = Json::array({"The first name field is required."});
        if (last.empty()) errors["last_name"] = Json::array({"The last name field is required."});
        if (phone.empty()) errors["phone"] = Json::array({"The phone field is required."});
        if (!errors.empty()) return fail(422, "The given data was invalid.", errors);
        if (findCustomer(store, phone, textAt(body, "dialing_code")))
            return fail(422, "A customer with this mobile number already exists.");
        Json c = Json::object();
        c["name"] = first + " " + last;
        c["phone"] = phone;
        c["dialing_code"] = textAt(body, "dialing_code");
        c["country"] = textAt(body, "country");
        c["country_code"] = textAt(body, "country_code");
        c["gender"] = textAt(body, "gender");
        c["birth_date"] = textAt(body, "birth_date");
        c["wallet_balance"] = 0;
        c["cc_enabled"] = false;
        // Assigned back so that the reply below carries the id given by addCustomer.
        c = addCustomer(store.id, c);
        Json reply = c;
        reply.erase("addresses");
        return ok(reply, "Customer created.");
    });

    handleStore("GET", "/pos/customer-address", [](Store &store, const Request &req, const Params &) {
        const Json *c = findCustomer(store, req.queryValue("phone").value_or(""),
                                     json_util::trim(req.queryValue("dialing_code").value_or("")));
        if (!c) return fail(404, "Customer not found.");
        const auto id = json_util::asIntLoose(Json(req.queryValue("address_id").value_or("")));
        for (const Json &a : (*c)["addresses"])
            if (id && json_util::asIntLoose(json_util::get(a, "id")) == id) {
                Json data = Json::object();
                data["address"] = a;
                return ok(data);
            }
        return fail(404, "Address not found.");
    });
}

// Fills the first store only, and needs at least one store to exist.
void FakeMarketplace::seedDemoCustomers() {
    const int64_t storeId = storeIds().front();
    const auto address = [](int64_t id, const char *label, bool primary, const char *line, const char *city,
                            const char *state, const char *code, const char *zip) {
        Json a = Json::object();
        a["id"] = id;
        a["address_name"] = label;
        a["name"] = label;
        a["is_primary"] = primary;
        a["line_one"] = line;
        a["city"] = city;
        a["state"] = state;
        a["state_code"] = code;
        a["country"] = "India";
        a["country_code"] = "IN";
        a["dialing_code"] = "91";
        a["zip_code"] = zip;
        return a;
    };
    Json asha = Json::object();
    asha["name"] = "Asha Verma";
    asha["phone"] = "9000000001";
    asha["dialing_code"] = "91";
    asha["email"] = "asha@example.com";
    asha["wallet_balance"] = 250.0;
    asha["cc_enabled"] = true;
    // The credit figures agree with each other: 4200 available and 800 outstanding make the limit
    // of 5000.
    asha["cc_limit"] = 5000.0;
    asha["cc_available"] = 4200.0;
    asha["cc_outstanding"] = 800.0;
    asha["addresses"] = Json::array({address(7001, "Home", true, "5 Lake View", "Bhopal", "Madhya Pradesh", "MP", "462001"),
                                     address(7002, "Shop", false, "21 New Market", "Indore", "Madhya Pradesh", "MP",
                                             "452001")});
    addCustomer(storeId, asha);
    Json ravi = Json::object();
    ravi["name"] = "Ravi Kumar";
    ravi["phone"] = "9000000002";
    ravi["dialing_code"] = "91";
    ravi["wallet_balance"] = 0;
    ravi["cc_enabled"] = false;
    ravi["addresses"] =
        Json::array({address(7003, "Office", true, "80 Residency Road", "Bengaluru", "Karnataka", "KA", "560025")});
    addCustomer(storeId, ravi);
}
