#include "data/local/product_image_service.h"

#include "core/utils/time_text.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "platform/platform_services.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <map>
#include <functional>
#include <set>
#include <stdexcept>

using json_util::asText;
using json_util::get;
using json_util::trim;

namespace {

using Context = ProductImageService::Context;


bool nonEmpty(const std::optional<std::string> &v) { return v && !v->empty(); }

bool fileExists(const std::optional<std::string> &path) {
    return nonEmpty(path) && QFileInfo(QString::fromStdString(*path)).isFile();
}

QString q(const std::string &s) { return QString::fromStdString(s); }

std::string lastSegment(const std::string &pathOrUrl) {
    const auto cut = pathOrUrl.find_last_of("/\\");
    return cut == std::string::npos ? pathOrUrl : pathOrUrl.substr(cut + 1);
}

// A file name of our own for a server name that cannot name a file: stable, so a
// later pull finds the same file.
QString ownFileName(const std::string &serverName) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(serverName), QCryptographicHash::Sha1).toHex().left(16);
    QString ext = QStringLiteral("jpg");
    const auto dot = serverName.find_last_of('.');
    if (dot != std::string::npos) {
        const QString tail = q(serverName.substr(dot + 1));
        bool plain = !tail.isEmpty() && tail.size() <= 5;
        for (QChar c : tail) plain = plain && c.isLetterOrNumber() && c.unicode() < 128;
        if (plain) ext = tail;
    }
    return QStringLiteral("remote_%1.%2").arg(QString::fromLatin1(digest), ext);
}

// A copy target that no earlier photo holds: two photos in the same millisecond must
// not share a file, nor a name with a listed photo whose file lies elsewhere (in the
// folder of a product's local id, until the push has moved it over).
QString freshTarget(const QString &dir, const QString &prefix, const QString &ext,
                    const std::set<std::string> &listedNames) {
    int64_t ms = platform::Registry::clock().nowMillis();
    QString target;
    QString name;
    do {
        name = prefix + QString::number(ms++) + ext;
        target = QDir(dir).filePath(name);
    } while (QFileInfo::exists(target) || listedNames.count(name.toStdString()));
    return target;
}

QString sourceExtension(const QString &source) {
    const QString suffix = QFileInfo(source).suffix();
    return suffix.isEmpty() ? QStringLiteral(".jpg") : "." + suffix;
}

// The photo list of the product's row, read inside a database job. A local id that the
// push has moved meanwhile reads the row it moved to.
std::vector<ProductImageRef> loadListIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId) {
    const Json row = ex.queryFirst(
        "SELECT images_json, image_url, local_image_path FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
        sqldb::args(storeId, productId));
    if (row.is_null()) return {};
    auto list = ProductImageService::decodeImagesJson(asText(get(row, "images_json")));
    if (!list.empty()) return list;
    const auto local = asText(get(row, "local_image_path"));
    const auto url = asText(get(row, "image_url"));
    if (!nonEmpty(local) && !nonEmpty(url)) return {};
    ProductImageRef one;
    if (local) {
        one.name = lastSegment(*local);
    } else {
        const QUrl parsed(q(*url));
        one.name = lastSegment(parsed.scheme().isEmpty() ? *url : parsed.path().toStdString());
    }
    one.local = local;
    one.url = url;
    return {one};
}

void persistListIn(sqldb::SqlExec &ex, const std::vector<ProductImageRef> &list, int64_t productId, int64_t storeId,
                   const std::string &now) {
    std::optional<std::string> localPath;
    std::optional<std::string> address;
    for (const auto &p : list) {
        if (!localPath && fileExists(p.local)) localPath = p.local;
        if (!address && nonEmpty(p.url)) address = p.url;
    }
    Json values = Json::object();
    values["images_json"] = product_image_detail::encodeList(list);
    values["local_image_path"] = json_util::orNull(localPath);
    if (address) values["image_url"] = *address;
    values["synced_at"] = now;
    ex.update("catalog_products", values, "store_id = ? AND id = ?", sqldb::args(storeId, productId));
}

int64_t currentIdIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId) {
    return CatalogRepository::followProductMoveIn(ex, storeId, productId);
}

QCoro::Task<int64_t> currentId(std::shared_ptr<sqldb::Database> db, int64_t productId, int64_t storeId) {
    if (productId >= 0) co_return productId;
    auto job = db->run([productId, storeId](sqldb::SqlExec &ex) { return currentIdIn(ex, productId, storeId); });
    co_return co_await job;
}

QCoro::Task<std::vector<ProductImageRef>> loadList(std::shared_ptr<sqldb::Database> db, int64_t productId,
                                                   int64_t storeId) {
    auto job = db->run([productId, storeId](sqldb::SqlExec &ex) {
        return loadListIn(ex, currentIdIn(ex, productId, storeId), storeId);
    });
    co_return co_await job;
}

// What a change of a list undoes of its own when its transaction fails (file renames).
using Undo = std::vector<std::function<void()>>;

// Every change of a list is read, changed and written in one transaction: a change made
// meanwhile (an add beside a running upload) is never written over.
template <typename Change>
auto changeList(std::shared_ptr<sqldb::Database> db, int64_t productId, int64_t storeId, Change change) {
    CatalogRepository::markProductsChanged(storeId);
    return db->run([productId, storeId, change = std::move(change), now = time_text::nowLocalIso()](
                       sqldb::SqlExec &ex) mutable {
        Undo undo;
        ex.executeScript("BEGIN IMMEDIATE");
        try {
            const int64_t id = currentIdIn(ex, productId, storeId);
            auto list = loadListIn(ex, id, storeId);
            auto result = change(list, undo);
            persistListIn(ex, list, id, storeId, now);
            ex.executeScript("COMMIT");
            return result;
        } catch (...) {
            try {
                ex.executeScript("ROLLBACK");
            } catch (...) {
            }
            for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
            throw;
        }
    });
}

// What the server said of one photo it took.
struct Posted {
    std::string name;       // the entry's name when it was sent
    std::string localPath;  // its file then
    std::string serverName;
    std::optional<std::string> url;
};

// Gives the entries that were sent the server's name, address and file name; entries
// removed or replaced meanwhile stay gone, and entries added meanwhile stay as they are.
int applyPosted(std::vector<ProductImageRef> &list, const std::vector<Posted> &posted, Undo &undo) {
    int applied = 0;
    for (ProductImageRef &entry : list) {
        auto it = std::find_if(posted.begin(), posted.end(), [&](const Posted &p) { return p.name == entry.name; });
        if (it == posted.end() || !entry.pending) continue;
        std::string localPath = entry.local.value_or(it->localPath);
        // A server name that is not one plain path component keeps the local file name.
        if (it->serverName != entry.name && product_image_detail::isSafeFileName(it->serverName) &&
            fileExists(entry.local)) {
            const QString from = q(*entry.local);
            const QString to = QFileInfo(from).dir().filePath(q(it->serverName));
            if (QFile::rename(from, to)) {
                undo.push_back([from, to] { QFile::rename(to, from); });
                localPath = to.toStdString();
            }
        }
        entry = ProductImageRef{it->serverName, localPath, it->url, false};
        ++applied;
    }
    return applied;
}

QCoro::Task<int> uploadOne(Context ctx, DesktopStoreApi api, int64_t productId, int64_t storeId) {
    if (productId < 1) co_return 0;
    const auto list = co_await loadList(ctx.db, productId, storeId);
    std::vector<Posted> posted;
    for (size_t i = 0; i < list.size(); ++i) {
        const ProductImageRef &p = list[i];
        if (!p.pending || !fileExists(p.local)) continue;
        QFile file(q(*p.local));
        // Unreadable now: it stays pending for the next upload.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        file.close();

        Json payload = Json::object();
        payload["product_id"] = productId;
        payload["File"] = ProductImageService::toDataUri(*p.local, bytes);
        payload["image_number"] = static_cast<int64_t>(i + 1);
        Json body = Json::object();
        body["op"] = "product.image.add";
        body["payload"] = std::move(payload);
        const std::string path = "/api/desktop/stores/" + std::to_string(storeId) + "/sync/push";

        std::optional<ApiResponse> reply;
        try {
            std::optional<Json> sent = std::move(body);
            reply = co_await api.client().post(path, std::move(sent), true);
        } catch (...) {
            reply.reset();
        }
        if (!reply || !reply->ok || !reply->data) continue;
        const Json &data = *reply->data;
        posted.push_back(Posted{p.name, *p.local, asText(get(data, "image")).value_or(p.name),
                                asText(get(data, "image_url"))});
    }
    if (posted.empty()) co_return 0;
    // The list as it is now, not as it was read: the seller may have changed it meanwhile.
    auto job = changeList(ctx.db, productId, storeId, [posted](std::vector<ProductImageRef> &current, Undo &undo) {
        return applyPosted(current, posted, undo);
    });
    co_await job;
    co_return static_cast<int>(posted.size());
}

} // namespace

Json ProductImageRef::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["local"] = json_util::orNull(local);
    j["url"] = json_util::orNull(url);
    j["pending"] = pending ? 1 : 0;
    return j;
}

ProductImageRef ProductImageRef::fromJson(const Json &j) {
    ProductImageRef r;
    r.name = asText(get(j, "name")).value_or("");
    r.local = asText(get(j, "local"));
    r.url = asText(get(j, "url"));
    r.pending = json_util::isYes(get(j, "pending"));
    return r;
}

namespace product_image_detail {

bool isSafeFileName(const std::string &name) {
    if (name.empty() || name == "." || name == "..") return false;
    // ':' covers drive letters ("C:") and alternate data streams; the others are no part
    // of a Windows file name, nor are control characters.
    if (name.find_first_of("/\\:<>\"|?*") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    // Windows drops a trailing dot or blank, so the file would not be the one named.
    if (name.back() == '.' || name.back() == ' ') return false;
    // A device name, with any extension, opens the device instead of a file.
    std::string stem = json_util::toLower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char *const kDevices[] = {"con", "prn", "aux", "nul"};
    for (const char *d : kDevices)
        if (stem == d) return false;
    const bool port = stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0;
    if (port && stem.size() == 4 && std::isdigit((unsigned char)stem[3])) return false;
    // The superscript digits one to three (UTF-8) name ports too.
    static const char *const kSuperscripts[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    for (const char *digit : kSuperscripts)
        if (port && stem.size() == 5 && stem.compare(3, 2, digit) == 0) return false;
    return true;
}

std::string encodeList(const std::vector<ProductImageRef> &list) {
    Json arr = Json::array();
    for (const auto &p : list) arr.push_back(p.toJson());
    return arr.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace product_image_detail

ProductImageService::ProductImageService(std::shared_ptr<sqldb::Database> db, Fetch fetch)
    : db_(std::move(db)), fetch_(std::move(fetch)) {}

ProductImageService::Context ProductImageService::context() const {
    Context ctx;
    if (db_) {
        ctx.db = db_;
    } else {
        AppDatabase::instance(); // the StateError when the database is not open
        ctx.db = AppDatabase::shared();
    }
    ctx.fetch = fetch_;
    if (!ctx.fetch) {
        ctx.fetch = [](std::string url, QString target) -> QCoro::Task<int> {
            // Lives for the run: its network manager belongs to the UI thread.
            static ApiClient *plain = new ApiClient();
            co_return co_await plain->download(std::move(url), std::move(target));
        };
    }
    return ctx;
}

std::vector<ProductImageRef> ProductImageService::decodeImagesJson(const std::optional<std::string> &text) {
    std::vector<ProductImageRef> out;
    if (!text || trim(*text).empty()) return out;
    const Json parsed = json_util::parseLenient(*text);
    if (!parsed.is_array()) return out;
    for (const auto &e : parsed) {
        if (!e.is_object()) continue;
        auto r = ProductImageRef::fromJson(e);
        if (!r.name.empty()) out.push_back(std::move(r));
    }
    return out;
}

QString ProductImageService::productFolder(int64_t storeId, int64_t productId) {
    return QDir(platform::Registry::folders().appDataDir())
        .filePath(QStringLiteral("product_images/%1/%2").arg(storeId).arg(productId));
}

QString ProductImageService::productDir(int64_t storeId, int64_t productId) {
    const QString dir = productFolder(storeId, productId);
    if (!QDir().mkpath(dir)) throw std::runtime_error("Could not create the folder " + dir.toStdString());
    return dir;
}

std::string ProductImageService::toDataUri(const std::string &path, const QByteArray &bytes) {
    const QString ext = QFileInfo(q(path)).suffix().toLower();
    const char *type = ext == "png" ? "image/png" : ext == "gif" ? "image/gif" : ext == "webp" ? "image/webp" : "image/jpeg";
    return std::string("data:") + type + ";base64," + bytes.toBase64().toStdString();
}

// Each coroutine copies what it needs of `this` before its first wait: callers may
// construct the service as a temporary.

QCoro::Task<std::vector<ProductImageRef>> ProductImageService::loadForProduct(int64_t productId, int64_t storeId) {
    auto ctx = context();
    co_return co_await loadList(ctx.db, productId, storeId);
}

QCoro::Task<ProductImageRef> ProductImageService::addLocalFile(int64_t productId, std::string sourcePath,
                                                               int64_t storeId) {
    auto ctx = context();
    const int64_t id = co_await currentId(ctx.db, productId, storeId);
    const std::vector<ProductImageRef> listed = co_await loadList(ctx.db, id, storeId);
    std::set<std::string> listedNames;
    for (const auto &p : listed) listedNames.insert(p.name);
    const QString dir = productDir(storeId, id);
    const QString source = q(sourcePath);
    const QString target = freshTarget(dir, QStringLiteral("local_"), sourceExtension(source), listedNames);
    if (!QFile::copy(source, target))
        throw std::runtime_error("Could not copy the photo " + sourcePath + " to " + target.toStdString());
    ProductImageRef added{QFileInfo(target).fileName().toStdString(), target.toStdString(), std::nullopt, true};
    auto job = changeList(ctx.db, productId, storeId, [added](std::vector<ProductImageRef> &list, Undo &) {
        list.push_back(added);
        return true;
    });
    try {
        co_await job;
    } catch (...) {
        QFile::remove(target);  // not listed: the copy would only take up room
        throw;
    }
    co_return added;
}

QCoro::Task<void> ProductImageService::removeLocal(std::string name, int64_t productId, int64_t storeId) {
    auto ctx = context();
    auto job = changeList(ctx.db, productId, storeId, [name](std::vector<ProductImageRef> &list, Undo &) {
        std::vector<std::string> files;
        std::vector<ProductImageRef> kept;
        for (const auto &p : list) {
            if (p.name != name) {
                kept.push_back(p);
            } else if (fileExists(p.local)) {
                files.push_back(*p.local);
            }
        }
        list = std::move(kept);
        return files;
    });
    // The files go once the list without them is stored, so a failed save loses none.
    const std::vector<std::string> files = co_await job;
    for (const auto &f : files) QFile::remove(q(f));
}

QCoro::Task<void> ProductImageService::cacheRemoteImages(std::optional<std::string> mainImageUrl, int64_t productId,
                                                         std::vector<std::string> names, int64_t storeId) {
    if (productId <= 0) co_return;
    auto ctx = context();
    const QString dir = productDir(storeId, productId);
    const auto current = co_await loadList(ctx.db, productId, storeId);
    std::map<std::string, ProductImageRef> byName;
    for (const auto &p : current) byName.emplace(p.name, p);

    std::vector<ProductImageRef> next;
    std::set<std::string> named;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = trim(names[i]);
        if (name.empty()) continue;
        std::optional<ProductImageRef> old;
        if (auto it = byName.find(name); it != byName.end()) old = it->second;
        const auto oldUrl = old ? old->url : std::nullopt;

        std::optional<std::string> localPath;
        if (old && fileExists(old->local)) {
            localPath = old->local;
        } else {
            // Only a plain file name may name our file; anything else gets a name of our own.
            QString fileName = ownFileName(name);
            if (product_image_detail::isSafeFileName(name)) {
                fileName = q(name);
                if (!fileName.contains('.')) fileName += QStringLiteral(".jpg");
            }
            const QString target = QDir(dir).filePath(fileName);
            const bool useMain = i == 0 && nonEmpty(mainImageUrl);
            const std::string source = useMain ? *mainImageUrl : oldUrl.value_or("");
            if (!source.empty() && source.find("blank50x500") == std::string::npos) {
                try {
                    // Streamed to the file: a photo is never held whole.
                    auto fetched = ctx.fetch(source, target);
                    co_await std::move(fetched);
                } catch (...) {
                    // a failed download keeps what was there
                }
            }
            localPath = QFileInfo(target).isFile() ? std::optional<std::string>(target.toStdString())
                                                   : (old ? old->local : std::nullopt);
        }
        std::optional<std::string> address = oldUrl;
        if (i == 0 && mainImageUrl) address = mainImageUrl;
        next.push_back(ProductImageRef{name, localPath, address, false});
        named.insert(name);
    }
    // The photos still waiting for their upload as they are now, and any the list gained
    // during the downloads (one the seller added and a push sent meanwhile, under the
    // server's name): they stay; one removed meanwhile stays gone.
    std::set<std::string> before;
    for (const auto &p : current) before.insert(p.name);
    auto job = changeList(ctx.db, productId, storeId,
                          [next, named, before](std::vector<ProductImageRef> &list, Undo &) {
        std::vector<ProductImageRef> merged = next;
        for (const auto &p : list)
            if (!named.count(p.name) && (p.pending || !before.count(p.name))) merged.push_back(p);
        list = std::move(merged);
        return true;
    });
    co_await job;
}

QCoro::Task<int> ProductImageService::uploadPending(DesktopStoreApi api, int64_t productId, int64_t storeId) {
    if (productId == 0) co_return 0;
    auto ctx = context();
    // A local id the push has moved meanwhile uploads under the id it moved to.
    if (productId < 0) productId = co_await currentId(ctx.db, productId, storeId);
    co_return co_await uploadOne(ctx, api, productId, storeId);
}

QCoro::Task<int> ProductImageService::uploadAllPending(DesktopStoreApi api, int64_t storeId) {
    auto ctx = context();
    auto rows = co_await ctx.db->query(
        "SELECT id, images_json FROM catalog_products WHERE store_id = ? AND id > 0 AND images_json LIKE ?",
        sqldb::args(storeId, "%\"pending\":1%"));
    int total = 0;
    for (const auto &r : rows) {
        const int64_t id = json_util::asInt(get(r, "id")).value_or(0);
        total += co_await uploadOne(ctx, api, id, storeId);
    }
    co_return total;
}

QCoro::Task<void> ProductImageService::remapFolder(int64_t oldProductId, int64_t storeId, int64_t newProductId) {
    if (newProductId == oldProductId || newProductId <= 0) co_return;
    auto ctx = context();
    const QString oldDir = productFolder(storeId, oldProductId);
    const QString newDir = productFolder(storeId, newProductId);
    if (!QFileInfo(oldDir).isDir()) co_return;
    if (!QDir().mkpath(newDir)) throw std::runtime_error("Could not create the folder " + newDir.toStdString());

    std::vector<ProductImageRef> copied;
    for (const QString &file : QDir(oldDir).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString target = QDir(newDir).filePath(file);
        if (!QFile::copy(QDir(oldDir).filePath(file), target)) continue;
        copied.push_back(ProductImageRef{file.toStdString(), target.toStdString(), std::nullopt, true});
    }
    if (copied.empty()) co_return;
    auto job = changeList(ctx.db, newProductId, storeId, [copied](std::vector<ProductImageRef> &list, Undo &) {
        for (const auto &c : copied) {
            bool known = false;
            for (const auto &p : list) known = known || p.name == c.name || (p.local && p.local == c.local);
            if (!known) list.push_back(c);
        }
        return true;
    });
    co_await job;
}
