/*
 * Holds one optional store id for the whole process, empty until set and cleared by std::nullopt.
 */
#include "core/utils/selected_store.h"

namespace selected_store {
namespace {
std::optional<int64_t> &current() {
    static std::optional<int64_t> id;
    return id;
}
} // namespace
std::optional<int64_t> get() { return current(); }
void set(std::optional<int64_t> storeId) { current() = storeId; }
} // namespace selected_store
