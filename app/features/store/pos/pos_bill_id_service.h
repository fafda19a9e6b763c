#pragma once
#include <cstdint>
#include <string>

class PosBillIdService {
public:
    // The negative local id of a stored sale, from its bill number ("<store>-<n>").
    static int64_t localStorageId(const std::string &billId);
    // The stable hash used for bill ids of another form; it must never change, since
    // the ids it gives are stored.
    static uint64_t stableHash(const std::string &text);
};
