#pragma once
// The buyer's approval of a credit or gift-wallet sale, as the sale screen's controller
// starts it (PosSaleController::createAndWaitWalletHandshake): the registered-customer
// check and the reading of the server's create reply.
#include "data/api/api_response.h"
#include "features/store/pos/bill/pos_records.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace pos_sale_handshake {

// A customer the marketplace knows: an account found or created on the server, with an
// id of at least 1. Only such a buyer can approve a handshake.
bool isRegisteredCustomer(const std::optional<PosCustomerData> &customer);

// What the create reply gives the wait.
struct CreatedHandshake {
    int64_t handshakeId = 0;
    int validityMinutes = 10;
    bool hasPushDevice = true;

    bool operator==(const CreatedHandshake &) const = default;
};

inline constexpr const char *kCreateFailedText = "Failed to create handshake.";
inline constexpr const char *kInvalidReplyText = "Invalid handshake response from server.";
inline constexpr const char *kNotConfirmedText = "Handshake was not confirmed. Order was not placed.";

// The handshake of a create reply, or the text of the red message that ends the approval:
// a refusal's first error, else its message, else kCreateFailedText; kInvalidReplyText for
// a `handshake_id` that is not a number above 0 or a `validity_minutes` that is not a number.
std::variant<CreatedHandshake, QString> readCreateReply(const ApiResponse &reply);

} // namespace pos_sale_handshake
