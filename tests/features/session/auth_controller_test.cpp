/*
 * Runs AuthController against an in-process fake server and follows the session through the three
 * places it lives: the controller's memory, the secret store for the token, and the preferences
 * for the user and stores. The fixture owns the server, the preferences and the secret store, so a
 * test acts out a restart by building a second controller on the same fixture and calling
 * bootstrap. Server replies are the fake's own unless a test scripts one. Most checks come in
 * pairs, what the controller reports and what was left in storage.
 */
#include "features/session/auth_controller.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_secret_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace auth_controller_test {

using testing_support::awaitOrFail;
using testing_support::FakeSecretStore;

namespace {

// Name under which the token is filed in the secret store, as opposed to the keys used for the
// preferences.
constexpr const char *kEntry = AuthController::kTokenEntry;

// Builds a store entry with an id, which is the part that matters: an object without a numeric id
// makes the reply that holds it unusable.
Json storeJson(int64_t id, const std::string &name) { return Json{{"id", id}, {"name", name}}; }

// Gives each test its own environment, server and secret store, so no session carries over from
// one test to the next.
class AuthControllerTest : public ::testing::Test {
protected:
    // Runs after the members are built and before the test body, so the fake store is registered
    // by the time a test makes a controller. The fixture keeps its own shared pointer to look
    // inside the store and switch it off.
    void SetUp() override { platform::Registry::setSecretStore(secrets); }

    // Two calls in one test stand for two runs of the app: the controllers share the server,
    // preferences and secrets but no memory.
    std::unique_ptr<AuthController> controller() { return std::make_unique<AuthController>(market.origin()); }

    // Waits for the login to finish and passes on its result, which is false both for a refusal
    // and for a reply that can't be used.
    bool signIn(AuthController &auth, const std::string &id = FakeMarketplace::kDemoPhone,
                const std::string &password = FakeMarketplace::kDemoPassword) {
        return awaitOrFail(auth.login(id, password));
    }

    // Reads the raw bytes from disk instead of asking the preference store, so a token would be
    // found under whatever key it was written. A file that can't be opened reads as empty.
    QByteArray preferenceFile() const {
        QFile f(QDir(env.dataDir()).filePath("preferences.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }

    // Scripts the next login reply with this data object.
    void scriptLogin(const Json &data) { market.scriptOnce("POST", "/api/desktop/login", FakeMarketplace::ok(data)); }

    // Declared first, so it is built before the server and the secret store and destroyed after
    // them.
    testing_support::TestEnv env;
    FakeMarketplace market;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
};

} // namespace

TEST_F(AuthControllerTest, LoginBodyByIdentifier) {
    // Only the identifier with exactly ten digits gets the three country fields; nine digits,
    // eleven digits and an email go without. The identifier is trimmed, but the password keeps its
    // blanks because they may belong to it.
    struct Case {
        std::string identifier;
        std::string body;
    } cases[] = {
        {"  9876543210 ", R"({"username":"9876543210","password":"  pa ss ","platform":"windows",)"
                          R"("country_dailing_code":"91","country":"India","country_code":"IN"})"},
        {"987654321", R"({"username":"987654321","password":"  pa ss ","platform":"windows"})"},
        {"98765432101", R"({"username":"98765432101","password":"  pa ss ","platform":"windows"})"},
        {" demo@zentora.example ", R"({"username":"demo@zentora.example","password":"  pa ss ","platform":"windows"})"},
    };
    auto auth = controller();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        // Empties the log so that the count of one below covers this case alone.
        market.clearRequests();
        // The password is wrong on purpose: the request is still recorded, and no session builds
        // up between cases.
        EXPECT_FALSE(awaitOrFail(auth->login(c.identifier, "  pa ss ")));
        const auto sent = market.requestsTo("POST", "/api/desktop/login");
        ASSERT_EQ(sent.size(), 1u);
        // Compares the text itself, so the order of the fields is fixed as well as their values.
        EXPECT_EQ(sent[0].body.toStdString(), c.body);
        EXPECT_FALSE(sent[0].header("Authorization"));
        EXPECT_EQ(auth->error(), "These credentials do not match our records.");
    }
}

TEST_F(AuthControllerTest, SignInByPhoneOrEmailStoresTheSessionOutsideThePreferenceFile) {
    // The second identifier has a leading blank and capitals and must still reach the same seller.
    for (const std::string &id : {std::string(FakeMarketplace::kDemoPhone), std::string(" DEMO@zentora.example")}) {
        SCOPED_TRACE(id);
        auto auth = controller();
        QSignalSpy spy(auth.get(), &AuthController::changed);
        // The lambda runs inside the signal, so it records the busy state that a listening screen
        // would see at that moment.
        std::vector<bool> busyWhenNotified;
        QObject::connect(auth.get(), &AuthController::changed, [&] { busyWhenNotified.push_back(auth->busy()); });

        ASSERT_TRUE(signIn(*auth, id));
        EXPECT_TRUE(auth->isLoggedIn());
        // Two notifications are expected: one when the login starts, with busy set, and one when
        // it ends, with busy already cleared. Clearing it after the last signal would leave a
        // screen showing a running login.
        EXPECT_EQ(busyWhenNotified, (std::vector<bool>{true, false}));
        EXPECT_FALSE(auth->error());
        EXPECT_EQ(auth->user()->id, 5001);
        ASSERT_EQ(auth->stores().size(), 2u);
        EXPECT_EQ(auth->stores()[0].displayName(), "Demo Kirana Store");
        // The API client holds its own token, which must match the controller's or later requests
        // would go out with another one.
        EXPECT_EQ(auth->api().token, auth->token());
        EXPECT_EQ(secrets->entries.at(kEntry), *auth->token());
        EXPECT_TRUE(market.tokenValid(*auth->token()));

        EXPECT_EQ(prefs().getString(AuthController::kUserKey), auth->user()->toJson().dump());
        // The stores are kept as one JSON array in a string preference, in the same order as in
        // memory.
        const Json stores = Json::parse(*prefs().getString(AuthController::kStoresKey));
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[1], auth->stores()[1].toJson());
        EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(*auth->token())));
        EXPECT_FALSE(prefs().contains(AuthController::kLegacyTokenKey));
    }
}

TEST_F(AuthControllerTest, FailedSignInsStoreNothing) {
    // errorStart has to open the message and errorHolds may stand anywhere in it; an empty
    // errorHolds matches any message.
    struct Case {
        const char *name;
        FakeMarketplace::Script reply;
        std::string errorStart, errorHolds;
    };
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    const std::string unreachable = AuthController::kUnreachablePrefix;
    // Three kinds of message are told apart. A reply that breaks while being read gets the
    // unreachable prefix followed by the cause, a token without a usable user gets the invalid
    // response text with the status, and a 422 shows the message of the field, "Nope.", rather
    // than the general "Invalid.".
    const Case cases[] = {
        {"ok without token", FakeMarketplace::ok(Json{{"user", {{"id", 1}}}, {"stores", Json::array()}}), unreachable,
         "Login response missing token"},
        {"empty token", FakeMarketplace::ok(Json{{"token", ""}, {"user", {{"id", 1}}}}), unreachable,
         "Login response missing token"},
        {"user without id", FakeMarketplace::ok(Json{{"token", "t1"}, {"user", {{"name", "x"}}}}), unreachable,
         "must be a number"},
        // A token for nobody: no session, so nothing is kept and the screen says why.
        {"user is a list", FakeMarketplace::ok(Json{{"token", "t1"}, {"user", Json::array()}}),
         "Invalid server response (200).", "Invalid server response (200)."},
        {"no user", FakeMarketplace::ok(Json{{"token", "t1"}, {"stores", Json::array({storeJson(3, "Three")})}}),
         "Invalid server response (200).", "Invalid server response (200)."},
        {"refused", FakeMarketplace::fail(422, "Invalid.", Json{{"username", {"Nope."}}}), "Nope.", "Nope."},
        {"connection dropped", dropped, unreachable, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto auth = controller();
        // Every request: the network layer resends once on a dropped connection.
        market.script("POST", "/api/desktop/login", c.reply);
        EXPECT_FALSE(signIn(*auth));
        // A reply set with script stays in force until it is cleared, unlike one set with
        // scriptOnce.
        market.clearScripts();
        ASSERT_TRUE(auth->error());
        // rfind with position 0 can only match at the very start, so this is a starts-with test.
        EXPECT_EQ(auth->error()->rfind(c.errorStart, 0), 0u) << *auth->error();
        EXPECT_NE(auth->error()->find(c.errorHolds), std::string::npos) << *auth->error();
        EXPECT_FALSE(auth->busy());
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_FALSE(auth->token());
        EXPECT_FALSE(auth->api().token);
        // Storage must be as empty as memory, or the next bootstrap would pick up half a session.
        EXPECT_TRUE(secrets->entries.empty());
        EXPECT_FALSE(prefs().contains(AuthController::kUserKey));
        EXPECT_FALSE(prefs().contains(AuthController::kStoresKey));
    }
}

TEST_F(AuthControllerTest, ASignInThatFailsPartWayKeepsTheEarlierSession) {
    auto auth = controller();
    ASSERT_TRUE(signIn(*auth));
    const auto token = auth->token();
    const auto user = auth->user();
    const auto stores = auth->stores();
    // Snapshot of the whole file, so that a change to any preference would show, not just to the
    // session keys.
    const QByteArray file = preferenceFile();

    // The token, the user and the first store are all readable and only the last store lacks an
    // id. The reply therefore has to be read to its end before anything is replaced; storing piece
    // by piece would mix the new token with the old stores.
    scriptLogin(Json{{"token", "new-token"},
                     {"user", {{"id", 9}, {"name", "Someone Else"}}},
                     {"stores", Json::array({storeJson(3, "Fine"), Json{{"name", "no id"}}})}});
    EXPECT_FALSE(signIn(*auth));
    EXPECT_NE(auth->error()->find(AuthController::kUnreachablePrefix), std::string::npos);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->token(), token);
    EXPECT_EQ(auth->api().token, token);
    EXPECT_EQ(auth->user(), user);
    EXPECT_EQ(auth->stores(), stores);
    EXPECT_EQ(secrets->entries.at(kEntry), *token);
    EXPECT_EQ(preferenceFile(), file);

    // Signed out first, the same reply leaves the controller signed out.
    awaitOrFail(auth->logout());
    // Here the store has an id, but it is text instead of a number, which spoils the reply in the
    // same way.
    scriptLogin(Json{{"token", "new-token"}, {"user", {{"id", 9}}}, {"stores", Json::array({Json{{"id", "x"}}})}});
    EXPECT_FALSE(signIn(*auth));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(auth->token());
    EXPECT_FALSE(auth->user());
}

TEST_F(AuthControllerTest, LoginReplyShapes) {
    auto auth = controller();
    ASSERT_TRUE(signIn(*auth));
    // Stores that are not a list keep the list; non-object entries are skipped.
    scriptLogin(Json{{"token", "t2"}, {"user", market.seller().user}, {"stores", "none"},
                     {"register_url", "https://web.example/join"}});
    ASSERT_TRUE(signIn(*auth));
    EXPECT_EQ(auth->stores().size(), 2u);
    EXPECT_EQ(auth->registerUrl(), "https://web.example/join");
    // Of the three entries only the object counts, so the number and the null vanish without
    // failing the login. The list of two is replaced by this one store, not merged with it.
    scriptLogin(Json{{"token", "t3"}, {"stores", Json::array({1, storeJson(4, "Four"), nullptr})}});
    ASSERT_TRUE(signIn(*auth));
    ASSERT_EQ(auth->stores().size(), 1u);
    EXPECT_EQ(auth->stores()[0].id, 4);
    EXPECT_EQ(auth->user()->id, 5001);  // no user object: the user stays

    // A token without any user signs nobody in and is not kept.
    awaitOrFail(auth->logout(true));
    // Much like the reply accepted above without a user, but after the sign-out there is no
    // earlier user to fall back on, so it is refused.
    scriptLogin(Json{{"token", "t4"}, {"user", Json::array()}});
    EXPECT_FALSE(signIn(*auth));
    EXPECT_EQ(auth->error(), "Invalid server response (200).");
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(auth->token());
    EXPECT_TRUE(secrets->entries.empty());
}

TEST_F(AuthControllerTest, BootstrapRestoresTheSessionAndChecksIt) {
    {
        // The inner scope destroys this controller, so the next one can know the session only from
        // storage.
        auto first = controller();
        ASSERT_TRUE(signIn(*first));
    }
    market.clearRequests();
    auto auth = controller();
    // Until the server has been asked, the register address is built from the origin; bootstrap
    // then replaces it with the one the server gives.
    EXPECT_EQ(auth->registerUrl(), market.origin() + "/register?seller=1");
    QSignalSpy spy(auth.get(), &AuthController::changed);
    awaitOrFail(auth->bootstrap());
    EXPECT_TRUE(auth->bootstrapped());
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->stores().size(), 2u);
    // A lower bound, because the test does not fix how many times bootstrap notifies.
    EXPECT_GE(spy.count(), 1);
    EXPECT_EQ(auth->registerUrl(), market.registerUrl());
    ASSERT_EQ(market.requestsTo("GET", "/api/desktop/bootstrap").size(), 1u);
    // The bootstrap request goes out without the token although one is stored; only the request
    // for the user's own data carries it.
    EXPECT_FALSE(market.requestsTo("GET", "/api/desktop/bootstrap")[0].header("Authorization"));
    const auto me = market.requestsTo("GET", "/api/desktop/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("Authorization"), "Bearer " + *auth->token());
}

TEST_F(AuthControllerTest, BootstrapWithARejectedTokenSignsOutLocally) {
    {
        auto first = controller();
        ASSERT_TRUE(signIn(*first));
    }
    // Set by hand to show that the chosen store is removed along with the session.
    prefs().setInt(AuthController::kSelectedStoreKey, 7);
    // The token is still in the secret store but the server no longer accepts it, so the rejection
    // comes from the check made during bootstrap.
    market.revokeAllTokens();
    market.clearRequests();

    auto auth = controller();
    awaitOrFail(auth->bootstrap());
    EXPECT_TRUE(auth->bootstrapped());
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_TRUE(auth->stores().empty());
    EXPECT_FALSE(secrets->entries.count(kEntry));
    for (const char *key : {AuthController::kUserKey, AuthController::kStoresKey, AuthController::kSelectedStoreKey})
        EXPECT_FALSE(prefs().contains(key)) << key;
    // The sign-out stays local: the server has already turned the token down, and no logout
    // request is sent with it.
    EXPECT_TRUE(market.requestsTo("POST", "/api/desktop/logout").empty());
}

TEST_F(AuthControllerTest, BootstrapWithoutNetworkKeepsTheStoredSession) {
    {
        auto first = controller();
        ASSERT_TRUE(signIn(*first));
    }
    std::string unreachable;
    {
        // The server is gone at the end of this scope, which leaves an address where nothing
        // answers.
        FakeMarketplace gone;
        unreachable = gone.origin();
    }
    AuthController auth(unreachable);
    awaitOrFail(auth.bootstrap());
    EXPECT_TRUE(auth.bootstrapped());
    // No answer is not a rejection. Unlike the revoked token in the test before, it must leave the
    // user signed in so the app can be used offline.
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(auth.user()->id, 5001);
    EXPECT_EQ(auth.stores().size(), 2u);
    EXPECT_EQ(auth.registerUrl(), unreachable + "/register?seller=1");
}

TEST_F(AuthControllerTest, UnreadableStoredSessionIsDropped) {
    // User and stores are read independently, so a broken user still leaves one store in the first
    // row. In the store list an entry that is no object is skipped, giving 2 for the last row,
    // while an object without an id discards the whole list, giving 0 for the third.
    struct Case {
        const char *user;
        const char *stores;
        bool hasUser;
        size_t storeCount;
    } cases[] = {
        {"{bad", "[{\"id\":3}]", false, 1},
        {"[1]", "{\"id\":3}", false, 0},
        {"{\"name\":\"no id\"}", "[{\"id\":3},{\"name\":\"no id\"}]", false, 0},
        {"{\"id\":1}", "[{\"id\":3},7,{\"id\":4}]", true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        prefs().setString(AuthController::kUserKey, c.user);
        prefs().setString(AuthController::kStoresKey, c.stores);
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        EXPECT_EQ(auth.user().has_value(), c.hasUser);
        EXPECT_EQ(auth.stores().size(), c.storeCount);
        // No token was ever stored in this test, so even the row with a readable user is not
        // signed in.
        EXPECT_FALSE(auth.isLoggedIn());
    }
}

TEST_F(AuthControllerTest, LegacyTokenMovesOutOfThePreferenceFile) {
    // Leaves the preferences as they look when the token is still kept among them, next to the
    // user.
    auto setUpLegacy = [&](const std::string &token) {
        prefs().setString(AuthController::kLegacyTokenKey, token);
        prefs().setString(AuthController::kUserKey, market.seller().user.dump());
    };

    // Into an empty store.
    const std::string legacy = market.issueToken();
    // The token is issued by the server, so the check during bootstrap accepts it and the session
    // lasts.
    setUpLegacy(legacy);
    {
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        EXPECT_TRUE(auth.isLoggedIn());
        EXPECT_EQ(auth.token(), legacy);
    }
    EXPECT_EQ(secrets->entries.at(kEntry), legacy);
    EXPECT_FALSE(prefs().contains(AuthController::kLegacyTokenKey));
    EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(legacy)));

    // A store that already holds a token keeps it; the old key still goes.
    setUpLegacy("stale-legacy-token");
    {
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        // The token from the first part wins over the stale one, which is dropped without being
        // used.
        EXPECT_EQ(auth.token(), legacy);
    }
    EXPECT_EQ(secrets->entries.at(kEntry), legacy);
    EXPECT_FALSE(preferenceFile().contains("stale-legacy-token"));

    // No store: the token lasts for this run, and still leaves the file.
    secrets->entries.clear();
    // With the store emptied and switched off, the token has nowhere to go but memory.
    secrets->setAvailable(false);
    setUpLegacy(legacy);
    AuthController auth(market.origin());
    awaitOrFail(auth.bootstrap());
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(legacy)));

    // A value of another type in the old key is removed too.
    prefs().setInt(AuthController::kLegacyTokenKey, 12);
    // The number 12 can't be used as a token, yet the key has to go all the same.
    AuthController again(market.origin());
    awaitOrFail(again.bootstrap());
    EXPECT_FALSE(prefs().contains(AuthController::kLegacyTokenKey));
}

TEST_F(AuthControllerTest, WithoutASecretStoreTheTokenLivesInMemoryOnly) {
    secrets->setAvailable(false);
    std::string token;
    {
        auto auth = controller();
        ASSERT_TRUE(signIn(*auth));
        EXPECT_TRUE(auth->isLoggedIn());
        token = *auth->token();
        // The one write is the attempt made at sign-in; it is counted although the store is
        // switched off.
        EXPECT_EQ(secrets->writes, 1);
        EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(token)));
        // Shows that the token in memory is enough for an authorized request.
        awaitOrFail(auth->refreshMe());
        EXPECT_TRUE(auth->isLoggedIn());
    }
    // The next run has the user but no token, so it asks for a sign-in.
    AuthController next(market.origin());
    awaitOrFail(next.bootstrap());
    EXPECT_FALSE(next.isLoggedIn());
    EXPECT_TRUE(next.user().has_value());
    EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(token)));
    // The single request is the refreshMe call above. The second run has no token and so must not
    // ask.
    EXPECT_TRUE(market.requestsTo("GET", "/api/desktop/me").size() == 1u);
}

TEST_F(AuthControllerTest, LogoutEndsTheSessionEverywhere) {
    auto auth = controller();
    // Bootstrapping first lets the check further down show that a sign-out does not undo the
    // bootstrapped state.
    awaitOrFail(auth->bootstrap());
    ASSERT_TRUE(signIn(*auth));
    // Copied before the sign-out, because the controller no longer has it afterwards.
    const std::string token = *auth->token();
    prefs().setInt(AuthController::kSelectedStoreKey, 7);
    // Attached after the sign-in, so it counts only what the logout emits: a single change, not
    // one for each part cleared.
    QSignalSpy spy(auth.get(), &AuthController::changed);

    awaitOrFail(auth->logout());
    EXPECT_EQ(spy.count(), 1);
    const auto sent = market.requestsTo("POST", "/api/desktop/logout");
    ASSERT_EQ(sent.size(), 1u);
    // The request still carries the token, so it has to be built before the token is cleared. The
    // server needs it to know which session to end.
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);
    EXPECT_TRUE(sent[0].body.isEmpty());
    EXPECT_FALSE(market.tokenValid(token));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(auth->token());
    EXPECT_FALSE(auth->api().token);
    EXPECT_FALSE(auth->user());
    EXPECT_TRUE(auth->stores().empty());
    EXPECT_TRUE(auth->bootstrapped());
    EXPECT_TRUE(secrets->entries.empty());
    for (const char *key : {AuthController::kUserKey, AuthController::kStoresKey, AuthController::kSelectedStoreKey})
        EXPECT_FALSE(prefs().contains(key)) << key;
    EXPECT_FALSE(preferenceFile().contains(QByteArray::fromStdString(token)));

    // Local only: the server hears nothing; a dead server does not stop the sign-out.
    ASSERT_TRUE(signIn(*auth));
    // Removes the earlier logout from the log, otherwise the emptiness check below would see it.
    market.clearRequests();
    awaitOrFail(auth->logout(true));
    EXPECT_TRUE(market.requestsTo("POST", "/api/desktop/logout").empty());
    ASSERT_TRUE(signIn(*auth));
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    // Scripted for each request, not just once, since a dropped connection is sent again by the
    // network layer.
    market.script("POST", "/api/desktop/logout", dropped);
    awaitOrFail(auth->logout());
    EXPECT_FALSE(auth->isLoggedIn());
}

TEST_F(AuthControllerTest, RefreshStoresReadsBothShapes) {
    auto auth = controller();
    ASSERT_TRUE(signIn(*auth));
    // Added after the sign-in, so the controller learns of it only through the refresh.
    market.addStore(storeJson(12, "Third Store"));
    awaitOrFail(auth->refreshStores());
    ASSERT_EQ(auth->stores().size(), 3u);
    EXPECT_EQ(auth->stores()[2].id, 12);
    const auto sent = market.requestsTo("GET", "/api/desktop/stores");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/api/desktop/stores");

    // Wraps the list one level deeper, under data and items, together with paging fields.
    const auto nested = [](const Json &items) {
        return FakeMarketplace::ok(Json{{"data", {{"items", items}, {"last_page", 1}, {"total", items.size()}}}});
    };
    market.scriptOnce("GET", "/api/desktop/stores", nested(Json::array({storeJson(21, "Nested")})));
    awaitOrFail(auth->refreshStores());
    // The reply replaces the list: three stores become one.
    ASSERT_EQ(auth->stores().size(), 1u);
    EXPECT_EQ(auth->stores()[0].id, 21);
    EXPECT_EQ(Json::parse(*prefs().getString(AuthController::kStoresKey))[0]["id"], 21);

    // Nothing usable keeps the list.
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    // In turn: an empty list in the nested and in the flat shape, a list with one entry lacking an
    // id, a server error, a list under an unknown key and a dropped connection. An empty list
    // counts as nothing usable, so a refresh can't wipe the stores.
    for (const FakeMarketplace::Script &reply :
         {nested(Json::array()), FakeMarketplace::ok(Json{{"items", Json::array()}}),
          FakeMarketplace::ok(Json{{"items", Json::array({storeJson(30, "ok"), Json{{"name", "no id"}}})}}),
          FakeMarketplace::fail(500, "Server error"), FakeMarketplace::ok(Json{{"stores", Json::array()}}), dropped}) {
        market.script("GET", "/api/desktop/stores", reply);
        awaitOrFail(auth->refreshStores());
        market.clearScripts();
        ASSERT_EQ(auth->stores().size(), 1u);
        EXPECT_EQ(auth->stores()[0].id, 21);
    }
}

TEST_F(AuthControllerTest, ReplaceAndUpdateStores) {
    auto auth = controller();
    QSignalSpy spy(auth.get(), &AuthController::changed);
    // A repeated id keeps the position of its first entry and the content of its last: 5, 7, 5
    // becomes "New Five" followed by "Seven".
    auth->replaceStores({SellerStore::fromJson(storeJson(5, "Old Five")), SellerStore::fromJson(storeJson(7, "Seven")),
                         SellerStore::fromJson(storeJson(5, "New Five"))});
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(auth->stores().size(), 2u);
    EXPECT_EQ(auth->stores()[0].displayName(), "New Five");
    EXPECT_EQ(auth->stores()[1].id, 7);
    const Json saved = Json::parse(*prefs().getString(AuthController::kStoresKey));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["name"], "New Five");

    // An unknown id is added at the end, while a known one is replaced where it stands, so 5 stays
    // first and 9 comes third.
    auth->updateStore(SellerStore::fromJson(storeJson(9, "Nine")));
    auth->updateStore(SellerStore::fromJson(storeJson(5, "Five Again")));
    ASSERT_EQ(auth->stores().size(), 3u);
    EXPECT_EQ(auth->stores()[0].displayName(), "Five Again");
    EXPECT_EQ(auth->stores()[2].id, 9);
    // One notification from replaceStores and one from each of the two updates.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(AuthControllerTest, ASessionSurvivesARestartOfTheDemoServer) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("tokens.json");
    std::string token;
    {
        // The servers in this test are separate from the fixture's, but the controllers still use
        // the fixture's preferences and secret store, which is how the session reaches the second
        // one.
        FakeMarketplace demo;
        // Has to come before the sign-in, so that the token issued there ends up in the file.
        demo.persistTokensTo(file);
        AuthController auth(demo.origin());
        ASSERT_TRUE(awaitOrFail(auth.login(FakeMarketplace::kDemoEmail, FakeMarketplace::kDemoPassword)));
        token = *auth.token();
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The server can recognize the token later although the file does not hold it in plain form.
    EXPECT_FALSE(saved.readAll().contains(QByteArray::fromStdString(token)));
    // Masks out the two read bits; nothing left means that neither the group nor others may read
    // the file.
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    FakeMarketplace restarted;
    restarted.persistTokensTo(file);
    AuthController auth(restarted.origin());
    awaitOrFail(auth.bootstrap());
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(auth.token(), token);
    // The new server was asked once and accepted a token it knows only from the file.
    ASSERT_EQ(restarted.requestsTo("GET", "/api/desktop/me").size(), 1u);

    // A sign-out is remembered across the next restart too.
    awaitOrFail(auth.logout());
    FakeMarketplace third;
    third.persistTokensTo(file);
    EXPECT_FALSE(third.tokenValid(token));
}

} // namespace auth_controller_test
