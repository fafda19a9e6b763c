/*
 * Both answers are read afresh on each call, so a sign-out or a change of store shows at once.
 */
#include "features/store/pos/shift/cashier_shift_ports.h"

#include "core/utils/selected_store.h"
#include "data/api/api_client.h"

bool ClientSignIn::isLoggedIn() const { return client_.token && !client_.token->empty(); }

std::optional<int64_t> PublishedStoreSelection::selectedStoreId() const { return selected_store::get(); }
