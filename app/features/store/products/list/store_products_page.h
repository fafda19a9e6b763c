#pragma once
// The store's product list: every product of the local catalog, archived ones included,
// in the table maker list. From a row the user opens the editor, prints a label, deletes
// an unsold product or archives a sold one, and restores an archived one; every change
// goes through the mutation helper, which reports it.
#include "data/local/local_product.h"
#include "features/store/products/list/store_product_prompts.h"
#include "features/store/products/list/store_products_table.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class ListSyncWatch;
class TableMakerFrame;

class StoreProductsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "products";

    // The label print flow, as the page calls it (tests put their own in its place).
    using LabelPrinter = std::function<QCoro::Task<void>(QPointer<QWidget> context, LocalProduct product,
                                                         int64_t storeId, QString storeName)>;

    explicit StoreProductsPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreProductsPage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its products are read; columns, search, sort and page
    // size stay as they are.
    void setStoreId(int64_t storeId);

    TableMakerFrame *frame() const { return frame_; }
    table_maker::TableMaker<LocalProduct> &state() const { return *state_; }
    store_products_detail::ProductThumbs &thumbs() const { return *thumbs_; }

    void setPrompts(std::shared_ptr<StoreProductPrompts> prompts);
    void setLabelPrinter(LabelPrinter printer);

    // The row actions; each stops after a wait when the page has gone.
    QCoro::Task<void> load();
    QCoro::Task<void> openEdit(LocalProduct product);
    QCoro::Task<void> printLabel(LocalProduct product);
    QCoro::Task<void> deleteOrArchive(LocalProduct product);
    QCoro::Task<void> restoreProduct(LocalProduct product);

    // How many reads of the list the page has started.
    int readsStarted() const { return readsStarted_; }

    // The `name` of the account's store with the page's id; "" when it has none, when
    // no store matches, or when the lookup fails.
    QString storeName() const;

private:
    QWidget *actionCell(const LocalProduct &product, QWidget *parent);
    // Starts a row action; a failure is logged and told in the message bar.
    void run(QCoro::Task<void> action);

    int64_t storeId_;
    std::shared_ptr<table_maker::TableMaker<LocalProduct>> state_;
    std::shared_ptr<store_products_detail::ProductThumbs> thumbs_;
    std::shared_ptr<StoreProductPrompts> prompts_;
    LabelPrinter labelPrinter_;
    TableMakerFrame *frame_ = nullptr;
    ListSyncWatch *syncWatch_ = nullptr;
    int readsStarted_ = 0;
};
