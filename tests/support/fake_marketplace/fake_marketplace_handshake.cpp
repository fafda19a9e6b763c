// Buyer approvals of credit and gift-wallet sales: create a handshake for a registered
// buyer, its status, and the one-time-password SMS (cost quote, then send, paid from the
// store's SMS wallet). Tests settle a handshake and announce it on the realtime channel;
// the demo accepts each one a few seconds after it was made.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QTcpServer>
#include <QTimer>
#include <cmath>

namespace {

// Rounds to two decimals so that repeated charges do not pile up binary fractions: 0.3 less 0.1 is
// stored as 0.2, not 0.19999999999999998.
double cents(double v) { return std::round(v * 100) / 100; }

// Takes JSON numbers only. An amount sent as text, such as "50", is empty here and the request is
// refused.
std::optional<double> amount(const Json &v) {
    if (v.is_number() && !v.is_boolean()) return v.get<double>();
    return std::nullopt;
}

const char *statusLabel(int isConfirm) {
    switch (isConfirm) {
    case 1: return "Accepted";
    case 2: return "Rejected";
    case 3: return "Expired";
    default: return "Pending";
    }
}

// The SMS count matters only while the handshake is open; once it is accepted, rejected or
// expired, that outcome decides the text.
std::string statusMesg(const FakeMarketplace::Handshake &h) {
    switch (h.isConfirm) {
    case 1: return "Buyer accepted the handshake.";
    case 2: return "Buyer rejected the handshake.";
    case 3: return "Handshake expired.";
    default: return h.smsSent ? "OTP SMS sent. Waiting for buyer to confirm…" : "Waiting for buyer to confirm…";
    }
}

// Used by both the status route and the realtime event, so a client reads the same fields from
// either.
Json statusJson(const FakeMarketplace::Handshake &h) {
    Json out = Json::object();
    out["handshake_id"] = h.id;
    out["is_confirm"] = h.isConfirm;
    out["status_label"] = statusLabel(h.isConfirm);
    out["mesg"] = statusMesg(h);
    return out;
}

} // namespace

void FakeMarketplace::registerHandshakeRoutes() {
    handleStore("POST", "/pos/cc-handshake", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const auto buyerId = json_util::asInt(json_util::get(body, "buyer_user_id"));
        const auto cc = amount(json_util::get(body, "cc_amount"));
        const auto wallet = amount(json_util::get(body, "wallet_amount"));
        const auto clientUuid = json_util::asText(json_util::get(body, "client_uuid"));
        // Both amounts must be sent, even when one is 0: credit 0 with wallet 50 passes, 0 with 0
        // does not, and a negative one is refused whatever the sum.
        if (!cc || !wallet || !clientUuid || *cc < 0 || *wallet < 0 || *cc + *wallet <= 0)
            return fail(422, "The credit and wallet amounts are invalid.");
        const auto buyerIt = buyerId ? store.handshakeBuyers.find(*buyerId) : store.handshakeBuyers.end();
        // A buyer the store does not list is judged by the defaults of HandshakeBuyer, in the same
        // way as a listed one.
        const HandshakeBuyer buyer = buyerIt == store.handshakeBuyers.end() ? HandshakeBuyer{} : buyerIt->second;
        if (!buyerId || *buyerId < 1 || !buyer.registered)
            return fail(422, "Buyer not found.",
                        Json{{"buyer_user_id", Json::array({"The buyer must be a registered customer."})}});
        Handshake h;
        h.id = nextServerId();
        h.buyerUserId = *buyerId;
        h.clientUuid = *clientUuid;
        h.ccAmount = *cc;
        h.walletAmount = *wallet;
        store.handshakes[h.id] = h;
        if (demoHandshakes_) {
            // Plain ids are captured because the handler's store reference and local handshake
            // must not be relied on when the timer fires.
            const int64_t storeId = store.id, id = h.id;
            // The server object is the timer's context, so Qt drops the call if the server is
            // destroyed first. The handshake is settled before the event goes out, so a client
            // that asks for the status on hearing it already gets the accepted state.
            QTimer::singleShot(kDemoHandshakeAcceptMs, server_.get(), [this, storeId, id] {
                settleHandshake(storeId, id, 1);
                sendHandshakeEvent(storeId, id, 1);
            });
        }
        Json data = Json::object();
        data["handshake_id"] = h.id;
        // The key is left out, not sent as null, for a buyer without a validity time.
        if (buyer.validityMinutes) data["validity_minutes"] = *buyer.validityMinutes;
        data["otp_preferred"] = buyer.otpPreferred;
        data["has_push_device"] = buyer.hasPushDevice;
        return ok(data, buyer.hasPushDevice ? "Handshake push sent to the buyer." : "Handshake created.");
    });

    // Gives a pointer to the stored handshake, so a handler can change it in place, or null for an
    // unreadable or unknown id. It captures nothing, so the handlers can keep their own copies
    // after this method returns.
    auto find = [](Store &store, const Params &params) -> Handshake * {
        const auto id = json_util::asIntLoose(Json(params.at("id")));
        const auto it = id ? store.handshakes.find(*id) : store.handshakes.end();
        return it == store.handshakes.end() ? nullptr : &it->second;
    };

    handleStore("GET", "/pos/cc-handshake/{id}", [find](Store &store, const Request &, const Params &params) {
        const Handshake *h = find(store, params);
        if (!h) return fail(404, "Handshake not found.");
        return ok(statusJson(*h));
    });

    handleStore("GET", "/pos/cc-handshake/{id}/sms-quote", [find](Store &store, const Request &, const Params &params) {
        const Handshake *h = find(store, params);
        if (!h) return fail(404, "Handshake not found.");
        const auto it = store.handshakeBuyers.find(h->buyerUserId);
        const HandshakeBuyer buyer = it == store.handshakeBuyers.end() ? HandshakeBuyer{} : it->second;
        Json data = Json::object();
        data["quote"] = Json{{"amount", store.smsCost}, {"symbol", "₹"}, {"send_driver", store.smsDriver}};
        data["wallet_balance"] = cents(store.smsWalletBalance);
        // Only a forecast, as quoting charges nothing. It can be negative: a balance of 0.10 and a
        // cost of 0.25 give -0.15, with can_afford false. A balance equal to the cost is enough.
        data["wallet_balance_after"] = cents(store.smsWalletBalance - store.smsCost);
        data["can_afford"] = store.smsWalletBalance >= store.smsCost;
        data["confirm_message"] = "One OTP SMS will be charged to your SMS wallet.";
        data["buyer"] = Json{{"dialing_code", buyer.dialingCode}, {"phone_masked", buyer.phoneMasked}};
        return ok(data);
    });

    handleStore("POST", "/pos/cc-handshake/{id}/sms-send", [find](Store &store, const Request &req, const Params &params) {
        Handshake *h = find(store, params);
        if (!h) return fail(404, "Handshake not found.");
        // Needs the number 1; true or the text "1" do not confirm.
        if (json_util::get(req.json(), "confirm") != Json(1)) return fail(422, "Confirm the SMS cost first.");
        if (h->isConfirm != 0) return fail(422, "This handshake is closed.");
        if (store.smsWalletBalance < store.smsCost) return fail(422, "Insufficient wallet balance. Recharge first.");
        // Reached only after all the checks, so a refused send costs nothing. While the handshake
        // stays open, each further send is charged again.
        store.smsWalletBalance = cents(store.smsWalletBalance - store.smsCost);
        ++h->smsSent;
        return ok(Json::object(), "OTP SMS sent.");
    });
}

// Changes only the stored state and tells nobody; the event is a separate call. The handshake must
// exist, as at() throws for an unknown id.
void FakeMarketplace::settleHandshake(int64_t storeId, int64_t handshakeId, int isConfirm) {
    store(storeId).handshakes.at(handshakeId).isConfirm = isConfirm;
}

int FakeMarketplace::sendHandshakeEvent(int64_t storeId, int64_t handshakeId, int isConfirm) {
    // Works on a copy, so the announced state is not stored. A test can therefore send an event
    // that differs from what the status route answers.
    Handshake h = store(storeId).handshakes.at(handshakeId);
    h.isConfirm = isConfirm;
    return sendSellerEvent("PosCcGiftWalletHandshakeUpdated", Json{{"message", statusJson(h)}});
}

// Read when a handshake is created, so those made before this call are not accepted on their own.
void FakeMarketplace::seedDemoHandshakes() { demoHandshakes_ = true; }
