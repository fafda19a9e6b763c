/*
 * Keeps the sign-in session in memory and mirrors it to disk: user and stores as JSON text in the
 * preferences, the token in the secret store. Startup restores these and then asks the server;
 * login and refreshMe both pass their reply through applySession, which parses everything before
 * it assigns anything. A coroutine that uses members after a co_await holds a QPointer to the
 * controller and tests it first, because the controller may be destroyed while the coroutine is
 * suspended.
 */
#include "features/session/auth_controller.h"

#include "core/utils/crash_log.h"
#include "features/session/session_json.h"
#include "features/session/store_list_reply.h"
#include "platform/platform_services.h"
#include "platform/secret_store.h"

#include <QPointer>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }

void removePreference(const char *key) {
    if (prefs().contains(key)) prefs().remove(key);
}

// Compares with '0' to '9' directly, so the locale plays no part. "9876543210" passes;
// "+919876543210" fails on its length.
bool isTenDigits(const std::string &s) {
    return s.size() == 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// api_ reads the member baseOrigin_, not the moved-from parameter, so baseOrigin_ must stay
// declared before api_ in the class.
AuthController::AuthController(std::string baseOrigin, QObject *parent)
    : QObject(parent), baseOrigin_(std::move(baseOrigin)), api_(baseOrigin_) {
    resetRegisterUrl();
}

AuthController::~AuthController() = default;

// Both halves are needed: a restored token whose user text was unreadable counts as signed out,
// and bootstrap then skips refreshMe.
bool AuthController::isLoggedIn() const { return token_ && !token_->empty() && user_.has_value(); }

void AuthController::resetRegisterUrl() {
    std::string base = baseOrigin_;
    while (!base.empty() && base.back() == '/') base.pop_back();
    registerUrl_ = base + "/register?seller=1";
}

// The one place that writes token_, which keeps it equal to the copy api_ uses for requests. The
// copy has to come before the move, or token_ would take a moved-from value.
void AuthController::setToken(std::optional<std::string> token) {
    token_ = token;
    api_.token = std::move(token);
}

// Only the identifier is trimmed; the password goes out exactly as typed, spaces included.
Json AuthController::loginBody(const std::string &identifier, const std::string &password) {
    const std::string username = json_util::trim(identifier);
    Json body = Json::object();
    body["username"] = username;
    body["password"] = password;
    body["platform"] = "windows";
    // Tested after trimming, so " 9876543210 " still gets the Indian country fields, while an
    // email address goes without them.
    if (isTenDigits(username)) {
        // The server spells the key this way.
        body["country_dailing_code"] = "91";
        body["country"] = "India";
        body["country_code"] = "IN";
    }
    return body;
}

// The token is restored first because isLoggedIn depends on it. bootstrapped_ becomes true even
// when both requests fail. refreshMe may emit changed before that, so a listener can be called
// while bootstrapped() is still false.
QCoro::Task<void> AuthController::bootstrap() {
    QPointer<AuthController> self(this);
    api_.baseUrl = baseOrigin_;
    resetRegisterUrl();

    co_await restoreToken();
    if (!self) co_return;
    restoreUser();
    restoreStores();

    try {
        const ApiResponse reply = co_await api_.get("/api/desktop/bootstrap");
        if (!self) co_return;
        if (reply.ok && reply.data) {
            if (auto url = session_json::text(*reply.data, "register_url"); url && !url->empty()) registerUrl_ = *url;
        }
    } catch (...) {
        // No network or a bad reply: the built-in address stays.
    }
    if (!self) co_return;

    // A stored token that the server answers with 401 is dropped here, through refreshMe and
    // logout, before bootstrapped_ is set.
    if (isLoggedIn()) {
        try {
            co_await refreshMe();
        } catch (...) {
            // Offline: the stored session is used as it is.
        }
        if (!self) co_return;
    }
    bootstrapped_ = true;
    emit changed();
}

QCoro::Task<void> AuthController::restoreToken() {
    QPointer<AuthController> self(this);
    const std::shared_ptr<platform::SecretStore> secrets = platform::Registry::secretStore();
    // The token's old place in the plain preference file goes first, whatever happens next.
    std::optional<std::string> legacy = prefs().getString(kLegacyTokenKey);
    removePreference(kLegacyTokenKey);

    std::optional<std::string> token;
    try {
        token = co_await secrets->read(kTokenEntry);
    } catch (...) {
        // A failing store holds no token.
    }
    if (!self) co_return;
    if (token && token->empty()) token.reset();
    // The secret store wins over the old preference: with "A" in the store and "B" in the
    // preference, "A" is used and "B" is already deleted.
    if (!token && legacy && !legacy->empty()) {
        token = std::move(legacy);
        // Without a working store the moved token lasts for this run only.
        try {
            co_await secrets->write(kTokenEntry, *token);
        } catch (...) {
        }
        if (!self) co_return;
    }
    setToken(std::move(token));
}

// With no stored text user_ stays as it is; with text that cannot be read it ends up empty.
void AuthController::restoreUser() {
    const auto text = prefs().getString(kUserKey);
    if (!text || text->empty()) return;
    user_.reset();
    try {
        const Json json = json_util::parseLenient(*text);
        if (json.is_object()) user_ = AuthUser::fromJson(json);
    } catch (...) {
        // Unreadable: no user until the next sign-in overwrites it.
    }
}

void AuthController::restoreStores() {
    const auto text = prefs().getString(kStoresKey);
    if (!text || text->empty()) return;
    stores_.clear();
    try {
        const Json json = json_util::parseLenient(*text);
        if (!json.is_array()) return;
        // Filled in a local list, so a throw at the third of five stores leaves stores_ empty
        // instead of holding the first two.
        std::vector<SellerStore> stores;
        for (const Json &item : json_util::objectElements(json)) stores.push_back(SellerStore::fromJson(item));
        stores_ = std::move(stores);
    } catch (...) {
        // One unreadable store drops the whole list, as a bad file would.
    }
}

// An empty list is written too, as "[]", so stores the account has lost do not come back at the
// next start.
void AuthController::persistStores() {
    Json list = Json::array();
    for (const SellerStore &s : stores_) list.push_back(s.toJson());
    prefs().setString(kStoresKey, list.dump());
}

// The strings are taken by value so that they live in the coroutine while it is suspended. The
// test after the first changed is needed because a slot may delete the controller.
QCoro::Task<bool> AuthController::login(std::string identifier, std::string password) {
    QPointer<AuthController> self(this);
    busy_ = true;
    error_.reset();
    emit changed();
    if (!self) co_return false;

    bool accepted = false;
    std::optional<std::string> failure;
    // Holding the exception lets the test of self below run before error_ and busy_ are written.
    std::exception_ptr raised;
    try {
        const Json body = loginBody(identifier, password);
        const ApiResponse reply = co_await api_.post("/api/desktop/login", body);
        if (!self) co_return false;
        // A token for no user would leave nobody signed in: a reply we cannot use, and
        // nothing of it is kept.
        const auto token = reply.data ? session_json::text(*reply.data, "token") : std::nullopt;
        const bool forNobody = reply.ok && reply.data && token && !token->empty() && !user_ &&
                               !json_util::get(*reply.data, "user").is_object();
        if (forNobody) {
            failure = ApiResponse::invalid(reply.statusCode).message;
        } else if (reply.ok && reply.data) {
            co_await applySession(*reply.data, false);
            if (!self) co_return false;
            accepted = true;
        } else {
            failure = reply.firstError();
        }
    } catch (...) {
        raised = std::current_exception();
    }
    if (!self) co_return false;
    if (raised) failure = kUnreachablePrefix + crash_log::describe(raised);
    // On success failure is empty, so this clears error_. busy_ drops on the failing paths as
    // well, and changed comes last so that listeners see session, error and busy_ already settled.
    error_ = std::move(failure);
    busy_ = false;
    emit changed();
    co_return accepted;
}

QCoro::Task<void> AuthController::applySession(Json data, bool keepToken) {
    // Build everything first: a reply with a bad user or store must leave the earlier
    // session as it was, in memory and on disk.
    std::optional<std::string> token = token_;
    if (!keepToken) {
        token = session_json::text(data, "token");
        if (!token || token->empty()) throw std::runtime_error("Login response missing token");
    }
    std::optional<AuthUser> user = user_;
    // A reply without a user object keeps the present user, and one without a stores array keeps
    // the present stores; an empty array does clear them.
    if (const Json &u = json_util::get(data, "user"); u.is_object()) user = AuthUser::fromJson(u);
    std::vector<SellerStore> stores = stores_;
    if (const Json &list = json_util::get(data, "stores"); list.is_array()) {
        stores.clear();
        for (const Json &item : json_util::objectElements(list)) stores.push_back(SellerStore::fromJson(item));
    }
    const auto url = session_json::text(data, "register_url");

    // Nothing below can suspend until the secret store is written, so token, user and stores
    // change together.
    setToken(std::move(token));
    user_ = std::move(user);
    stores_ = std::move(stores);
    if (url && !url->empty()) registerUrl_ = *url;

    if (user_) prefs().setString(kUserKey, user_->toJson().dump());
    persistStores();
    if (!keepToken && token_) {
        const std::shared_ptr<platform::SecretStore> secrets = platform::Registry::secretStore();
        // A store that cannot take it leaves the token in memory for this run; it never
        // falls back to the preference file.
        try {
            co_await secrets->write(kTokenEntry, *token_);
        } catch (...) {
            // The session is applied already; the token then lasts for this run.
        }
    }
}

QCoro::Task<void> AuthController::refreshMe() {
    QPointer<AuthController> self(this);
    if (!token_ || token_->empty()) co_return;
    const ApiResponse reply = co_await api_.get("/api/desktop/me", true);
    if (!self) co_return;
    // Only a 401 ends the session. Other failed replies, such as a 500, keep it and emit nothing;
    // logout emits changed itself.
    if (reply.statusCode == 401) {
        co_await logout(true);
        co_return;
    }
    if (reply.ok && reply.data) {
        co_await applySession(*reply.data, true);
        if (!self) co_return;
        emit changed();
    }
}

QCoro::Task<void> AuthController::logout(bool localOnly) {
    QPointer<AuthController> self(this);
    // The server is told before setToken clears the token that the request needs.
    if (!localOnly && token_ && !token_->empty()) {
        try {
            co_await api_.post("/api/desktop/logout", std::nullopt, true);
        } catch (...) {
            // Signed out here whatever the server says.
        }
        if (!self) co_return;
    }
    setToken(std::nullopt);
    user_.reset();
    error_.reset();
    stores_.clear();

    // The preferences go before the wait on the secret store. If removing the token there fails,
    // the next start finds a token but no user, which isLoggedIn treats as signed out.
    for (const char *key : {kLegacyTokenKey, kUserKey, kStoresKey, kSelectedStoreKey}) removePreference(key);
    const std::shared_ptr<platform::SecretStore> secrets = platform::Registry::secretStore();
    try {
        co_await secrets->remove(kTokenEntry);
    } catch (...) {
        // Signed out in memory and in the preferences whatever the store says.
    }
    if (!self) co_return;
    emit changed();
}

QCoro::Task<void> AuthController::refreshStores() {
    QPointer<AuthController> self(this);
    try {
        const ApiResponse reply = co_await api_.get("/api/desktop/stores", true);
        if (!self || !reply.ok || !reply.data) co_return;
        const auto page = readStoreListReply(*reply.data);
        // Unlike applySession, this path ignores an empty list, so it cannot clear the stores.
        if (page && !page->stores.empty()) replaceStores(page->stores);
    } catch (...) {
        // A failed refresh keeps the list.
    }
}

// position maps each id to its index in unique, which only grows, so the indexes stay valid. Ids
// 7, 3, 7 give the order 7, 3, with the data of the last 7 in first place.
void AuthController::replaceStores(const std::vector<SellerStore> &stores) {
    std::vector<SellerStore> unique;
    std::map<int64_t, size_t> position;
    for (const SellerStore &s : stores) {
        if (auto it = position.find(s.id); it != position.end()) {
            unique[it->second] = s;
        } else {
            position.emplace(s.id, unique.size());
            unique.push_back(s);
        }
    }
    stores_ = std::move(unique);
    persistStores();
    emit changed();
}

// With ids 4 and 9, updating 9 keeps the order, and updating 12 gives 4, 9, 12. Saving and
// notifying are left to replaceStores.
void AuthController::updateStore(const SellerStore &store) {
    std::vector<SellerStore> copy = stores_;
    bool found = false;
    for (SellerStore &s : copy) {
        if (s.id == store.id) {
            s = store;
            found = true;
        }
    }
    if (!found) copy.push_back(store);
    replaceStores(copy);
}
