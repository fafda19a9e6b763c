// The sale screen's product lookups give what a walk down the list from the front gives:
// the first exact code, and the first products whose lowered name or codes contain a text.
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/sale/pos_product_index.h"

#include <QHash>

#include <functional>
#include <random>

namespace pos_product_index_test {

using namespace pos_sale_testing;

namespace {

QString lowered(const std::optional<std::string> &s) { return s ? QString::fromStdString(*s).toLower() : QString(); }

// The walk the index stands for.
struct Walk {
    std::vector<LocalProduct> list;  // in list order

    int exact(const QString &q) const {
        for (size_t i = 0; i < list.size(); ++i) {
            if (lowered(list[i].sku) == q || lowered(list[i].skuCustom) == q) return int(i);
        }
        return -1;
    }
    std::vector<int> containing(const QString &q, int limit) const {
        std::vector<int> out;
        for (size_t i = 0; i < list.size() && int(out.size()) < limit; ++i) {
            const LocalProduct &p = list[i];
            if (QString::fromStdString(p.name).toLower().contains(q) || lowered(p.sku).contains(q) ||
                lowered(p.skuCustom).contains(q))
                out.push_back(int(i));
        }
        return out;
    }
};

// Texts from a small alphabet, so that short runs repeat across products and lists get
// long, with capitals, blanks and units beyond ASCII (lowered to one unit, to two, or
// to ASCII: the Kelvin sign lowers to "k").
std::string randomText(std::mt19937 &rng, int minLen, int maxLen) {
    static const char *const pieces[] = {"a", "b", "c", "A", "B", "k", "1", "2", " ", "-", "é", "É", "İ", "K", "क", "ß"};
    std::string s;
    const int n = minLen + int(rng() % uint32_t(maxLen - minLen + 1));
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
}

std::vector<LocalProduct> randomCatalog(std::mt19937 &rng, int count) {
    std::vector<LocalProduct> out;
    for (int i = 0; i < count; ++i) {
        LocalProduct p = product(i + 1, randomText(rng, 0, 9));
        if (rng() % 4) p.sku = randomText(rng, 1, 5);
        if (rng() % 3 == 0) p.skuCustom = randomText(rng, 1, 4);
        if (rng() % 10 == 0) p.sku = "";
        out.push_back(std::move(p));
    }
    return out;
}

void expectSame(const PosProductIndex &index, const Walk &walk, const QString &q) {
    ASSERT_EQ(index.size(), walk.list.size());
    EXPECT_EQ(index.exactCode(q), walk.exact(q)) << q.toStdString();
    const std::vector<int> all = walk.containing(q, 100000);
    EXPECT_EQ(index.containing(q, 100000), all) << q.toStdString();
    const std::vector<int> first8(all.begin(), all.begin() + std::min<size_t>(8, all.size()));
    EXPECT_EQ(index.containing(q, 8), first8) << q.toStdString();
}

// Both ways of keying the lists: a large store's, and a small one's.
class PosProductIndexLayoutTest : public ::testing::TestWithParam<PosProductIndex::GramKeys> {};

TEST_P(PosProductIndexLayoutTest, AnswersAsTheWalkDoesOnARandomCatalog) {
    std::mt19937 rng(7);
    std::vector<LocalProduct> products = randomCatalog(rng, 1000);
    Walk walk{products};
    PosProductIndex index(std::move(products), GetParam());

    std::vector<QString> queries;
    for (int k = 0; k < 250; ++k) {
        // Pieces of stored texts (every length from one unit), and texts of their own.
        const LocalProduct &p = walk.list[rng() % walk.list.size()];
        const QString source = (k % 3 == 0 ? lowered(p.sku) : QString::fromStdString(p.name).toLower());
        if (!source.isEmpty()) {
            const qsizetype from = qsizetype(rng() % uint32_t(source.size()));
            const qsizetype len = 1 + qsizetype(rng() % uint32_t(source.size() - from));
            queries.push_back(source.mid(from, len));
        }
        queries.push_back(QString::fromStdString(randomText(rng, 1, 4)).toLower());
    }
    for (const QString &q : queries) expectSame(index, walk, q);

    // Quick adds go in front, the newest first, and are found at once, codes they share
    // with older products included.
    for (int k = 0; k < 5; ++k) {
        LocalProduct added = product(-(k + 1), randomText(rng, 1, 8), walk.list[rng() % walk.list.size()].sku);
        added.skuCustom = randomText(rng, 1, 3);
        walk.list.insert(walk.list.begin(), added);
        EXPECT_FALSE(index.containsId(added.id));
        index.addToFront(added);
        EXPECT_TRUE(index.containsId(added.id));
        EXPECT_EQ(index.front().id, added.id);
    }
    for (const QString &q : queries) expectSame(index, walk, q);
    for (size_t i = 0; i < walk.list.size(); i += 97) EXPECT_EQ(index[i].id, walk.list[i].id);
    EXPECT_TRUE(index.containsId(123));
    EXPECT_FALSE(index.containsId(1234));
}

INSTANTIATE_TEST_SUITE_P(Keys, PosProductIndexLayoutTest,
                         ::testing::Values(PosProductIndex::GramKeys::exact, PosProductIndex::GramKeys::hashed));

TEST(PosProductIndexTest, CasesOfTheLookupRules) {
    const std::vector<LocalProduct> products = {
        product(1, "Pack of ABC12 biscuits"),
        product(2, "Biscuits", std::nullopt, "abc12"),
        product(3, "Wafers", "ABC12"),
        product(4, "Other", "xyz "),         // stored with a trailing blank
        product(5, "Çay Bardağı", "ÇAY-1"),  // lowered beyond ASCII
        product(6, "Kelvin \u212A bar"),     // lowers to an ASCII "k"
        product(7, "Jam", "ab"),             // a code that is a whole two-letter field
        product(8, "Soap", "SOAP-9", "soap-9"),
    };
    Walk walk{products};
    PosProductIndex index{std::vector<LocalProduct>(products)};
    struct Case {
        QString q;
        int exact;
        std::vector<int> first8;
    };
    const Case cases[] = {
        {"abc12", 1, {0, 1, 2}},  // the custom code of an earlier product wins
        {"xyz", -1, {3}},         // untrimmed codes: found only by containing the text
        {"xyz ", 3, {3}},
        {"çay-1", 4, {4}},
        {"çay", -1, {4}},
        {"bardağı", -1, {4}},
        {"k bar", -1, {5}},
        {"ab", 6, {0, 1, 2, 6}},
        {"b", -1, {0, 1, 2, 4, 5, 6}},
        {"soap-9", 7, {7}},
        {"zzz", -1, {}},
        {"", -1, {}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(index.exactCode(k.q), k.exact) << k.q.toStdString();
        EXPECT_EQ(index.containing(k.q, 8), k.first8) << k.q.toStdString();
        if (!k.q.isEmpty()) expectSame(index, walk, k.q);  // an empty text is never looked up
    }
}

// Products saved or pulled since the index was built: a price or stock change stays in
// place, a new name or code goes in front, and a removed product is found no more; the
// older versions keep their places in the list but no lookup gives them.
TEST(PosProductIndexTest, NewerVersionsAndRemovalsAnswerAsTheWalkOfTheLiveProducts) {
    std::mt19937 rng(11);
    std::vector<LocalProduct> products;
    for (int i = 0; i < 400; ++i) {
        LocalProduct p = product(i + 1, randomText(rng, 1, 8), "S" + std::to_string(i + 1));
        if (i % 3 == 0) p.skuCustom = "C" + std::to_string(i + 1);
        products.push_back(std::move(p));
    }
    struct Entry {
        LocalProduct p;
        bool live = true;
    };
    std::vector<Entry> list;
    for (const LocalProduct &p : products) list.push_back({p});
    PosProductIndex index(std::move(products));
    const auto at = [&](int64_t id) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].live && list[i].p.id == id) return i;
        return list.size();
    };
    for (int k = 0; k < 150; ++k) {
        const int64_t id = 1 + int64_t(rng() % 420);  // some not there yet: pulled new
        const size_t i = at(id);
        const int op = int(rng() % 3);
        if (op == 0 && i < list.size()) {  // the price changed
            LocalProduct p = list[i].p;
            p.price = double(k);
            list[i].p = p;
            index.update(p);
        } else if (op == 1 || i == list.size()) {  // renamed, re-coded, or new
            LocalProduct p = product(id, randomText(rng, 1, 8), "N" + std::to_string(k));
            if (i < list.size()) list[i].live = false;
            list.insert(list.begin(), Entry{p});
            index.update(p);
        } else {
            list[i].live = false;
            index.remove(id);
        }
    }
    ASSERT_EQ(index.size(), list.size());
    const auto expectAsWalk = [&](const QString &q) {
        int exact = -1;
        std::vector<int> all;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].live) continue;
            const LocalProduct &p = list[i].p;
            if (exact < 0 && (lowered(p.sku) == q || lowered(p.skuCustom) == q)) exact = int(i);
            if (QString::fromStdString(p.name).toLower().contains(q) || lowered(p.sku).contains(q) ||
                lowered(p.skuCustom).contains(q))
                all.push_back(int(i));
        }
        EXPECT_EQ(index.exactCode(q), exact) << q.toStdString();
        EXPECT_EQ(index.containing(q, 100000), all) << q.toStdString();
    };
    for (const Entry &e : list) {
        expectAsWalk(lowered(e.p.sku));
        if (e.p.skuCustom) expectAsWalk(lowered(e.p.skuCustom));
        const QString name = QString::fromStdString(e.p.name).toLower();
        expectAsWalk(name.left(3));
        EXPECT_EQ(index.containsId(e.p.id), at(e.p.id) < list.size());
    }
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(index[i].id, list[i].p.id);
        if (list[i].live) {
            EXPECT_EQ(index[i].price, list[i].p.price);
        }
    }
}

// A code two products share belongs to the first of them in the list; when that one goes
// (removed, or a newer version without the code), the code is the next live holder's.
TEST(PosProductIndexTest, ASharedCodeFallsToTheNextLiveHolderWhenItsHolderGoes) {
    struct Case {
        const char *name;
        std::function<void(PosProductIndex &)> change;
        int expected;  // position in list order, -1 for none
    };
    // Loaded: 1 "Rice" (code 123), 2 "Dal" (custom code 123), 3 "Oil" (456).
    const std::vector<Case> cases = {
        {"the first holder removed", [](PosProductIndex &i) { i.remove(1); }, 1},
        {"both loaded holders removed", [](PosProductIndex &i) { i.remove(1); i.remove(2); }, -1},
        {"the first holder re-coded", [](PosProductIndex &i) { i.update(product(1, "Rice", "124")); }, 2},
        {"a quick add takes the code, then goes",
         [](PosProductIndex &i) {
             i.addToFront(product(9, "Sugar", "123"));
             i.remove(9);
         },
         1},
        {"a quick add takes the code, then is re-coded",
         [](PosProductIndex &i) {
             i.addToFront(product(9, "Sugar", "123"));
             i.update(product(9, "Sugar", "789"));
         },
         2},
        {"another product's newer version takes the code, then gives it up",
         [](PosProductIndex &i) {
             i.update(product(3, "Oil", "123"));
             i.update(product(3, "Oil", "456"));
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PosProductIndex index({product(1, "Rice", "123"), product(2, "Dal", "D2", "123"), product(3, "Oil", "456")});
        c.change(index);
        EXPECT_EQ(index.exactCode(u"123"), c.expected);
        EXPECT_EQ(index.exactCode(u"456") >= 0, true);
    }
}

// A catalog large enough that the lists run far past the first 65,536 slots: runs every
// product holds, runs held only by a stretch of it or by one product in many thousands,
// and runs that straddle the stretches' edges; then quick adds, newer versions and
// removals on top. Every answer is checked against a plain walk of the lowered texts.
TEST(PosProductIndexTest, ALargeCatalogAnswersAsThePlainWalkDoes) {
    constexpr int kCount = 140000;
    static const char *const kWords[] = {"Tea", "Teapot", "Coffee", "Cocoa", "Mug", "Çay", "Süt", "Jam"};
    std::vector<LocalProduct> products;
    products.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        std::string name = std::string("Item ") + kWords[i % std::size(kWords)] + " " + kWords[(i / 7) % std::size(kWords)];
        if (i % 49999 == 3) name += " Rarezz";              // one in many thousands, in several stretches
        if (i >= 65530 && i < 65545) name += " Edgeqq";     // across the first stretch's edge
        if (i >= 131072) name += " Lateww";                 // only past the second stretch
        if (i < 1000) name += " Earlyvv";                   // only in the first stretch
        LocalProduct p = product(i + 1, name, "890" + std::to_string(1000000 + i * 7));
        if (i % 5 == 0) p.skuCustom = "SKU-" + std::to_string(i);
        products.push_back(std::move(p));
    }
    struct Entry {
        LocalProduct p;
        bool live = true;
        QString texts[3];
        QString joined;  // the three, apart: no query holds the separator
    };
    const auto entry = [](const LocalProduct &p) {
        Entry e{p, true, {QString::fromStdString(p.name).toLower(), lowered(p.sku), lowered(p.skuCustom)}, {}};
        e.joined = e.texts[0] + u'\x1f' + e.texts[1] + u'\x1f' + e.texts[2];
        return e;
    };
    std::vector<Entry> list;
    list.reserve(kCount + 16);
    for (const LocalProduct &p : products) list.push_back(entry(p));
    PosProductIndex index(std::move(products));

    const QString queries[] = {
        "i", "it", "ite", "item", "item tea", "tea", "teapot", "a t", "ea", "t c", "mug jam", "çay",
        "ça", "süt ç", "rarezz", "zz", "rar", "edgeqq", "geq", "lateww", "earlyvv", "item mug lateww",
        "890", "8901", "1000007", "1979993", "89010000", "sku-", "sku-139995", "-19999", "99", "qqq", "xyzzy", "m t",
    };
    const auto expectAsWalk = [&](const char *when) {
        ASSERT_EQ(index.size(), list.size());
        QHash<QString, int> firstWithCode;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].live) continue;
            for (const QString &code : {list[i].texts[1], list[i].texts[2]})
                if (!code.isEmpty() && !firstWithCode.contains(code)) firstWithCode.insert(code, int(i));
        }
        for (const QString &q : queries) {
            std::vector<int> all;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].live && list[i].joined.contains(q)) all.push_back(int(i));
            }
            EXPECT_EQ(index.exactCode(q), firstWithCode.value(q, -1)) << when << ": " << q.toStdString();
            EXPECT_EQ(index.containing(q, kCount * 2), all) << when << ": " << q.toStdString();
            const std::vector<int> first8(all.begin(), all.begin() + std::min<size_t>(8, all.size()));
            EXPECT_EQ(index.containing(q, 8), first8) << when << ": " << q.toStdString();
        }
        // Exact codes from every stretch.
        for (size_t i = 0; i < list.size(); i += 9973) {
            const QString &code = list[i].texts[1];
            if (!code.isEmpty()) {
                EXPECT_EQ(index.exactCode(code), firstWithCode.value(code, -1)) << when << ": " << code.toStdString();
            }
        }
    };
    expectAsWalk("as loaded");

    const auto at = [&](int64_t id) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].live && list[i].p.id == id) return i;
        return list.size();
    };
    // A quick add sharing a loaded code; a rename past the first stretch; a price change
    // in place; removals in and beyond the first stretch, one of them the only rare one there.
    LocalProduct added = product(-1, "Rarezz Teapot", list[70000].p.sku);
    list.insert(list.begin(), entry(added));
    index.addToFront(added);

    LocalProduct renamed = list[at(135001)].p;
    renamed.name = "Item Earlyvv";
    renamed.sku = "8909999999";
    list[at(135001)].live = false;
    list.insert(list.begin(), entry(renamed));
    index.update(renamed);

    LocalProduct repriced = list[at(100001)].p;
    repriced.price = 42.0;
    list[at(100001)].p = repriced;
    index.update(repriced);

    for (const int64_t id : {int64_t(4), int64_t(65536), int64_t(65540), int64_t(139999)}) {
        list[at(id)].live = false;
        index.remove(id);
    }
    expectAsWalk("after changes");
    EXPECT_EQ(index[at(100001)].price, 42.0);
}

TEST(PosProductIndexTest, AnEmptyIndexTakesQuickAdds) {
    PosProductIndex index;
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.exactCode(u"8901"), -1);
    EXPECT_TRUE(index.containing(u"89", 8).empty());
    for (int i = 0; i < 40; ++i) index.addToFront(product(-(i + 1), "Item " + std::to_string(i), "89" + std::to_string(i)));
    EXPECT_EQ(index.size(), 40u);
    EXPECT_EQ(index.exactCode(u"890"), 39);  // the first added, now last in the list
    EXPECT_EQ(index.exactCode(u"8939"), 0);
    EXPECT_EQ(index.containing(u"item 3", 3), (std::vector<int>{0, 1, 2}));  // 39, 38, 37
    EXPECT_TRUE(index.containsId(-40));
}

} // namespace

} // namespace pos_product_index_test
