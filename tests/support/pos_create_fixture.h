#pragma once
// A "pos.create" payload as the sale screen sends it: sale key, lines, buyer, totals,
// delivery, channel and origin. Tests change single keys of the result.
#include "core/utils/json.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct PosLine {
    int64_t productId = 0;
    std::optional<double> qty = 1.0;  // none leaves the key out
    double price = 0.0;
    std::string name = {};
};

struct PosBuyer {
    int64_t id = 0;
    std::string name = {};
    std::string phone;
};

// Bill number `billId` ("<store>-<n>") as client_uuid and pos_bill_id; net_payable is the
// sum of the lines (a missing qty counts as 1); no buyer gives an empty customer object.
Json posCreatePayload(const std::string &billId, const std::vector<PosLine> &lines,
                      const std::optional<PosBuyer> &buyer = std::nullopt);

// `count` lines of products firstProductId, firstProductId + 1, ...
std::vector<PosLine> posLines(int count, int64_t firstProductId = 1, double qty = 1.0);

} // namespace testing_support
