/*
 * Checks how store and user records are read from JSON, which texts and flags are derived from
 * them, and how store list replies are unpacked. JSON literals go through the parser and then
 * fromJson or readStoreListReply, and the resulting fields, derived texts or written-out JSON are
 * compared with fixed expectations. The tests share no state and can run in any order. Most work
 * from tables of cases, so a new rule usually means a new row.
 */
#include "core/utils/errors.h"
#include "features/session/auth_user.h"
#include "features/session/seller_store.h"
#include "features/session/store_list_reply.h"

#include <gtest/gtest.h>

namespace session_models_test {

namespace {

// The TypeError that fromJson throws for a bad id passes straight through this helper and the next
// one; IdMustBeANumber relies on that.
SellerStore store(const char *json) { return SellerStore::fromJson(Json::parse(json)); }
AuthUser user(const char *json) { return AuthUser::fromJson(Json::parse(json)); }

} // namespace

// The display name is the trimmed name, or "Store #" plus the id when nothing is left after
// trimming. The public path takes the first usable value of username, store_user_name and id: a
// null username gives way to "other", and a blank one with no store_user_name ends at "3". A
// public_url that isn't blank replaces the built address but leaves the path alone, so the path
// stays "u" beside the shop.example address.
TEST(SellerStore, DerivedTexts) {
    struct Case {
        const char *json;
        std::string displayName, publicPath, publicUrl;
    } cases[] = {
        {R"({"id":42,"name":"   "})", "Store #42", "42", "https://m.example/42"},
        {R"({"id":42,"name":"  Kirana  "})", "Kirana", "42", "https://m.example/42"},
        {R"({"id":3,"name":"","store_user_name":"corner-shop"})", "Store #3", "corner-shop",
         "https://m.example/corner-shop"},
        {R"({"id":3,"username":" own ","store_user_name":"other"})", "Store #3", "own", "https://m.example/own"},
        {R"({"id":3,"username":null,"store_user_name":"other"})", "Store #3", "other", "https://m.example/other"},
        {R"({"id":3,"public_url":"  https://shop.example/x  ","username":"u"})", "Store #3", "u",
         "https://shop.example/x"},
        {R"({"id":3,"public_url":"   ","username":"   "})", "Store #3", "3", "https://m.example/3"},
        {R"({"id":9,"name":123})", "123", "9", "https://m.example/9"},
    };
    for (const auto &c : cases) {
        // Names the JSON of the current row in a failure message, since the rows share the same
        // assertion lines.
        SCOPED_TRACE(c.json);
        const SellerStore s = store(c.json);
        EXPECT_EQ(s.displayName(), c.displayName);
        EXPECT_EQ(s.publicPath(), c.publicPath);
        EXPECT_EQ(s.resolvePublicUrl("https://m.example"), c.publicUrl);
    }
    // Slashes at the end of the base are dropped before the path is joined, so two of them still
    // give a single one before the 7.
    EXPECT_EQ(store(R"({"id":7})").resolvePublicUrl("http://127.0.0.1:8765//"), "http://127.0.0.1:8765/7");
    // The fallback is settled while reading: a value that arrived as store_user_name is written
    // out under username.
    EXPECT_EQ(store(R"({"id":3,"store_user_name":"corner-shop"})").toJson()["username"], "corner-shop");
}

// A flag ends up true if its key holds true or if the mode implies it. So "both" overrides two
// explicit false values, while retail mode with supports_wholesale true gives both flags. An
// absent or null mode becomes "retail", but an unknown one such as "other" is kept and implies
// neither flag.
TEST(SellerStore, FlagsAndFallbacks) {
    struct Case {
        const char *json;
        std::string mode;
        bool wholesale, retail;
    } cases[] = {
        {R"({"id":1,"business_mode":"both","supports_wholesale":false,"supports_retail":false})", "both", true, true},
        {R"({"id":1})", "retail", false, true},
        {R"({"id":1,"business_mode":null,"supports_wholesale":true})", "retail", true, true},
        {R"({"id":1,"business_mode":"wholesale"})", "wholesale", true, false},
        {R"({"id":1,"business_mode":"wholesale","supports_retail":true})", "wholesale", true, true},
        // Only the boolean true counts.
        {R"({"id":1,"business_mode":"wholesale","supports_retail":1})", "wholesale", true, false},
        {R"({"id":1,"business_mode":"other","supports_wholesale":"true","supports_retail":"true"})", "other", false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const SellerStore s = store(c.json);
        EXPECT_EQ(s.businessMode, c.mode);
        EXPECT_EQ(s.supportsWholesale, c.wholesale);
        EXPECT_EQ(s.supportsRetail, c.retail);
    }

    const SellerStore f = store(R"({"id":1,"tax_id_number":"27AAA","dialing_code":"91"})");
    EXPECT_EQ(f.gstin, "27AAA");
    EXPECT_EQ(f.countryCode, "91");
    // An absent role reads as empty text, unlike addressLine below, which has no value when its
    // key is absent.
    EXPECT_EQ(f.role, "");
    // A fallback is read only for an absent or null key; the empty text is a value.
    const SellerStore g = store(R"({"id":1,"gstin":"","tax_id_number":"27AAA","country_code":null,"dialing_code":"1"})");
    EXPECT_EQ(g.gstin, "");
    EXPECT_EQ(g.countryCode, "1");
    // Absent is not empty; other JSON types become their text form.
    const SellerStore h = store(R"({"id":1,"city":"","state":true,"state_code":27})");
    EXPECT_EQ(h.city, "");
    EXPECT_FALSE(h.addressLine.has_value());
    EXPECT_EQ(h.state, "true");
    EXPECT_EQ(h.stateCode, "27");
}

TEST(SellerStore, RoundTripsWithNineteenKeysInOrder) {
    const SellerStore s = store(R"({"gstin":null,"id":7,"name":"Demo","name_local":"डेमो","store_user_name":"demo",
        "public_url":null,"role":"store_owner","city":"Pune","address_line":"12 MG Road","business_mode":"both",
        "supports_wholesale":false,"supports_retail":false,"country":"India","dialing_code":"91",
        "country_code_name":"IN","state":"Maharashtra","state_code":"MH","tax_id_number":"27AAPFU0939F1ZV",
        "tax_id_label":"GSTIN","unknown":"ignored"})");
    // The input mixes key order and uses the fallback names, so the expected list proves that
    // toJson sets its own order and names: dialing_code comes out as country_code, and "unknown"
    // is dropped.
    const Json j = s.toJson();
    std::vector<std::string> keys;
    // Comparing the keys as a sequence works only while Json iterates in insertion order; a type
    // that sorts its keys would fail here.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "id", "name", "name_local", "username", "public_url", "role", "city", "address_line", "business_mode",
        "supports_wholesale", "supports_retail", "country", "country_code", "country_code_name", "state",
        "state_code", "tax_id_number", "tax_id_label", "gstin"};
    EXPECT_EQ(keys, expected);
    // A missing value is written as a null key rather than left out, which keeps the key count
    // fixed.
    EXPECT_TRUE(j["public_url"].is_null());
    // The input said false; the derived value is written, so reading it back gives the same store.
    EXPECT_EQ(j["supports_wholesale"], true);
    EXPECT_EQ(SellerStore::fromJson(j), s);
    EXPECT_EQ(SellerStore::fromJson(json_util::parseLenient(j.dump())), s);
}

TEST(SessionModels, IdMustBeANumber) {
    // Numeric text is not converted. The last three are numbers but don't fit a signed 64-bit id:
    // 9223372036854775808 is one more than the largest.
    for (const char *json : {R"({})", R"({"id":null})", R"({"id":"7"})", R"({"id":true})", R"({"id":[7]})",
                             R"({"id":1e300})", R"({"id":18446744073709551615})", R"({"id":9223372036854775808})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(store(json), TypeError);
        EXPECT_THROW(user(json), TypeError);
    }
    // Fractions are cut toward zero, not rounded down: -3.5 gives -3, where rounding down would
    // give -4.
    EXPECT_EQ(store(R"({"id":7.9})").id, 7);
    EXPECT_EQ(user(R"({"id":-3.5})").id, -3);
}

// The query is trimmed and compared without regard to case, and a blank one matches. The id is
// searched as text, so "4" finds store 14 by part of its number while "15" does not.
TEST(SellerStore, MatchesQuery) {
    const SellerStore s = store(R"({"id":14,"name":"Green Grocer","name_local":"हरा","city":"PUNE"})");
    struct Case {
        const char *query;
        bool match;
    } cases[] = {{"", true},     {"   ", true}, {"4", true},     {"green", true}, {" GROCER ", true},
                 {"pune", true}, {"हरा", true}, {"mumbai", false}, {"15", false}};
    for (const auto &c : cases) EXPECT_EQ(s.matchesQuery(c.query), c.match) << '"' << c.query << '"';
    // The display name counts, not the raw name.
    EXPECT_TRUE(store(R"({"id":5,"name":"  "})").matchesQuery("store #5"));
}

// Tried in order: the trimmed name, the trimmed first and last names joined by a space, email,
// phone, then "User #" plus the id. Email and phone are tested for presence only and returned as
// they are: an empty email ends the search with "" although a phone follows, and " 98 " keeps its
// spaces.
TEST(AuthUser, DisplayName) {
    struct Case {
        const char *json;
        std::string expected;
    } cases[] = {
        {R"({"id":1,"name":" Asha Rao ","first_name":"X"})", "Asha Rao"},
        {R"({"id":1,"name":"  ","first_name":"  Asha ","last_name":"   "})", "Asha"},
        {R"({"id":1,"first_name":"Asha","last_name":" Rao "})", "Asha Rao"},
        {R"({"id":1,"last_name":"Rao","email":"a@b.in"})", "Rao"},
        {R"({"id":1,"email":"","phone":"98"})", ""},
        {R"({"id":1,"email":null,"phone":" 98 "})", " 98 "},
        {R"({"id":77})", "User #77"},
    };
    for (const auto &c : cases) EXPECT_EQ(user(c.json).displayName(), c.expected) << c.json;
}

// Either the flag, as the number 1 or true, or a user_type of exactly "admin" makes an admin. The
// text "1" and the capitalised "Admin" do not.
TEST(AuthUser, SiteAdminAndRoundTrip) {
    struct Case {
        const char *json;
        bool admin;
    } cases[] = {
        {R"({"id":1,"is_site_admin":1})", true},      {R"({"id":1,"is_site_admin":true})", true},
        {R"({"id":1,"user_type":"admin"})", true},    {R"({"id":1,"is_site_admin":"1","user_type":"seller"})", false},
        {R"({"id":1,"is_site_admin":0})", false},     {R"({"id":1,"user_type":"Admin"})", false},
    };
    for (const auto &c : cases) EXPECT_EQ(user(c.json).isSiteAdmin, c.admin) << c.json;

    const AuthUser u = user(R"({"id":5001,"name":"Demo","phone":9876543210,"user_type":"admin","extra":1})");
    const Json j = u.toJson();
    // Comparing the dumped text fixes key order as well as values. The numeric phone has become
    // text, and is_site_admin is true purely because of user_type.
    EXPECT_EQ(j.dump(), R"({"id":5001,"name":"Demo","first_name":null,"last_name":null,"email":null,)"
                        R"("phone":"9876543210","dialing_code":null,"country_code":null,"user_type":"admin",)"
                        R"("is_site_admin":true})");
    EXPECT_EQ(AuthUser::fromJson(j), u);
}

TEST(StoreListReply, ReadsBothShapes) {
    const auto flat = readStoreListReply(
        Json::parse(R"({"items":[{"id":5},"junk",{"id":7}],"last_page":3,"total":250})"));
    ASSERT_TRUE(flat);
    // The "junk" entry is skipped because it isn't an object, so id 7 moves up to index 1.
    ASSERT_EQ(flat->stores.size(), 2u);
    EXPECT_EQ(flat->stores[1].id, 7);
    EXPECT_EQ(flat->lastPage, 3);
    EXPECT_EQ(flat->total, 250);

    // The counts come from the object that held the items, not from the outer one.
    const auto nested = readStoreListReply(
        Json::parse(R"({"last_page":9,"total":9,"data":{"items":[{"id":8}],"last_page":2}})"));
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->stores.size(), 1u);
    EXPECT_EQ(nested->stores[0].id, 8);
    EXPECT_EQ(nested->lastPage, 2);
    // The inner object has no total, and the outer 9 is not borrowed for it.
    EXPECT_FALSE(nested->total);

    // An items array at the top level wins even when it is empty; data is then not consulted.
    const auto both = readStoreListReply(Json::parse(R"({"items":[],"data":{"items":[{"id":8}]}})"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->stores.empty());

    // Without an items array in either place there is no reply at all, which callers can tell
    // apart from a reply with zero stores.
    EXPECT_FALSE(readStoreListReply(Json::parse(R"({"items":{"id":1}})")));
    EXPECT_FALSE(readStoreListReply(Json::parse(R"({"data":[]})")));
    EXPECT_FALSE(readStoreListReply(Json::parse(R"({"last_page":"2","total":"x"})")));
    const auto texts = readStoreListReply(Json::parse(R"({"items":[],"last_page":"2","total":"x"})"));
    ASSERT_TRUE(texts);
    // A count given as text is left unset instead of being converted or failing the whole reply.
    EXPECT_FALSE(texts->lastPage);
    // Unlike a non-object entry, an object without an id is not skipped: its TypeError discards
    // the whole list, including the valid store 5.
    EXPECT_THROW(readStoreListReply(Json::parse(R"({"items":[{"id":5},{"name":"no id"}]})")), TypeError);
}

} // namespace session_models_test
