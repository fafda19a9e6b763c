#pragma once
// The app-wide sign-in session: bearer token, user, the account's stores and the
// registration address. It owns the process's one signed-in ApiClient, so the token set
// here is the token every per-store request carries.
#include "build_settings.h"
#include "core/utils/json.h"
#include "data/api/api_client.h"
#include "features/session/auth_user.h"
#include "features/session/seller_store.h"

#include <QCoroTask>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

class AuthController : public QObject {
    Q_OBJECT
public:
    // Preference keys of the session; the token itself lives in the secret store.
    static constexpr const char *kUserKey = "auth_user_json";
    static constexpr const char *kStoresKey = "auth_stores_json";
    static constexpr const char *kSelectedStoreKey = "selected_store_id";
    static constexpr const char *kLegacyTokenKey = "auth_token";
    // The secret store's entry of the bearer token.
    static constexpr const char *kTokenEntry = "bearer_token";
    static constexpr const char *kUnreachablePrefix = "Could not reach server. Check API URL / network.\n";

    explicit AuthController(std::string baseOrigin = build_settings::kBaseOrigin, QObject *parent = nullptr);
    ~AuthController() override;

    ApiClient &api() { return api_; }
    bool bootstrapped() const { return bootstrapped_; }
    bool busy() const { return busy_; }
    const std::optional<std::string> &error() const { return error_; }
    const std::optional<std::string> &token() const { return token_; }
    const std::optional<AuthUser> &user() const { return user_; }
    const std::vector<SellerStore> &stores() const { return stores_; }
    const std::string &registerUrl() const { return registerUrl_; }
    // A non-empty token and a user.
    bool isLoggedIn() const;

    // Restores the stored session and checks it with the server; never throws.
    QCoro::Task<void> bootstrap();
    // True when the server accepted the sign-in and the session was applied; never throws.
    QCoro::Task<bool> login(std::string identifier, std::string password);
    // Re-reads the user and stores; a 401 signs out locally. Transport errors reach the caller.
    QCoro::Task<void> refreshMe();
    // Ends the session; without `localOnly` the server is told first.
    QCoro::Task<void> logout(bool localOnly = false);
    // Re-reads the account's stores; never throws, and a failure keeps the list.
    QCoro::Task<void> refreshStores();
    // One store per id (a later one replaces an earlier in its place); persists, notifies.
    void replaceStores(const std::vector<SellerStore> &stores);
    // Replaces the store with the same id in place, or appends it; then replaceStores.
    void updateStore(const SellerStore &store);

    // The login body for an identifier and password as typed.
    static Json loginBody(const std::string &identifier, const std::string &password);

signals:
    void changed();

private:
    // Applies the data of a login or current-user reply. Everything is read first, so a
    // reply that fails part-way changes nothing. Does not notify.
    QCoro::Task<void> applySession(Json data, bool keepToken);
    QCoro::Task<void> restoreToken();
    void restoreUser();
    void restoreStores();
    void persistStores();
    void setToken(std::optional<std::string> token);
    void resetRegisterUrl();

    std::string baseOrigin_;
    ApiClient api_;
    bool bootstrapped_ = false;
    bool busy_ = false;
    std::optional<std::string> error_;
    std::optional<std::string> token_;
    std::optional<AuthUser> user_;
    std::vector<SellerStore> stores_;
    std::string registerUrl_;
};
