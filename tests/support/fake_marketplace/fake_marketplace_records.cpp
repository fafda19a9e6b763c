// The demo's mirrored records: what a seller's store has gathered on the marketplace
// (shipments, returns, bargains, buyers, offers, posts), a few of each per store.
#include "fake_marketplace.h"

namespace {

// Gives every store of the seller the same small set of shipments, returns, bargains, customers,
// offers and posts. Each kind has a struct and a constant table, and one function walks the tables
// in a fixed order and stores every row as a JSON item. The ids come from one counter running
// through all the tables, so adding or moving a row shifts the ids of the rows after it. An empty
// text in a table is handled differently by field: it is stored as it is, left out or turned into
// null.
struct Package {
    const char *status;
    const char *awb;
    const char *courier;
};
constexpr Package kPackages[] = {
    {"shipped", "AWB7700120045", "BlueLine Express"},
    {"in_transit", "AWB7700120046", "Swift Couriers"},
    {"delivered", "AWB7700120047", "BlueLine Express"},
    {"ready_to_ship", "", "Swift Couriers"},
    {"rto", "AWB7700120049", "Metro Parcel"},
};

struct Return {
    const char *status;
    const char *type;
};
constexpr Return kReturns[] = {{"open", "refund"}, {"approved", "replacement"}, {"closed", ""}};

struct Bargain {
    const char *product;  // empty: the product is gone from the catalog
    const char *status;
    double price;
    const char *customer;
};
constexpr Bargain kBargains[] = {
    {"Himgiri Basmati Rice 5 kg", "open", 540, "Ravi Kumar"},
    {"Tarang Sunflower Oil 1 L", "accepted", 128, "Meena Iyer"},
    {"", "rejected", 75, "Arjun Das"},
};

struct Customer {
    const char *name;
    const char *phone;
    const char *email;
};
constexpr Customer kCustomers[] = {
    {"Ravi Kumar", "9000000001", "ravi.kumar@example.com"},
    {"Meena Iyer", "9000000002", ""},
    {"Arjun Das", "9000000003", "arjun.das@example.com"},
    {"Farah Khan", "", "farah.k@example.com"},
};

// An empty endDate is stored as null, which marks an offer without an end date.
struct Offer {
    const char *name;
    double discount;
    const char *endDate;
};
constexpr Offer kOffers[] = {{"Weekend Saver", 10, "2027-01-31"}, {"Festive Combo", 12.5, ""}};

struct Post {
    const char *body;
    int likes;
    int comments;
};
constexpr Post kPosts[] = {
    {"Fresh stock of winter vegetables is in. Visit us today!", 24, 3},
    {"We now deliver within 5 km, free above Rs 499.", 41, 7},
};

} // namespace

// Store 5 starts from 8000500, and its 19 records get the ids 8000501 to 8000519. Stores are 100
// ids apart, so a store can have at most 99 records before it reaches the range of the next store
// id.
void FakeMarketplace::seedDemoRecords() {
    for (int64_t storeId : seller_.storeIds) {
        // Ids of their own, so the ids of everything else stay as they were.
        int64_t id = 8000000 + storeId * 100;
        for (const Package &p : kPackages) {
            Json r = Json::object();
            r["id"] = ++id;
            r["status"] = p.status;
            r["awb"] = p.awb;
            r["courier_name"] = p.courier;
            putItem(storeId, "packages", r);
        }
        for (const Return &ret : kReturns) {
            Json r = Json::object();
            r["id"] = ++id;
            r["status"] = ret.status;
            r["request_type"] = ret.type;
            putItem(storeId, "returns", r);
        }
        for (const Bargain &b : kBargains) {
            Json r = Json::object();
            r["id"] = ++id;
            // The key is left out for a missing product, so readers see no product_name at all
            // instead of an empty one.
            if (*b.product) r["product_name"] = b.product;
            r["status"] = b.status;
            r["discount_price"] = b.price;
            r["customer_name"] = b.customer;
            putItem(storeId, "bargains", r);
        }
        for (const Customer &c : kCustomers) {
            Json r = Json::object();
            r["id"] = ++id;
            r["name"] = c.name;
            r["phone"] = c.phone;
            r["email"] = c.email;
            putItem(storeId, "customers", r);
        }
        for (const Offer &o : kOffers) {
            Json r = Json::object();
            r["id"] = ++id;
            r["name"] = o.name;
            r["discount_type"] = 1;
            r["discount_value"] = o.discount;
            r["end_date"] = *o.endDate ? Json(o.endDate) : Json(nullptr);
            r["is_active"] = true;
            putItem(storeId, "offers", r);
        }
        for (const Post &p : kPosts) {
            Json r = Json::object();
            r["id"] = ++id;
            r["body"] = p.body;
            r["likes"] = p.likes;
            r["comments"] = p.comments;
            putItem(storeId, "posts", r);
        }
    }
}
