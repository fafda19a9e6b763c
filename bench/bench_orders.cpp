// The orders page's rebuilds over 20,000 and 100,000 orders (the fifteen card counts
// each time): a typed Created_At search (`greater_than` a day), an Amount Paid sort click
// and a page click, on the order maps as the record store gives them, against the same
// filter, sort and page cut on plain structs whose texts, days and numbers were read once.
#include "features/store/orders/orders_query.h"
#include "features/store/orders/store_orders_state.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kOrders = 20000;
// An odd number of rounds gives the median a true middle value: the fifth of nine.
constexpr int kRounds = 9;
// The generator picks from these with rng() % 12, so the count there has to follow the length of
// this list.
const char *kStates[] = {"placed",   "accepted", "packed",    "shipped",  "delivered",        "hold",
                         "created",  "cancelled", "returned", "replaced", "return_requested", "replacement_requested"};

using Clock = std::chrono::steady_clock;

// The fixed seed makes a build produce the same orders on every run. Ids fall from count to 1, and
// days stop at 28 so that each month has them.
std::vector<Json> orders(int count) {
    std::mt19937_64 rng(20261216);
    std::vector<Json> out;
    out.reserve(size_t(count));
    for (int i = count; i >= 1; --i) {
        Json o = Json::object();
        o["id"] = i;
        o["status"] = kStates[rng() % 12];
        o["checkout_type"] = rng() % 2 ? "pos" : "online";
        char at[40];
        std::snprintf(at, sizeof at, "2026-%02d-%02dT%02d:%02d:00+05:30", int(1 + rng() % 12), int(1 + rng() % 28),
                      int(rng() % 24), int(rng() % 60));
        o["created_at"] = at;
        // About one order in ten has no amount_paid key at all, which is not the same as 0 and
        // gives the sort absent values to place.
        if (rng() % 10) o["amount_paid"] = double(rng() % 500000) / 100.0;
        o["grand_total"] = double(rng() % 500000) / 100.0;
        out.push_back(std::move(o));
    }
    return out;
}

// What the floor reads once per order.
struct Plain {
    // One order with its JSON already read. A day that can't be read is a null QDate, which sorts
    // before any valid date and so fails a "later than" test; paid is 0 when absent, and hasPaid
    // tells that from a real 0.
    int64_t id;
    QString channel;
    QString state;
    QDate day;
    bool hasPaid;
    double paid;
};

// Takes its own copy, so the caller's timings keep their order. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The floor's rebuild: the card counts, the day filter, the Amount Paid sort, the page cut.
struct Floor {
    std::vector<Plain> plain;
    int64_t cards = 0;
    int shown = 0, rows = 0;
    // Does a whole rebuild from scratch and keeps only three totals, which the caller compares
    // with those of the page state.
    void rebuild(QDate searchDay, bool descending, int page, int pageSize) {
        cards = 0;
        for (const auto &def : orders_query::cardDefinitions()) {
            if (def.key == QLatin1String("all")) {
                cards += int64_t(plain.size());
                continue;
            }
            // These two cards count by channel, the others by state, so one order can add to
            // "all", to a channel card and to a state card.
            const bool byChannel = def.key == QLatin1String("pos") || def.key == QLatin1String("online");
            for (const Plain &p : plain) cards += (byChannel ? p.channel : p.state) == def.key;
        }
        // Sorting pointers avoids moving the structs with their strings.
        std::vector<const Plain *> hits;
        for (const Plain &p : plain)
            if (p.day > searchDay) hits.push_back(&p);
        // Stable, so equal amounts stay in record order. An absent amount ranks below every
        // present one: first when ascending, last when descending. Two absent ones both hold 0 and
        // count as equal.
        std::stable_sort(hits.begin(), hits.end(), [descending](const Plain *a, const Plain *b) {
            if (a->hasPaid != b->hasPaid) return descending ? a->hasPaid : !a->hasPaid;
            return descending ? a->paid > b->paid : a->paid < b->paid;
        });
        const auto [start, end] = table_maker::pageSlice(page, pageSize, int(hits.size()));
        std::vector<const Plain *> cut(hits.begin() + start, hits.begin() + end);
        shown = int(hits.size());
        rows = int(cut.size());
    }
};

void report(const std::string &what, double ours, double floor) {
    std::printf("%s: ours %.2f ms, floor %.2f ms, ratio %.1f\n", what.c_str(), ours, floor, ours / floor);
}

// Runs both sides through the same steps for one catalog size and returns whether their totals
// agreed throughout.
bool benchSize(int count) {
    const std::vector<Json> records = orders(count);
    // The same two days as text for the page and as dates for the floor; both arrays are read with
    // one index, so they have to stay in step.
    const QString days[] = {QStringLiteral("2026-06-15"), QStringLiteral("2026-03-10")};
    const QDate searchDays[] = {QDate(2026, 6, 15), QDate(2026, 3, 10)};
    const std::string size = std::to_string(count) + " orders";

    StoreOrdersState state;
    state.setRecords(records);
    state.setSearchColumn(orders_query::key::createdAt);
    state.setOperator(table_maker::op::greaterThan);
    state.toggleSort(orders_query::key::amountPaid);
    int64_t oursCards = 0;
    // Counts are summed over all cards, to be checked against Floor::cards, and refresh brings the
    // rows up to date.
    const auto rebuild = [&] {
        oursCards = 0;
        for (const auto &c : state.statusCards()) oursCards += c.count;
        state.refresh();
    };
    // The first rebuild after a load reads the orders' keys.
    const double first = timeMs([&] {
        state.setFieldText(days[0]);
        state.runSearch();
        rebuild();
    });

    Floor floor;
    // Reading the fields is timed together with the first floor rebuild, to match the page's first
    // rebuild, which reads its keys as well.
    const double reading = timeMs([&] {
        floor.plain.reserve(records.size());
        for (const Json &r : records) {
            const auto paid = json_util::asDouble(json_util::get(r, "amount_paid"));
            floor.plain.push_back({r["id"].get<int64_t>(), orders_query::channel(r), orders_query::state(r),
                                   orders_query::calendarDay(QString::fromStdString(r["created_at"].get<std::string>()))
                                       .value_or(QDate()),
                                   paid.has_value(), paid.value_or(0)});
        }
        floor.rebuild(searchDays[0], false, 1, state.pageSize());
    });

    bool same = true;
    // Runs outside the timed parts. A mismatch is printed and remembered, but the remaining rounds
    // still go on.
    const auto check = [&] {
        if (oursCards != floor.cards || state.shownFooter().total != floor.shown ||
            state.shownRowCount() != floor.rows) {
            std::fprintf(stderr, "results differ at %d: counts %lld / %lld, shown %d / %d, rows %d / %d\n", count,
                         (long long)oursCards, (long long)floor.cards, state.shownFooter().total, floor.shown,
                         state.shownRowCount(), floor.rows);
            same = false;
        }
    };
    // A typed search (two days in turn), a header click, a page click; the cards each time.
    std::vector<double> searchOurs, searchFloor, sortOurs, sortFloor, pageOurs, pageFloor;
    for (int round = 0; round < kRounds; ++round) {
        // Starts with day 1 because the first rebuild searched for day 0, so each search differs
        // from the one before.
        const int day = (round + 1) % 2;
        // Read before the search, which leaves the sort alone; the click after it flips the
        // direction, hence !descending for the floor from there on.
        const bool descending = state.sortDirection() == table_maker::TableMakerState::kDescending;
        searchOurs.push_back(timeMs([&] {
            state.setFieldText(days[day]);
            state.runSearch();
            rebuild();
        }));
        searchFloor.push_back(timeMs([&] { floor.rebuild(searchDays[day], descending, 1, state.pageSize()); }));
        check();
        sortOurs.push_back(timeMs([&] {
            state.toggleSort(orders_query::key::amountPaid);
            rebuild();
        }));
        sortFloor.push_back(timeMs([&] { floor.rebuild(searchDays[day], !descending, 1, state.pageSize()); }));
        check();
        pageOurs.push_back(timeMs([&] {
            state.nextPage();
            rebuild();
        }));
        // Takes the page number from the state, so it has to run after nextPage.
        pageFloor.push_back(
            timeMs([&] { floor.rebuild(searchDays[day], !descending, state.page(), state.pageSize()); }));
        check();
    }
    // These two are single measurements, as a first rebuild happens only once per load.
    report("orders " + size + ", first rebuild after a load (keys read)", first, reading);
    report("orders " + size + ", a typed search", median(searchOurs), median(searchFloor));
    report("orders " + size + ", a sort click", median(sortOurs), median(sortFloor));
    report("orders " + size + ", a page click", median(pageOurs), median(pageFloor));
    return same;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool same = true;
    // benchSize stands left of && so that the second size still runs after the first has failed.
    for (int count : {kOrders, 100000}) same = benchSize(count) && same;
    return same ? 0 : 1;
}
