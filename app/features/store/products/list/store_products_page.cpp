/*
 * Shows a store's products in a table with edit, label and delete, archive or restore buttons on
 * each row, and reads the list again after edits, applied changes and syncs. The constructor hands
 * the table its row rules, reader, thumbnail fetcher and sync watch, then starts the frame. A
 * click creates a coroutine that goes through run, which detaches it inside guarded so that an
 * exception is logged and shown. The page can be destroyed during any wait, so these coroutines
 * and the stored callbacks hold it by QPointer and check it before touching it again.
 */
#include "features/store/products/list/store_products_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/api/api_client.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/labels/product_label_print_helper.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "features/sync/app_controllers.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_controller.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace table_maker;
using namespace store_products_detail;
namespace img = catalog_item_image;

namespace {

// The row's buttons in one line at their natural sizes, the whole line shrunk alike
// when the cell is narrower than it.
class ProductActionCell : public QWidget {
public:
    static constexpr int kHeight = 28;
    static constexpr int kGap = 4;
    static constexpr int kMargin = 3;
    static constexpr int kFontPixels = 11;

    using QWidget::QWidget;

    // Only creates and records the button; its style and geometry come from place(). Add all
    // buttons before the cell is first laid out, because a later one would be positioned but left
    // unstyled while the scale stays the same.
    QPushButton *add(const QString &label, int width, const QColor &fill, const QColor &text, const QColor &border) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(QStringLiteral("Row") + label);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        buttons_.push_back({b, width, fill, text, border});
        return b;
    }
    // Both margins, the widths and the gaps between buttons at full size. For widths 46, 52 and 56
    // that is 6 + 154 + 8 = 168.
    int naturalWidth() const {
        int w = 2 * kMargin;
        for (size_t i = 0; i < buttons_.size(); ++i) w += buttons_[i].width + (i ? kGap : 0);
        return w;
    }
    double shownScale() const { return scale_; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // Covers a cell that is shown without its size changing after the buttons were added.
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        place();
    }

private:
    struct Button {
        QPushButton *button;
        int width;
        QColor fill, text, border;
    };

    void place() {
        const int natural = naturalWidth();
        // The line shrinks to fit but never grows past its natural size. A cell 126 wide with a
        // natural width of 168 gives 0.75, so the font becomes 8 pixels, the radius 5, and the 46
        // wide button 35.
        const double s = width() > 0 && natural > 0 ? std::min(1.0, double(width()) / natural) : 1.0;
        // Style sheets are costly to apply, so they are rebuilt only when the scale changes. The
        // geometry below is redone on every call, since the cell's height can change while the
        // scale does not.
        if (s != scale_) {
            scale_ = s;
            const int px = std::max(6, int(std::lround(kFontPixels * s)));
            const int radius = std::max(2, int(std::lround(6 * s)));
            const auto focus = AppTheme::light().colors().onSurface;
            for (const Button &b : buttons_)
                b.button->setStyleSheet(
                    QStringLiteral("QPushButton { padding: 0; min-height: 0; min-width: 0; border-radius: %1px; "
                                   "font-size: %2px; font-weight: 700; background: %3; color: %4; "
                                   "border: 1px solid %5; }"
                                   "QPushButton:hover { background: %6; }"
                                   "QPushButton:focus { border: 2px solid %7; }")
                        .arg(radius)
                        .arg(px)
                        .arg(AppTheme::hex(b.fill), AppTheme::hex(b.text), AppTheme::hex(b.border),
                             AppTheme::hex(b.fill.darker(108)), AppTheme::hex(focus)));
        }
        const int h = std::max(1, int(std::lround(kHeight * s)));
        double x = kMargin * s;
        for (const Button &b : buttons_) {
            const int w = std::max(1, int(std::lround(b.width * s)));
            b.button->setGeometry(int(std::lround(x)), (height() - h) / 2, w, h);
            // Advances by the rounded width, so the gap is measured from the edge actually drawn.
            x += w + kGap * s;
        }
    }

    std::vector<Button> buttons_;
    // No computed scale is negative, so the first place() is sure to style the buttons.
    double scale_ = -1;
};

// A free coroutine with its arguments held by value, so a running read does not depend on the page
// still existing.
QCoro::Task<std::vector<LocalProduct>> readProducts(int64_t storeId,
                                                    TableMakerFrame::FirstRecordsSink<LocalProduct> sink) {
    co_return co_await CatalogRepository::products(storeId, true, {}, std::move(sink));
}

// A row action that nobody awaits: whatever escapes it is logged and told.
QCoro::Task<void> guarded(QPointer<QWidget> page, QCoro::Task<void> action) {
    try {
        co_await std::move(action);
    } catch (...) {
        const std::string what = crash_log::describe(std::current_exception());
        crash_log::logUncaught(what);
        // The log entry is written even when the page is gone; only the message needs a live
        // widget.
        if (page) MutationHelper::showAppSnackBar(page, what, QColor::fromRgba(app_snack_bar::kError));
    }
}

} // namespace

StoreProductsPage::StoreProductsPage(int64_t storeId, QWidget *parent)
    : QWidget(parent), storeId_(storeId), thumbs_(std::make_shared<ProductThumbs>()),
      prompts_(std::make_shared<DialogProductPrompts>()),
      labelPrinter_([](QPointer<QWidget> context, LocalProduct product, int64_t store, QString name) {
          return ProductLabelPrintHelper::printForProduct(std::move(context), std::move(product), store,
                                                          std::move(name));
      }) {
    setObjectName(QString::fromLatin1(kPageKey));
    // The rules below are stored in state_, which is shared with the frame, so they reach the page
    // through a guarded pointer instead of a bare this.
    QPointer<StoreProductsPage> self(this);
    TableMakerRowRules<LocalProduct> rules;
    rules.cellText = cellText;
    rules.sortKey = sortKey;
    std::weak_ptr<ProductThumbs> weakThumbs = thumbs_;
    rules.cellContent = [weakThumbs](const LocalProduct &p, const QString &key) {
        auto thumbs = weakThumbs.lock();
        if (!thumbs) return CellContent{};
        return cellContent(p, key, *thumbs);
    };
    rules.rowTint = [](const LocalProduct &p) -> std::optional<QColor> {
        if (p.archived) return archivedRowTint();
        return std::nullopt;
    };
    rules.actionCell = [self](const LocalProduct &p, int, QWidget *parent) -> QWidget * {
        return self ? self->actionCell(p, parent) : nullptr;
    };
    rules.cellActivated = [self](const LocalProduct &p, const QString &key) {
        // Only the name cell opens the editor; activating another cell does nothing.
        if (self && key == QLatin1String("Product_Name")) self->run(self->openEdit(p));
    };
    state_ = std::make_shared<TableMaker<LocalProduct>>(config(), std::move(rules));
    state_->setStoreId(storeId_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    frame_ = new TableMakerFrame(state_, this);
    column->addWidget(frame_);
    // A large store shows its first rows while the rest is still read.
    frame_->setSlicedReader<LocalProduct>(
        [self](TableMakerFrame::FirstRecordsSink<LocalProduct> sink) -> QCoro::Task<std::vector<LocalProduct>> {
            // Counted as the read begins, which is what the sync watch below tests before it asks
            // for a reload.
            if (self) ++self->readsStarted_;
            // The store is looked up for each read, so a reload after setStoreId reads the new
            // store.
            return readProducts(self ? self->storeId_ : 0, std::move(sink));
        });
    frame_->setAddAction([self] {
        if (!self) return;
        if (auto session = AppControllers::of(self).session) session->openSection(StoreNavSection::productAdd);
    });
    frame_->setEmptyText(kEmptyNoSync);

    const AppControllers controllers = AppControllers::of(this);
    QPointer<AuthController> auth = controllers.auth;
    // This function is stored inside the thumbs object itself, so it captures that object weakly;
    // a shared pointer here would form a cycle and keep it alive for good.
    thumbs_->fetch = [auth, weakThumbs, frame = QPointer<TableMakerFrame>(frame_)](const QString &url) {
        auto repaint = [frame] {
            // Redraws the visible cells only; the product list is not read again for a picture.
            if (frame && frame->table()) frame->table()->viewport()->update();
        };
        async::detached(fetchThumb(auth, weakThumbs, url, std::move(repaint)));
    };
    // A sync that ended before the page's first read is in that read: the list is read once.
    syncWatch_ = new ListSyncWatch(
        frame_, controllers.sync,
        [self] {
            if (self && self->readsStarted_ > 0) self->frame_->reload();
        },
        [frame = QPointer<TableMakerFrame>(frame_)](const SyncState &s) {
            if (!frame) return;
            frame->setSyncMessage(ListSyncWatch::headerMessage(s));
            // Until some sync has finished, an empty table is explained by the missing sync,
            // afterwards by nothing matching.
            frame->setEmptyText(s.lastSyncAt ? kEmptyNoMatch : kEmptyNoSync);
        });
    // Comes last, once the reader, the add action, the texts and the sync watch are in place.
    frame_->start();
}

StoreProductsPage::~StoreProductsPage() = default;

void StoreProductsPage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    // Both copies of the id change before the reload, because the reader takes storeId_ when it
    // begins.
    storeId_ = storeId;
    state_->setStoreId(storeId);
    frame_->reload();
}

void StoreProductsPage::setPrompts(std::shared_ptr<StoreProductPrompts> prompts) {
    // A null argument is ignored, so prompts_ can be used without a check; setLabelPrinter keeps
    // the same rule for its function.
    if (prompts) prompts_ = std::move(prompts);
}

void StoreProductsPage::setLabelPrinter(LabelPrinter printer) {
    if (printer) labelPrinter_ = std::move(printer);
}

// QCoro tasks start at once, so the action has already run to its first suspension here. An
// exception thrown by then is kept in the task and surfaces at the co_await in guarded.
void StoreProductsPage::run(QCoro::Task<void> action) { async::detached(guarded(this, std::move(action))); }

// Lets a caller wait for the read to end, unlike the reload calls elsewhere in the page.
QCoro::Task<void> StoreProductsPage::load() {
    QPointer<TableMakerFrame> frame(frame_);
    if (frame) co_await frame->load();
}

// Gives an empty string when there is no auth controller, no store with this id, a store without a
// name, or an exception.
QString StoreProductsPage::storeName() const {
    try {
        const QPointer<AuthController> auth = AppControllers::of(this).auth;
        if (!auth) return {};
        for (const SellerStore &s : auth->stores())
            if (s.id == storeId_) return s.name ? QString::fromStdString(*s.name) : QString();
    } catch (...) {
        // No name is no reason to stop the label.
    }
    return {};
}

QWidget *StoreProductsPage::actionCell(const LocalProduct &product, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *cell = new ProductActionCell(parent);
    cell->setObjectName(QStringLiteral("productActions"));
    const QColor darkBlue = QColor::fromRgb(0x1A, 0x3A, 0x7A);
    QPushButton *edit = cell->add(QStringLiteral("Edit"), 46, c.primary, Qt::white, c.primary);
    QPushButton *label = cell->add(QStringLiteral("Label"), 52, c.surface, darkBlue, darkBlue);
    // Delete and Restore share one width, so active and archived rows have the same natural width
    // and shrink alike.
    QPushButton *last = product.archived ? cell->add(QStringLiteral("Restore"), 56, c.success, Qt::white, c.success)
                                         : cell->add(QStringLiteral("Delete"), 56, c.error, Qt::white, c.error);
    QPointer<StoreProductsPage> self(this);
    // The handlers keep their own copy of the product, because a reload may replace the row's
    // record. Using the cell as context drops the connections along with it.
    connect(edit, &QPushButton::clicked, cell, [self, product] {
        if (self) self->run(self->openEdit(product));
    });
    connect(label, &QPushButton::clicked, cell, [self, product] {
        if (self) self->run(self->printLabel(product));
    });
    const bool archived = product.archived;
    connect(last, &QPushButton::clicked, cell, [self, product, archived] {
        if (!self) return;
        self->run(archived ? self->restoreProduct(product) : self->deleteOrArchive(product));
    });
    return cell;
}

QCoro::Task<void> StoreProductsPage::openEdit(LocalProduct product) {
    QPointer<StoreProductsPage> self(this);
    co_await ProductEditDialog::edit(this, storeId_, std::move(product));
    // Whatever closed the box, the list shows what the table holds now.
    if (self) self->frame_->reload();
}

QCoro::Task<void> StoreProductsPage::printLabel(LocalProduct product) {
    QPointer<StoreProductsPage> self(this);
    const QString name = storeName();
    const int64_t storeId = storeId_;
    // The copy lives in this coroutine, so setLabelPrinter can replace the member while a print is
    // still running.
    LabelPrinter printer = labelPrinter_;
    if (!self) co_return;
    co_await printer(self.data(), std::move(product), storeId, name);
}

QCoro::Task<void> StoreProductsPage::deleteOrArchive(LocalProduct product) {
    QPointer<StoreProductsPage> self(this);
    const int64_t storeId = storeId_;
    // Asked at the moment of the click, so the choice does not rest on what the row held when it
    // was drawn. The one answer selects the question, the payload and the operation, which keeps
    // the change in line with what was confirmed.
    const bool sold = co_await CatalogRepository::productHasSales(storeId, product.id);
    if (!self) co_return;
    const QString name = QString::fromStdString(product.name);
    // Holding a share keeps the prompts alive through the question even if setPrompts swaps them
    // meanwhile.
    std::shared_ptr<StoreProductPrompts> prompts = prompts_;
    // Named, not temporaries: GCC 12 destroys a temporary argument of a co_await twice.
    ProductPrompt prompt = sold ? ProductPrompt::archive(name) : ProductPrompt::remove(name);
    const bool yes = co_await prompts->ask(self.data(), std::move(prompt));
    // A refusal, or a page closed during the question, ends here with nothing changed.
    if (!self || !yes) co_return;
    auto payload = std::make_shared<Json>(sold ? archivePayload(product.id, true) : deletePayload(product.id));
    std::string op = sold ? "product.archive" : "product.delete";
    const bool applied = co_await MutationHelper::apply(self.data(), std::move(op), payload);
    // When the change was not applied the list is left as it is, without another read.
    if (!self || !applied) co_return;
    co_await self->load();
}

QCoro::Task<void> StoreProductsPage::restoreProduct(LocalProduct product) {
    QPointer<StoreProductsPage> self(this);
    std::shared_ptr<StoreProductPrompts> prompts = prompts_;
    ProductPrompt prompt = ProductPrompt::restore(QString::fromStdString(product.name));
    const bool yes = co_await prompts->ask(self.data(), std::move(prompt));
    if (!self || !yes) co_return;
    // Restoring is the archive operation with its flag false; deleteOrArchive sends the same
    // operation with true. No sales check is needed, as the product goes back to the active list
    // either way.
    auto payload = std::make_shared<Json>(archivePayload(product.id, false));
    std::string op = "product.archive";
    const bool applied = co_await MutationHelper::apply(self.data(), std::move(op), payload);
    if (!self || !applied) co_return;
    co_await self->load();
}
