#pragma once
// The app-wide selection of the store the user works in and of the section the store
// shell shows, with a bounded back history. The selection survives a restart in the
// preference `selected_store_id`.
#include "features/session/seller_store.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The sections of the store shell, in their declared order; the name is also the key of
// the section's page.
enum class StoreNavSection {
    home,
    products,
    productAdd,
    productQuickAdd,
    productLabel,
    categories,
    brands,
    units,
    taxes,
    pos,
    orders,
    storeQr,
    packages,
    returns,
    bargains,
    customers,
    offers,
    posts,
    storeInfo,
    shipping,
    checkouts,
    wallet,
    hours,
    myStores,
};

namespace store_nav {

inline constexpr int kSectionCount = 24;
const std::array<StoreNavSection, kSectionCount> &allSections();

// "home", "productAdd", ...
std::string name(StoreNavSection s);
// "StoreNavSection." followed by the name.
std::string toString(StoreNavSection s);
std::optional<StoreNavSection> fromName(const std::string &name);
// "Home", "List All Products", ...
std::string label(StoreNavSection s);
// "Products", "Orders & Bargains", "Customers", "Marketing" or "Store Settings"; none for
// the sections outside every group.
std::optional<std::string> groupLabel(StoreNavSection s);

struct Group {
    std::string label;
    std::vector<StoreNavSection> sections;
};
// The groups in their order, each with its sections in declared order.
const std::vector<Group> &groups();

} // namespace store_nav

class StoreSessionController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSelectedStoreKey = "selected_store_id";
    static constexpr int kHistoryLimit = 30;

    explicit StoreSessionController(QObject *parent = nullptr);

    const std::optional<int64_t> &selectedStoreId() const { return selectedStoreId_; }
    StoreNavSection section() const { return section_; }
    bool bootstrapped() const { return bootstrapped_; }
    // Sections to go back to, oldest first.
    const std::vector<StoreNavSection> &history() const { return history_; }
    bool canGoBack() const { return !history_.empty(); }
    std::string sectionLabel() const { return store_nav::label(section_); }
    std::optional<std::string> sectionGroupLabel() const { return store_nav::groupLabel(section_); }
    // The first store of the list with the selected id; none when nothing is selected or
    // the list lacks it.
    std::optional<SellerStore> storeOf(const std::vector<SellerStore> &stores) const;

    // Each of these writes the preference before it notifies, so a listener always sees
    // the stored value in place.

    // Restores the remembered store when the list has it, else picks the only store.
    void bootstrap(const std::vector<SellerStore> &stores);
    void selectStore(int64_t storeId);
    // Back to the store list.
    void clearSelection();
    // Forgets everything after a sign-out.
    void reset();

    // Shows a section and records the one it replaces; notifies even when nothing changed.
    void openSection(StoreNavSection target);
    // Returns to the last recorded section; nothing happens on an empty history.
    void goBack();

signals:
    void changed();

private:
    void select(std::optional<int64_t> storeId, StoreNavSection section);

    std::optional<int64_t> selectedStoreId_;
    StoreNavSection section_ = StoreNavSection::home;
    bool bootstrapped_ = false;
    std::vector<StoreNavSection> history_;
};
