// The orders page's rebuild over 20,000 orders: the fifteen card counts, a Created_At
// search (`greater_than` a day) and an Amount Paid sort, on the order maps as the record
// store gives them, against the same work on plain structs whose texts, days and numbers
// were read once beforehand.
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
#include <vector>

namespace {

constexpr int kOrders = 20000;
constexpr int kRounds = 9;
const char *kStates[] = {"placed",   "accepted", "packed",    "shipped",  "delivered",        "hold",
                         "created",  "cancelled", "returned", "replaced", "return_requested", "replacement_requested"};

using Clock = std::chrono::steady_clock;

std::vector<Json> orders() {
    std::mt19937_64 rng(20261216);
    std::vector<Json> out;
    out.reserve(kOrders);
    for (int i = kOrders; i >= 1; --i) {
        Json o = Json::object();
        o["id"] = i;
        o["status"] = kStates[rng() % 12];
        o["checkout_type"] = rng() % 2 ? "pos" : "online";
        char at[40];
        std::snprintf(at, sizeof at, "2026-%02d-%02dT%02d:%02d:00+05:30", int(1 + rng() % 12), int(1 + rng() % 28),
                      int(rng() % 24), int(rng() % 60));
        o["created_at"] = at;
        if (rng() % 10) o["amount_paid"] = double(rng() % 500000) / 100.0;
        o["grand_total"] = double(rng() % 500000) / 100.0;
        out.push_back(std::move(o));
    }
    return out;
}

// What the floor reads once per order.
struct Plain {
    int64_t id;
    QString channel;
    QString state;
    QDate day;
    bool hasPaid;
    double paid;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const std::vector<Json> records = orders();
    const QString search = QStringLiteral("2026-06-15");
    const QDate searchDay(2026, 6, 15);

    StoreOrdersState state;
    state.setRecords(records);
    state.setSearchColumn(orders_query::key::createdAt);
    state.setOperator(table_maker::op::greaterThan);
    state.setFieldText(search);
    state.runSearch();
    state.toggleSort(orders_query::key::amountPaid);

    std::vector<Plain> plain;
    plain.reserve(records.size());
    for (const Json &r : records) {
        const auto paid = json_util::asDouble(json_util::get(r, "amount_paid"));
        plain.push_back({r["id"].get<int64_t>(), orders_query::channel(r), orders_query::state(r),
                         orders_query::calendarDay(QString::fromStdString(r["created_at"].get<std::string>()))
                             .value_or(QDate()),
                         paid.has_value(), paid.value_or(0)});
    }

    int64_t oursSum = 0, floorSum = 0;
    int oursShown = 0, floorShown = 0;
    std::vector<double> ours, floor;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(timeMs([&] {
            oursSum = 0;
            for (const auto &c : state.statusCards()) oursSum += c.count;
            state.refresh();
            oursShown = state.shownFooter().total;
        }));
        floor.push_back(timeMs([&] {
            floorSum = 0;
            for (const auto &def : orders_query::cardDefinitions()) {
                if (def.key == QLatin1String("all")) {
                    floorSum += int64_t(plain.size());
                    continue;
                }
                const bool byChannel = def.key == QLatin1String("pos") || def.key == QLatin1String("online");
                for (const Plain &p : plain) floorSum += (byChannel ? p.channel : p.state) == def.key;
            }
            std::vector<const Plain *> hits;
            for (const Plain &p : plain)
                if (p.day > searchDay) hits.push_back(&p);
            std::stable_sort(hits.begin(), hits.end(), [](const Plain *a, const Plain *b) {
                if (a->hasPaid != b->hasPaid) return !a->hasPaid;
                return a->paid < b->paid;
            });
            floorShown = int(hits.size());
        }));
    }
    if (oursSum != floorSum || oursShown != floorShown) {
        std::fprintf(stderr, "results differ: counts %lld / %lld, shown %d / %d\n", (long long)oursSum,
                     (long long)floorSum, oursShown, floorShown);
        return 1;
    }
    const double o = median(ours), f = median(floor);
    std::printf("orders rebuild %d orders: ours %.2f ms, floor %.2f ms, ratio %.1f\n", kOrders, o, f, o / f);
    return 0;
}
