/*
 * Supplies the shared catalog table with what is particular to brands: columns, cell texts,
 * thumbnails, and the edit and delete flows. The table asks cellText() for plain text and
 * cellContent() for what it draws, and the Image column goes through a ThumbCache that the page
 * shares with its running downloads. A thumbnail not yet at hand is drawn as a placeholder while
 * fetchThumb() gets it, then the table repaints and finds it in the cache. edit() runs dialog,
 * image copy, save and reload strictly in that order.
 */
#include "features/store/catalog/store_brands_page.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/store_brand_dialog.h"
#include "features/sync/app_controllers.h"

#include <QFileInfo>
#include <QTableView>
#include <map>

using namespace table_maker;
namespace img = catalog_item_image;

namespace store_brands_detail {

namespace {

QString text(const Json &row, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(""));
}

// A missing or unreadable count is taken as 0, and deleteRow() then sets no refusal.
int64_t productCount(const Json &row) { return json_util::asIntLoose(json_util::get(row, "product_count")).value_or(0); }

// Null and the empty string count as no value; a number 0 or a false would count as one.
bool hasValue(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
    return !v.is_null() && !(v.is_string() && v.get<std::string>().empty());
}

Json textOrNull(const QString &s) { return s.isEmpty() ? Json(nullptr) : Json(s.toStdString()); }

} // namespace

// The column keys set here are the strings that cellText() and cellContent() compare against, so a
// renamed or added key has to change in those two as well. Product_Count is also named in
// numericSearchColumn, which marks it as the one column searched as a number.
TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("Manage Product Brands");
    c.counterWords = QStringLiteral(" brand(s) on this device");
    c.showLoadErrors = false;
    c.columns = {
        {QStringLiteral("Image"), QStringLiteral("Image"), false, 72},
        {QStringLiteral("Brand_Name"), QStringLiteral("Brand Name"), true, 180},
        {QStringLiteral("Brand_Name_Local"), QStringLiteral("Local Name"), true, 180},
        {QStringLiteral("Description"), QStringLiteral("Description"), true, 250},
        {QStringLiteral("Product_Count"), QStringLiteral("Product Count"), true, 130},
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 110;
    c.actionWidthInTable = 126;
    c.searchColumns = {
        {QStringLiteral("Brand_Name"), QStringLiteral("Brand Name"), QStringLiteral("text")},
        {QStringLiteral("Brand_Name_Local"), QStringLiteral("Local Name"), QStringLiteral("text")},
        {QStringLiteral("Description"), QStringLiteral("Description"), QStringLiteral("text")},
        {QStringLiteral("Product_Count"), QStringLiteral("Product Count"), QStringLiteral("number")},
    };
    c.defaultSearchColumn = QStringLiteral("Brand_Name");
    c.hintFollowsSearchColumn = true;
    c.numericSearchColumn = [](const QString &key) { return key == QLatin1String("Product_Count"); };
    c.match = {NumberReading::asWritten, NonNumberMatch::likeOnly};
    c.sortRule = SortRule::numbersElseText;
    c.defaultPageSize = 10;
    c.defaultSortColumn = QStringLiteral("Brand_Name");
    c.defaultSortDirection = QStringLiteral("A");
    c.scaling = Scaling::growOnly;
    c.pageView = PageViewStyle::compact;
    c.addLabel = QStringLiteral("+ Add New Brand");
    c.operators = symbolOperators();
    c.plainOperatorMenuIcons = true;
    return c;
}

// Image and unknown keys give an empty text. The count is written in plain digits, "0" when the
// row has none.
QString cellText(const Json &row, const QString &key) {
    if (key == QLatin1String("Brand_Name")) return text(row, "name");
    if (key == QLatin1String("Brand_Name_Local")) return text(row, "name_local");
    if (key == QLatin1String("Description")) return text(row, "description");
    if (key == QLatin1String("Product_Count")) return QString::number(productCount(row));
    return {};
}

// Texts go out trimmed, and a blank local name or description goes as null rather than "". For an
// edit of brand 7 with the description cleared, the payload has id 7 and description null, and no
// product_count.
Json upsertPayload(const std::optional<Json> &row, const BrandEdit &edit) {
    Json p = Json::object();
    if (row) p["id"] = json_util::get(*row, "id");
    p["name"] = edit.name.trimmed().toStdString();
    p["name_local"] = textOrNull(edit.nameLocal.trimmed());
    p["description"] = textOrNull(edit.description.trimmed());
    // Only a new brand starts with a count; an edit leaves the key out, so the payload makes no
    // statement about the products in use.
    if (!row) p["product_count"] = 0;
    if (edit.imagePath && !edit.imagePath->isEmpty()) p["local_image_path"] = edit.imagePath->toStdString();
    if (edit.dataUri) p["Brand_Image"] = edit.dataUri->toStdString();
    // The row's own image values are passed on unchanged when present, also when a newly picked
    // picture goes along in the keys above.
    if (row && hasValue(*row, "image")) p["image"] = json_util::get(*row, "image");
    if (row && hasValue(*row, "image_url")) p["image_url"] = json_util::get(*row, "image_url");
    return p;
}

KeptImage keepImage(const std::optional<Json> &row, const std::optional<QString> &picked, int64_t storeId) {
    return img::keepImage(row, picked, storeId, img::kBrandFolder, img::kBrandPrefix);
}

QString refusalText(int64_t productCount) {
    return QStringLiteral("Cannot delete \u2014 %1 product(s) use this brand.").arg(productCount);
}

QString confirmText(const QString &name) { return QStringLiteral("Delete brand \"%1\"?").arg(name); }

// The pictures of the Image column: local files read once, addresses fetched once.
class ThumbCache {
public:
    static constexpr int kSize = 40;
    static constexpr int kRadius = 4;

    std::function<void(QString url)> fetch;

    // Tries the local file first, then the web address, then a placeholder. The boxed icon means
    // the row has no address to try; the grey one means the address is still being fetched or gave
    // no picture. A file that exists but does not decode falls through to the address.
    QPixmap thumb(const Json &row) {
        const QString path = text(row, "local_image_path");
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            auto it = files_.find(path);
            if (it == files_.end()) {
                // A picture that does not decode is stored as a null pixmap, so the next repaint
                // finds the entry and does not read the file again.
                const QPixmap picture(path);
                it = files_.emplace(path, picture.isNull() ? QPixmap()
                                                           : img::coverRounded(picture, {kSize, kSize}, kRadius))
                         .first;
            }
            if (!it->second.isNull()) return it->second;
        }
        const QString url = text(row, "image_url");
        if (!url.isEmpty()) {
            auto it = urls_.find(url);
            if (it == urls_.end()) {
                // The empty entry marks the address as asked for before the fetch starts, so
                // repaints during the download do not start a second one. It also has to come
                // first because a fetch that ended at once would write its result into this same
                // entry.
                urls_.emplace(url, std::nullopt);
                if (img::isWebAddress(url) && fetch) fetch(url);
                else urls_[url] = QPixmap();
                // Looked up again because `it` still stands at the end from before the insert.
                it = urls_.find(url);
            }
            if (it->second && !it->second->isNull()) return *it->second;
            return icon(28, false);
        }
        return icon(22, true);
    }
    // Bytes that are empty or no picture are stored as a null pixmap, which ends the pending state
    // and keeps the grey icon without another fetch.
    void fetched(const QString &url, const QByteArray &bytes) {
        QPixmap picture;
        picture.loadFromData(bytes);
        urls_[url] = picture.isNull() ? QPixmap() : img::coverRounded(picture, {kSize, kSize}, kRadius);
    }
    // An address has three states in urls_: absent when never asked for, an empty optional while
    // being fetched, and a pixmap, perhaps a null one, once answered.
    bool pending(const QString &url) const {
        auto it = urls_.find(url);
        return it != urls_.end() && !it->second;
    }

private:
    QPixmap icon(int glyph, bool boxed) {
        // The glyph size alone picks the slot, which fits the two calls in thumb(), 22 boxed and
        // 28 unboxed. Another size would share the grey slot and get whichever icon was made
        // first.
        QPixmap &p = glyph == 22 ? boxed_ : grey_;
        if (p.isNull()) p = img::placeholder({kSize, kSize}, glyph, boxed, kRadius);
        return p;
    }
    std::map<QString, QPixmap> files_;
    std::map<QString, std::optional<QPixmap>> urls_;
    QPixmap boxed_, grey_;
};

} // namespace store_brands_detail

using namespace store_brands_detail;

namespace {

// The parameters are taken by value because the coroutine goes on after its caller has returned.
// The cache is held weakly, so a page closed during the download lets it go and the answer is
// dropped.
QCoro::Task<void> fetchThumb(QPointer<AuthController> auth, std::weak_ptr<ThumbCache> cache,
                             QPointer<TableMakerFrame> frame, QString url) {
    QByteArray bytes;
    try {
        // A failed download leaves `bytes` empty, and fetched() then records the address as having
        // no picture.
        bytes = co_await catalog_page_flows::fetchImageBytes(auth, url);
    } catch (...) {
    }
    auto held = cache.lock();
    if (!held) co_return;
    held->fetched(url, bytes);
    // The repaint calls thumb() again, which now finds the answer in the cache.
    if (frame && frame->table()) frame->table()->viewport()->update();
}

} // namespace

StoreBrandsPage::StoreBrandsPage(int64_t storeId, QWidget *parent)
    : CatalogTablePage(storeId, kPageKey, parent), thumbs_(std::make_shared<ThumbCache>()) {
    TableMakerRowRules<Json> rules;
    rules.cellText = cellText;
    QPointer<StoreBrandsPage> self(this);
    rules.cellContent = [self](const Json &row, const QString &key) {
        return self ? self->cellContent(row, key) : CellContent{};
    };
    mount(config(), std::move(rules), kTable, &CatalogRepository::recountBrandProductCounts);
    QPointer<AuthController> auth = AppControllers::of(this).auth;
    // The function is stored inside the cache itself, so a shared pointer in its capture would
    // keep the cache alive for good.
    thumbs_->fetch = [auth, weak = std::weak_ptr<ThumbCache>(thumbs_), frame = QPointer<TableMakerFrame>(frame())](
                         QString url) { async::detached(fetchThumb(auth, weak, frame, std::move(url))); };
}

StoreBrandsPage::~StoreBrandsPage() = default;

// The dash for an empty local name or description is put in here only. cellText() still gives an
// empty text for them, so search and sort do not see the dash.
CellContent StoreBrandsPage::cellContent(const Json &row, const QString &key) const {
    CellContent c;
    if (key == QLatin1String("Image")) {
        c.image = thumbs_->thumb(row);
        c.imageSize = QSize(ThumbCache::kSize, ThumbCache::kSize);
        return c;
    }
    c.text = cellText(row, key);
    if (key == QLatin1String("Brand_Name")) c.weight = CellContent::Weight::semiBold;
    else if ((key == QLatin1String("Brand_Name_Local") || key == QLatin1String("Description")) && c.text.isEmpty())
        c.text = QStringLiteral("\u2014");
    return c;
}

// With no row the dialog adds a brand, with one it edits that brand. Page and dialog are both held
// by QPointer, since either may be destroyed while the dialog is open.
QCoro::Task<void> StoreBrandsPage::edit(std::optional<Json> row) {
    QPointer<StoreBrandsPage> self(this);
    const int64_t storeId = storeId_;
    QPointer<BrandDialog> dialog = new BrandDialog(storeId, row, catalog_page_flows::imageFetch(this), window());
    const std::optional<int> code = co_await showAppDialog(dialog.data());
    if (!dialog) co_return;
    const QString name = dialog->nameText().trimmed();
    BrandEdit e{name, dialog->nameLocalText(), dialog->descriptionText(), std::nullopt, std::nullopt};
    // Taken as a copy, since the dialog that holds the path is deleted next.
    const std::optional<QString> picked = dialog->pickedPath();
    dialog->deleteLater();
    if (!self || !code || *code != QDialog::Accepted || name.isEmpty()) co_return;

    // Only now, after the dialog said yes, is a picked file copied.
    const KeptImage kept = keepImage(row, picked, storeId);
    e.imagePath = kept.path;
    e.dataUri = kept.dataUri;
    // True when a local file was kept or the edited row already has a web address; saveItem() gets
    // it together with the text for a failed copy.
    const bool hadImage = kept.path || (row && hasValue(*row, "image_url"));
    const std::optional<Json> saved = co_await catalog_page_flows::saveItem(self.data(), "brand.upsert",
                                                                            upsertPayload(row, e), kept, hadImage,
                                                                            kCopyFailedNone);
    if (self && saved) co_await self->load();
}

// One product is enough to set a refusal; a count of 0 leaves it empty, and guardedDelete() gets
// the confirm text beside it.
QCoro::Task<void> StoreBrandsPage::deleteRow(Json row) {
    QPointer<StoreBrandsPage> self(this);
    const int64_t n = productCount(row);
    std::optional<QString> refusal;
    if (n >= 1) refusal = refusalText(n);
    const std::function<QCoro::Task<void>()> reload = [self] { return self->load(); };
    co_await catalog_page_flows::guardedDelete(self.data(), refusal, confirmText(text(row, "name")), "brand.delete",
                                               json_util::get(row, "id"), reload);
}
