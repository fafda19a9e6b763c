/*
 * Holds the fixed table of shell sections and the controller that tracks the current store and
 * section. Lookups index the table by the enum's value, and the groups are built from it on first
 * use. A change of store updates the preference where needed, then sets the id, the shared
 * selection, the section and the history together in select, and emits changed last. Moving
 * between sections touches only the section and the history.
 */
#include "features/session/store_session_controller.h"

#include "core/utils/selected_store.h"
#include "platform/platform_services.h"

#include <algorithm>

namespace store_nav {
namespace {

struct SectionInfo {
    StoreNavSection section;
    const char *name;
    const char *label;
    const char *group;  // nullptr: none
};

constexpr const char *kProducts = "Products";
constexpr const char *kOrders = "Orders & Bargains";
constexpr const char *kCustomers = "Customers";
constexpr const char *kMarketing = "Marketing";
constexpr const char *kSettings = "Store Settings";

using S = StoreNavSection;
// A row's position must equal its enum value, since info indexes by it. A new section needs its
// enum entry, its row and a higher kSectionCount together. Rows of one group need not be adjacent:
// storeQr stands among the order rows without belonging to their group.
constexpr std::array<SectionInfo, kSectionCount> kSections = {{
    {S::home, "home", "Home", nullptr},
    {S::products, "products", "List All Products", kProducts},
    {S::productAdd, "productAdd", "Add a Product", kProducts},
    {S::productQuickAdd, "productQuickAdd", "Quick Add a Product", kProducts},
    {S::productLabel, "productLabel", "Products Label", kProducts},
    {S::categories, "categories", "Product Category", kProducts},
    {S::brands, "brands", "Product Brands", kProducts},
    {S::units, "units", "Product Unit", kProducts},
    {S::taxes, "taxes", "Product Tax", kProducts},
    {S::pos, "pos", "Create POS", kOrders},
    {S::orders, "orders", "Orders", kOrders},
    {S::storeQr, "storeQr", "Store QR", nullptr},
    {S::packages, "packages", "Packages", kOrders},
    {S::returns, "returns", "Returns", kOrders},
    {S::bargains, "bargains", "Bargains", kOrders},
    {S::customers, "customers", "Customers", kCustomers},
    {S::offers, "offers", "Manage Offers", kMarketing},
    {S::posts, "posts", "Manage Posts", kMarketing},
    {S::storeInfo, "storeInfo", "Store Information", kSettings},
    {S::shipping, "shipping", "Manage Shipping", kSettings},
    {S::checkouts, "checkouts", "Manage Checkouts", kSettings},
    {S::wallet, "wallet", "Store Wallet", nullptr},
    {S::hours, "hours", "Manage Hours", nullptr},
    {S::myStores, "myStores", "My Stores", nullptr},
}};

// Stops the build when two rows are swapped. A row left out at the end fails too: the
// value-initialised entry holds section 0, not its own index.
static_assert([] {
    for (size_t i = 0; i < kSections.size(); ++i)
        if (static_cast<size_t>(kSections[i].section) != i) return false;
    return true;
}(), "the table follows the declared order");

const SectionInfo &info(StoreNavSection s) { return kSections[static_cast<size_t>(s)]; }

} // namespace

const std::array<StoreNavSection, kSectionCount> &allSections() {
    static const std::array<StoreNavSection, kSectionCount> all = [] {
        std::array<StoreNavSection, kSectionCount> out{};
        for (size_t i = 0; i < kSections.size(); ++i) out[i] = kSections[i].section;
        return out;
    }();
    return all;
}

std::string name(StoreNavSection s) { return info(s).name; }
std::string toString(StoreNavSection s) { return std::string("StoreNavSection.") + info(s).name; }

std::optional<StoreNavSection> fromName(const std::string &n) {
    for (const auto &i : kSections)
        if (n == i.name) return i.section;
    return std::nullopt;
}

std::string label(StoreNavSection s) { return info(s).label; }

std::optional<std::string> groupLabel(StoreNavSection s) {
    // Searches the built groups, so a section whose row has a null group is found in none of them.
    for (const Group &g : groups())
        if (std::find(g.sections.begin(), g.sections.end(), s) != g.sections.end()) return g.label;
    return std::nullopt;
}

const std::vector<Group> &groups() {
    static const std::vector<Group> all = [] {
        std::vector<Group> out;
        for (const char *g : {kProducts, kOrders, kCustomers, kMarketing, kSettings}) {
            Group group{g, {}};
            // The null test comes first because a std::string must not be built from a null
            // pointer.
            for (const auto &i : kSections)
                if (i.group && std::string(i.group) == g) group.sections.push_back(i.section);
            out.push_back(std::move(group));
        }
        return out;
    }();
    return all;
}

} // namespace store_nav

StoreSessionController::StoreSessionController(QObject *parent) : QObject(parent) {}

std::optional<SellerStore> StoreSessionController::storeOf(const std::vector<SellerStore> &stores) const {
    if (!selectedStoreId_) return std::nullopt;
    for (const SellerStore &s : stores)
        if (s.id == *selectedStoreId_) return s;
    return std::nullopt;
}

// Dropping the history keeps goBack from leading to a section opened under the previous store.
// This neither writes the preference nor notifies; the callers do both themselves.
void StoreSessionController::select(std::optional<int64_t> storeId, StoreNavSection section) {
    selectedStoreId_ = storeId;
    // Code without a store of its own to hand reads the selection there.
    selected_store::set(storeId);
    section_ = section;
    history_.clear();
}

void StoreSessionController::bootstrap(const std::vector<SellerStore> &stores) {
    auto &prefs = platform::Registry::preferences();
    const std::optional<int64_t> remembered = prefs.getInt(kSelectedStoreKey);
    const bool known = remembered && std::any_of(stores.begin(), stores.end(),
                                                 [&](const SellerStore &s) { return s.id == *remembered; });
    // A remembered 7 with stores 3 and 7 picks 7. With store 3 alone it picks 3 and remembers
    // that; with 3 and 5 it picks nothing.
    std::optional<int64_t> pick;
    if (known) {
        pick = remembered;
    } else if (stores.size() == 1) {
        pick = stores.front().id;
        prefs.setInt(kSelectedStoreKey, *pick);
    }
    // An unknown remembered id stays stored: the store may come back with the next list.
    select(pick, StoreNavSection::home);
    bootstrapped_ = true;
    emit changed();
}

void StoreSessionController::selectStore(int64_t storeId) {
    platform::Registry::preferences().setInt(kSelectedStoreKey, storeId);
    select(storeId, StoreNavSection::home);
    emit changed();
}

void StoreSessionController::clearSelection() {
    platform::Registry::preferences().remove(kSelectedStoreKey);
    select(std::nullopt, StoreNavSection::myStores);
    emit changed();
}

void StoreSessionController::reset() {
    platform::Registry::preferences().remove(kSelectedStoreKey);
    select(std::nullopt, StoreNavSection::home);
    // The flag stays false until bootstrap runs again with a store list.
    bootstrapped_ = false;
    emit changed();
}

void StoreSessionController::openSection(StoreNavSection target) {
    // Opening the section already shown records nothing, so goBack leads to a different section
    // each time.
    if (target != section_) {
        // At 30 entries the oldest goes first, so the size stays within the limit after the push.
        if (static_cast<int>(history_.size()) >= kHistoryLimit) history_.erase(history_.begin());
        history_.push_back(section_);
    }
    section_ = target;
    emit changed();
}

void StoreSessionController::goBack() {
    if (history_.empty()) return;
    // The section being left is not recorded, so there is no way forward again.
    section_ = history_.back();
    history_.pop_back();
    emit changed();
}
