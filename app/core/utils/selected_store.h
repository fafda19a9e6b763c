#pragma once
#include <cstdint>
#include <optional>

// The store the user is working in, as the store session last set it. Code that has
// no store of its own to hand (the outbox tagging a queued change) reads it here.
namespace selected_store {
std::optional<int64_t> get();
void set(std::optional<int64_t> storeId);
} // namespace selected_store
