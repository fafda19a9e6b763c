/*
 * Gives callers typed methods in place of hand-written paths and JSON keys; each one makes a
 * single request through the client it was built on. An outcome arrives in two ways: a server
 * reply or a time-out comes back as an ApiResponse, while a failed connection throws
 * TransportError out of the awaited task. The class keeps no replies, does not retry and imposes
 * no order between calls.
 */
#pragma once
// The per-store endpoints under /api/desktop/stores/<store id>, and the account's store
// list. Made on the spot around the signed-in client; the returned tasks need only the
// client to stay alive, not this wrapper.
#include "core/utils/json.h"
#include "data/api/api_client.h"

#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The wrapper may go before its tasks finish because no method is a coroutine: the task belongs to
// the client and holds no pointer to this object. Turning a method into a coroutine that uses api_
// after a suspension would break that.
class DesktopStoreApi {
public:
    explicit DesktopStoreApi(ApiClient &api);
    // The same client, not a copy: a token or timeout changed through it affects everyone who
    // shares it.
    ApiClient &client();

    // Sent as `take` with each syncPull; callers choose the page, not its size.
    static constexpr int kPullPageSize = 50;
    static constexpr int kStoresPageSize = 100;

    QCoro::Task<ApiResponse> syncPull(int64_t storeId, std::string entity, int page, std::string cursor);
    QCoro::Task<ApiResponse> syncPush(int64_t storeId, std::string op, Json payload);

    QCoro::Task<ApiResponse> dashboard(int64_t storeId);
    QCoro::Task<ApiResponse> orderStats(int64_t storeId);
    // Each key is sent only when given (order id above 0, texts not blank).
    QCoro::Task<ApiResponse> orderInvoiceDetail(int64_t storeId, std::optional<int64_t> orderId,
                                                std::optional<std::string> clientUuid,
                                                std::optional<std::string> posBillId);

    // The default applies only when the argument is left out; an empty string is sent as an empty
    // code.
    QCoro::Task<ApiResponse> posCustomerLookup(int64_t storeId, std::string phone, std::string dialingCode = "91");
    QCoro::Task<ApiResponse> posCustomerCreate(int64_t storeId, std::string firstName, std::string lastName,
                                               std::string gender, std::string birthDate, std::string phone,
                                               std::string dialingCode, std::string country,
                                               std::string countryCode);
    QCoro::Task<ApiResponse> posCustomerAddressById(int64_t storeId, int64_t addressId, std::string dialingCode,
                                                    std::string phone);

    QCoro::Task<ApiResponse> posHeldList(int64_t storeId);
    // A null body is sent as {} and any other value as it is; the same holds for the other methods
    // that take a Json body.
    QCoro::Task<ApiResponse> posHeldCreate(int64_t storeId, Json body);
    QCoro::Task<ApiResponse> posHeldDelete(int64_t storeId, int64_t heldServerId);

    QCoro::Task<ApiResponse> posEstimatesList(int64_t storeId);
    QCoro::Task<ApiResponse> posEstimateCreate(int64_t storeId, Json body);
    QCoro::Task<ApiResponse> posEstimateCancel(int64_t storeId, int64_t estimateServerId);

    QCoro::Task<ApiResponse> posFloorSnapshot(int64_t storeId);
    QCoro::Task<ApiResponse> posFloorCreateTable(int64_t storeId, Json body);
    QCoro::Task<ApiResponse> posFloorUpdateTable(int64_t storeId, int64_t tableId, Json body);
    QCoro::Task<ApiResponse> posFloorDeactivateTable(int64_t storeId, int64_t tableId);
    QCoro::Task<ApiResponse> posFloorSeedSeats(int64_t storeId, Json body);
    QCoro::Task<ApiResponse> posFloorDeactivateSeat(int64_t storeId, int64_t seatId);
    QCoro::Task<ApiResponse> posFloorMerge(int64_t storeId, int64_t fromSeatId, int64_t toSeatId);
    QCoro::Task<ApiResponse> posFloorTransfer(int64_t storeId, int64_t fromSeatId, int64_t toSeatId);
    // The line indexes stand between the two seats, unlike in merge and transfer.
    QCoro::Task<ApiResponse> posFloorSplit(int64_t storeId, int64_t fromSeatId, std::vector<int64_t> lineIndexes,
                                           int64_t toSeatId);
    QCoro::Task<ApiResponse> posFloorUpdateSettings(int64_t storeId, Json body);

    QCoro::Task<ApiResponse> posCcHandshakeCreate(int64_t storeId, int64_t buyerUserId, std::string clientUuid,
                                                  double ccAmount, double walletAmount);
    QCoro::Task<ApiResponse> posCcHandshakeStatus(int64_t storeId, int64_t handshakeId);
    QCoro::Task<ApiResponse> posCcHandshakeSmsQuote(int64_t storeId, int64_t handshakeId);
    // Does not fetch the quote first, and each call posts again: nothing here guards against a
    // second send.
    QCoro::Task<ApiResponse> posCcHandshakeSmsSend(int64_t storeId, int64_t handshakeId);

    QCoro::Task<ApiResponse> posShiftOpen(int64_t storeId, double openingCash);
    QCoro::Task<ApiResponse> posShiftCurrent(int64_t storeId);
    // `notes` go out trimmed, and only when not blank.
    QCoro::Task<ApiResponse> posShiftClose(int64_t storeId, int64_t shiftId, double closingCashReported,
                                           std::string notes);

    // A blank search leaves the key out; the page number is not checked.
    QCoro::Task<ApiResponse> myStores(std::string search, int page = 1);

    // "/api/desktop/stores/<id><tail>"
    static std::string storePath(int64_t storeId, const std::string &tail);

private:
    // Not owned. It must outlive this wrapper and every task still running.
    ApiClient &api_;
};
