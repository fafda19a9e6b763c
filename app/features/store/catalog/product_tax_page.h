#pragma once
// The store's tax packs: one card per synced pack, applied to all or to chosen products,
// removed from all of them or from one, the products that carry a pack, a request for a
// custom pack, and a full sync that fetches the packs. The page reloads only after its own
// actions, never on a sync started elsewhere.
#include "core/utils/json.h"
#include "data/local/local_product.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QScrollArea;
class QToolButton;

namespace product_tax_detail {

inline const QString kDefaultPackName = QStringLiteral("Tax Pack");

// The pack's name, "Tax Pack" when it has none.
QString packName(const Json &pack);
// The country chip's text, "IN" when the row has none.
QString countryCode(const Json &pack);
int64_t productCount(const Json &pack);

// "18%", "12.50%": whole rates without decimals, others with two; a missing rate is 0.
QString rateText(const Json &rate);
// A value written as the JSON token it was: 9 "9", 9.0 "9.0", the text "9" "9".
QString storedText(const Json &value);
// The card's second line: the components ("CGST 9% (intra_state), ...") when the row's
// components text reads as a list, else the full name; empty when there is none.
QString componentsLine(const Json &pack);
// "Used on n product(s)"; a count of 0 or less reads 0.
QString usageText(int64_t count);

// "SKU: <sku or N/A> · ₹<price>" (`pricePrefix` goes between the dot and the rupee sign).
QString productSubtitle(const LocalProduct &product, const QString &pricePrefix = {});

// What the apply dialog keeps while it is open: the products loaded when it opened, the
// apply-to-all flag, the ticked ids in the order they were first ticked, and the search.
class ApplySelection {
public:
    explicit ApplySelection(std::vector<LocalProduct> products) : products_(std::move(products)) {}

    const std::vector<LocalProduct> &products() const { return products_; }
    bool applyAll() const { return applyAll_; }
    void setApplyAll(bool on) { applyAll_ = on; }
    const QString &search() const { return search_; }
    void setSearch(QString text) { search_ = std::move(text); }

    // Whether the product passes the search: name or SKU containing the trimmed text in
    // any letter case; every product while the trimmed text is empty.
    bool matches(const LocalProduct &product) const;
    // The products that pass, in the loaded order.
    std::vector<const LocalProduct *> filtered() const;

    bool isTicked(int64_t id) const;
    void setTicked(int64_t id, bool ticked);
    const std::vector<int64_t> &ticked() const { return ticked_; }
    // The ids an apply sends: none while the flag is on, else the ticked ones.
    std::vector<int64_t> productIdsToSend() const;

private:
    std::vector<LocalProduct> products_;
    bool applyAll_ = true;
    std::vector<int64_t> ticked_;
    QString search_;
};

// The trade cases the request form offers, in order: value and label.
const std::vector<std::pair<QString, QString>> &tradeCases();

struct CustomRequest {
    std::string countryCode;
    std::string name;
    std::string reason;
    std::string tradeCase;
    double rate = 0;
};
// The request the form's texts make; none when the name is blank. The country code goes
// trimmed and in upper case, a rate that does not read as a number as 0.
std::optional<CustomRequest> buildRequest(const QString &name, const QString &rateText, const QString &countryText,
                                          const QString &reason, const QString &tradeCase);

} // namespace product_tax_detail

class ProductTaxPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "taxes";
    static constexpr const char *kTable = "catalog_taxes";

    explicit ProductTaxPage(int64_t storeId, QWidget *parent = nullptr);

    int64_t storeId() const { return storeId_; }
    // Shown for another store: that store's packs are read.
    void setStoreId(int64_t storeId);

    bool loading() const { return loading_; }
    const std::vector<Json> &packs() const { return packs_; }
    // The text of a failed read, shown in place of the cards; none after a good one.
    const std::optional<QString> &loadError() const { return loadError_; }

private:
    QCoro::Task<void> loadPacks();
    QCoro::Task<void> showApplyDialog(Json pack);
    QCoro::Task<void> showRemoveDialog(Json pack);
    QCoro::Task<void> showAssignedProducts(Json pack);
    QCoro::Task<void> showCustomRequestDialog();
    QCoro::Task<void> syncFromServer();

    void rebuild();
    QWidget *buildCard(const Json &pack, QWidget *parent);

    int64_t storeId_;
    std::vector<Json> packs_;
    bool loading_ = true;
    std::optional<QString> loadError_;
    // Loads answered out of order: only the newest one's rows are kept.
    uint64_t loadSerial_ = 0;
    // The control that had the focus before a rebuild, by name and pack.
    QString focusName_;
    QVariant focusPack_;

    QToolButton *sync_ = nullptr;
    QScrollArea *scroll_ = nullptr;
};
