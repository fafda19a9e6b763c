// Cashier shifts of the fake marketplace: open, current with its running sums, close
// with the end-of-shift summary. The sums come from the store's pushed "pos.create"
// sales that name the shift, as a real server keeps them.
#include "support/fake_marketplace/fake_marketplace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Rounds to two decimals, so that 10.126 becomes 10.13 and the tiny remainders of adding doubles
// vanish.
double cents(double v) { return std::round(v * 100) / 100; }

// A figure of a sale: a number, or a text holding one; 0 otherwise.
double figure(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        // stod throws when the text holds no number or one out of range, and both count as 0.
        try {
            size_t used = 0;
            const std::string t = json_util::trim(v.get<std::string>());
            const double d = std::stod(t, &used);
            // The whole text must be a number: "12.5" gives 12.5, but "12 kg" gives 0. Infinity
            // and not-a-number are turned into 0 as well, since one of them would spoil every sum.
            return used == t.size() && std::isfinite(d) ? d : 0.0;
        } catch (...) {
            return 0.0;
        }
    }
    return 0.0;
}

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII text.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The sales of the shift, each once: a replayed push carries the same sale key.
std::vector<Json> shiftSales(const FakeMarketplace::Store &store, int64_t shiftId) {
    std::vector<Json> out;
    std::set<std::string> seen;
    for (const auto &push : store.pushes) {
        if (push.op != "pos.create") continue;
        // A sale without a readable shift id equals no shift and is left out.
        if (json_util::asIntLoose(json_util::get(push.payload, "cashier_shift_id")) != shiftId) continue;
        const auto key = json_util::asText(json_util::get(push.payload, "client_uuid"));
        // The first push with a key counts and later ones are skipped. Sales without a key cannot
        // be told apart, so each of them counts.
        if (key && !seen.insert(*key).second) continue;
        out.push_back(push.payload);
    }
    return out;
}

// The running sums of a shift.
Json summaryOf(const FakeMarketplace::Store &store, const Json &shift) {
    const int64_t id = json_util::asInt(json_util::get(shift, "id")).value_or(0);
    const double opening = figure(json_util::get(shift, "opening_cash"));
    double cash = 0, upi = 0, card = 0, other = 0, wallet = 0, revenue = 0;
    std::vector<std::pair<std::string, double>> others;  // in order of first use
    const auto sales = shiftSales(store, id);
    for (const Json &sale : sales) {
        double paid = 0;
        for (const Json &split : json_util::objectElements(json_util::get(sale, "payments"))) {
            const double amount = figure(json_util::get(split, "amount"));
            // Adds up every split whatever its method, for use as the revenue when the sale names
            // no net amount.
            paid += amount;
            std::string method = json_util::trim(json_util::asText(json_util::get(split, "method")).value_or("Custom"));
            // The upper-case copy serves only the comparison, so "cash" and "Cash" both land in
            // the cash sum.
            const std::string key = upper(method);
            if (key == "CASH") cash += amount;
            else if (key == "UPI") upi += amount;
            else if (key == "CARD") card += amount;
            else {
                other += amount;
                // A blank method gets the same name as a missing one, so both share one line.
                if (method.empty()) method = "Custom";
                // Other methods are grouped by exact spelling after trimming, so "Gift" and "gift"
                // stay two lines. The list is searched in order because a map would sort the
                // names.
                auto it = std::find_if(others.begin(), others.end(), [&](const auto &o) { return o.first == method; });
                if (it == others.end()) others.emplace_back(method, amount);
                else it->second += amount;
            }
        }
        const Json &payment = json_util::get(sale, "payment");
        // These two amounts sit outside the payments list, so they are not part of paid yet.
        const double walletPart = figure(json_util::get(payment, "wallet_amount")) + figure(json_util::get(payment, "cc_amount"));
        wallet += walletPart;
        const Json &net = json_util::get(json_util::get(sale, "summary"), "net_payable");
        // A numeric net amount wins. Otherwise the parts are added: 300 in cash, 150 by UPI and 50
        // from the wallet give 500.
        revenue += net.is_number() ? net.get<double>() : paid + walletPart;
    }
    Json methods = Json::array();
    for (const auto &[method, amount] : others) methods.push_back(Json{{"method", method}, {"amount", cents(amount)}});
    Json s = Json::object();
    // Rounding happens only here, after the adding, so that small errors do not pile up from sale
    // to sale.
    s["opening_cash"] = cents(opening);
    s["total_cash_sales"] = cents(cash);
    s["total_upi_sales"] = cents(upi);
    s["total_card_sales"] = cents(card);
    s["other_methods"] = methods;
    s["total_other_sales"] = cents(other);
    s["total_wallet_sales"] = cents(wallet);
    s["orders_count"] = static_cast<int64_t>(sales.size());
    s["total_revenue"] = cents(revenue);
    // Only cash belongs in the drawer: an opening of 500 and cash sales of 1200.50 give 1700.50,
    // whatever was paid by other methods.
    s["expected_cash"] = cents(opening + cash);
    return s;
}

// Uses the full name, then the first and last name joined, then a fixed word, so the report has a
// name in every case.
std::string displayName(const Json &user) {
    const std::string name = json_util::trim(json_util::asText(json_util::get(user, "name")).value_or(""));
    if (!name.empty()) return name;
    // The trim also removes the joining space when one of the two names is missing.
    const std::string joined = json_util::trim(json_util::asText(json_util::get(user, "first_name")).value_or("") + " " +
                                               json_util::asText(json_util::get(user, "last_name")).value_or(""));
    return joined.empty() ? "Cashier" : joined;
}

} // namespace

// A store has at most one open shift. Opening fills openShift, and closing moves the finished
// shift into closedShifts and empties it. The sums are not kept in the open shift but worked out
// from the pushes whenever they are needed.
void FakeMarketplace::registerShiftRoutes() {
    handleStore("GET", "/pos/shifts/current", [](Store &store, const Request &, const Params &) {
        Json data = Json::object();
        // With no open shift both shift and summary are null, but the keys are still there.
        data["shift"] = store.openShift ? *store.openShift : Json(nullptr);
        data["summary"] = store.openShift ? summaryOf(store, *store.openShift) : Json(nullptr);
        data["open_floor_holds"] = store.openFloorHolds();
        return ok(data);
    });

    handleStore("POST", "/pos/shifts/open", [this](Store &store, const Request &req, const Params &) {
        // A second open is refused and leaves the running shift as it is.
        if (store.openShift) return fail(422, "A shift is already open.");
        const Json body = req.json();
        const Json &cash = json_util::get(body, "opening_cash");
        // The amount must be a JSON number; the text "100" is refused, while 0 is a valid empty
        // drawer.
        if (!cash.is_number() || cash.get<double>() < 0)
            return fail(422, "The opening cash must be a number of 0 or more.",
                        Json{{"opening_cash", Json::array({"The opening cash must be a number of 0 or more."})}});
        Json shift = Json::object();
        shift["id"] = nextServerId();
        shift["status"] = "OPEN";
        shift["opening_cash"] = cash.get<double>();
        shift["source"] = json_util::get(body, "source");
        shift["opened_at"] = nowText();
        store.openShift = shift;
        Json data = Json::object();
        data["shift"] = shift;
        return ok(data, "Shift opened.");
    });

    handleStore("POST", "/pos/shifts/{shift}/close", [this](Store &store, const Request &req, const Params &params) {
        const auto id = json_util::asIntLoose(Json(params.at("shift")));
        // The open shift is tested before it is dereferenced. An id in the path that is not a
        // number, or that belongs to an already closed shift, gets the same 404.
        if (!store.openShift || json_util::asInt(json_util::get(*store.openShift, "id")) != id)
            return fail(404, "Shift not found.");
        const Json body = req.json();
        const Json &counted = json_util::get(body, "closing_cash_reported");
        if (!counted.is_number())
            return fail(422, "The counted cash must be a number.",
                        Json{{"closing_cash_reported", Json::array({"The counted cash must be a number."})}});

        // The closing fields go into a copy, and the open shift stays in place until the report is
        // complete.
        Json shift = *store.openShift;
        shift["status"] = "CLOSED";
        shift["closing_cash_reported"] = counted.get<double>();
        shift["notes"] = json_util::get(body, "notes");
        shift["closed_at"] = nowText();

        // The sums depend on the shift's id and opening cash, which closing does not change, so
        // they match what the current route would show.
        Json summary = summaryOf(store, shift);
        // Rounded once more, as subtracting two decimals can leave a remainder. A count of 1690
        // against an expected 1700.50 gives -10.50, a shortage.
        const double difference = cents(counted.get<double>() - summary["expected_cash"].get<double>());
        Json report = Json::object();
        report["start_time"] = json_util::get(shift, "opened_at");
        report["end_time"] = shift["closed_at"];
        report["cashier_name"] = displayName(seller_.user);
        // After rounding, the difference is either zero or at least 0.01 in size, so half a cent
        // separates the two cases cleanly.
        report["variance_label"] = std::fabs(difference) < 0.005 ? "Matched" : difference > 0 ? "Excess" : "Shortage";
        // The sums are copied flat into the report, beside the times and the cashier's name.
        for (auto it = summary.begin(); it != summary.end(); ++it) report[it.key()] = it.value();
        report["closing_cash_reported"] = counted.get<double>();
        report["cash_difference"] = difference;
        report["open_floor_holds"] = store.openFloorHolds();
        // The report is stored inside the closed shift and also returned on its own below.
        shift["summary"] = report;

        store.closedShifts.push_back(shift);
        // From here on a new shift can be opened. The reply below uses the local copy, which this
        // does not touch.
        store.openShift.reset();
        Json data = Json::object();
        data["shift"] = shift;
        data["summary"] = report;
        return ok(data, "Shift closed.");
    });
}
