/*
 * Fetches photo files that products list but lack on disk, then trims the photo folder to a byte
 * limit. A request through schedule starts a chain of rounds for its store, or marks a running
 * chain to go round again. Each round queries the products, lets several workers drain one shared
 * queue, and trims once they are done. A PullHold defers requests for its store until the last
 * such hold is destroyed. The shared state sits in function-local statics without a lock, so calls
 * belong on one thread.
 */
#include "data/local/product_photo_downloads.h"

#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "platform/platform_services.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace product_photo_downloads {
namespace {

using json_util::get;

// One store's state. While running is set, further requests only set again, so a store never has
// two chains at once.
struct Rounds {
    bool running = false;
    bool again = false;
    bool wanted = false;  // a round was asked for while a pull held them
};

std::map<int64_t, Rounds> &rounds() {
    static std::map<int64_t, Rounds> r;
    return r;
}

ProductImageService::Fetch &fetchSlot() {
    static ProductImageService::Fetch f;
    return f;
}

qint64 &folderLimit() {
    static qint64 limit = kMaxFolderBytes;
    return limit;
}

// Read once per round: a function given to setFetch takes effect with the next round, not the one
// under way.
ProductImageService::Fetch roundFetch() {
    if (fetchSlot()) return fetchSlot();
    return [](std::string url, QString target) -> QCoro::Task<int> {
        // Lives for the run: its network manager belongs to the UI thread.
        static ApiClient *client = [] {
            auto *c = new ApiClient();
            c->maxDownloadBytes = kMaxPhotoBytes;
            c->timeout = kPhotoLimit;
            return c;
        }();
        co_return co_await client->download(std::move(url), std::move(target));
    };
}

bool onDisk(const std::optional<std::string> &path) {
    return path && !path->empty() && QFileInfo(QString::fromStdString(*path)).isFile();
}

QString photosRoot() { return QDir(platform::Registry::folders().appDataDir()).filePath(QStringLiteral("product_images")); }

// Holds every listed name, not just the missing ones: cacheRemoteImages rebuilds the list from
// these names, and an uploaded photo left out would be dropped from it.
struct Missing {
    int64_t id = 0;
    std::optional<std::string> mainUrl;
    std::vector<std::string> names;
};

// The products with a listed photo that has an address but no file. A product with a
// photo waiting for its upload is left to the push.
std::deque<Missing> missingOf(const std::vector<Json> &rows) {
    std::deque<Missing> out;
    for (const Json &row : rows) {
        const auto id = json_util::asInt(get(row, "id"));
        if (!id || *id <= 0) continue;
        const auto list = ProductImageService::decodeImagesJson(json_util::asText(get(row, "images_json")));
        const std::optional<std::string> main = json_util::asText(get(row, "image_url"));
        bool missing = false, pending = false;
        Missing m{*id, main, {}};
        for (size_t i = 0; i < list.size(); ++i) {
            const ProductImageRef &p = list[i];
            pending = pending || p.pending;
            m.names.push_back(p.name);
            // The same choice of address as in cacheRemoteImages: the product's main address for
            // the first photo, otherwise the entry's own. If the two differed, a photo could count
            // as missing round after round with no download tried.
            const std::string source = i == 0 && main && !main->empty() ? *main : p.url.value_or("");
            if (!source.empty() && source.find("blank50x500") == std::string::npos && !onDisk(p.local)) missing = true;
        }
        if (missing && !pending) out.push_back(std::move(m));
    }
    return out;
}

// Uses the same filters as keepFolderUnder, so both arrive at the same total.
qint64 folderBytes() {
    qint64 total = 0;
    QDirIterator it(photosRoot(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

struct RoundState {
    std::deque<Missing> queue;
    int64_t storeId = 0;
    ProductImageService images;
    qint64 room = 0;  // bytes the folder may still take before a download starts
};

// The shared pointer is taken by value so that the state lives as long as any worker.
QCoro::Task<void> work(std::shared_ptr<RoundState> state) {
    while (!state->queue.empty() && state->room > 0) {
        Missing m = std::move(state->queue.front());
        // Removed before the first wait, so no other worker picks the same product.
        state->queue.pop_front();
        try {
            co_await state->images.cacheRemoteImages(m.mainUrl, m.id, std::move(m.names), state->storeId);
        } catch (...) {
            // listed without its file: a later sync tries again
        }
        // Charged per product at the full photo limit, whatever was written. With room for 2.5
        // photos, a lone worker takes three products: 2.5, 1.5, 0.5, then -0.5 stops it.
        state->room -= kMaxPhotoBytes;
    }
}

std::set<const PullHold *> &holds() {
    static std::set<const PullHold *> h;
    return h;
}

bool heldNow(int64_t storeId) {
    for (const PullHold *h : holds())
        if (h->storeId() == storeId && h->holding()) return true;
    return false;
}

QCoro::Task<void> runRounds(int64_t storeId) {
    do {
        // Cleared before the fetch: a request arriving during it sets the flag anew and brings
        // another round.
        rounds()[storeId].again = false;
        co_await fetchMissing(storeId);
    } while (rounds()[storeId].again);
    Rounds &r = rounds()[storeId];
    r.running = false;
    // A wanted entry must survive, since the last PullHold looks for it when it goes.
    if (!r.wanted) rounds().erase(storeId);
}

} // namespace

void schedule(int64_t storeId) {
    Rounds &r = rounds()[storeId];
    if (heldNow(storeId)) {
        r.wanted = true;
        return;
    }
    if (r.running) {
        r.again = true;
        return;
    }
    // Set before the start, because the coroutine runs at once up to its first wait. With the
    // database closed it even finishes there and erases the entry, so r must not be used
    // afterwards.
    r.running = true;
    async::detached(runRounds(storeId));
}

bool idle() {
    for (const auto &[storeId, r] : rounds())
        if (r.running || (r.wanted && heldNow(storeId))) return false;
    return true;
}

PullHold::PullHold(int64_t storeId) : storeId_(storeId) {
    if (AppDatabase::isOpen()) db_ = AppDatabase::shared();
    holds().insert(this);
}

PullHold::~PullHold() {
    holds().erase(this);
    // With two holds on one store, the first to go stops here and the second starts the deferred
    // round.
    if (heldNow(storeId_)) return;
    const auto it = rounds().find(storeId_);
    if (it == rounds().end() || !std::exchange(it->second.wanted, false)) return;
    if (it->second.running) {
        it->second.again = true;
    } else {
        schedule(storeId_);
    }
}

// A hold counts only for the database that was open when it was made; after a close or a reopen it
// no longer blocks anything.
bool PullHold::holding() const {
    const auto db = db_.lock();
    return db && AppDatabase::isOpen() && db.get() == &AppDatabase::instance();
}

QCoro::Task<void> fetchMissing(int64_t storeId) {
    try {
        if (!AppDatabase::isOpen()) co_return;
        // Only rows whose photo list holds an entry can miss a file.
        const std::vector<Json> rows = co_await AppDatabase::instance().query(
            "SELECT id, image_url, images_json FROM catalog_products WHERE store_id = ? AND "
            "images_json IS NOT NULL AND instr(images_json, '{') > 0",
            sqldb::args(storeId));
        auto state = std::make_shared<RoundState>();
        state->queue = missingOf(rows);
        state->storeId = storeId;
        state->images = ProductImageService(nullptr, roundFetch());
        if (!state->queue.empty()) {
            // Room for one more photo at most: past the limit the oldest files would go
            // again at once.
            state->room = folderLimit() - folderBytes();
            std::vector<QCoro::Task<void>> workers;
            for (int k = 0; k < kAtOnce; ++k) workers.push_back(work(state));
            // All workers finish before the trim below, so it does not run amid this round's
            // downloads.
            for (QCoro::Task<void> &w : workers) co_await std::move(w);
        }
        co_await keepFolderUnder(folderLimit());
    } catch (...) {
        crash_log::append("Product photos of store " + std::to_string(storeId) +
                          " not fetched: " + crash_log::describe(std::current_exception()));
    }
}

QCoro::Task<void> keepFolderUnder(qint64 limit) {
    if (!AppDatabase::isOpen()) co_return;
    struct File {
        QString path;
        qint64 size;
        QDateTime changed;
        bool listed;
    };
    std::vector<File> files;
    qint64 total = 0;
    QDirIterator it(photosRoot(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        total += info.size();
        files.push_back({info.absoluteFilePath(), info.size(), info.lastModified(), false});
    }
    // A folder under its limit needs no look at the products.
    if (total <= limit) co_return;
    // Rows of all stores, because the folder and its limit are shared between them.
    const std::vector<Json> rows = co_await AppDatabase::instance().query(
        "SELECT images_json, local_image_path FROM catalog_products", {});
    std::set<QString> listed, waiting;
    for (const Json &row : rows) {
        if (auto main = json_util::asText(get(row, "local_image_path")); main && !main->empty())
            listed.insert(QFileInfo(QString::fromStdString(*main)).absoluteFilePath());
        for (const ProductImageRef &p : ProductImageService::decodeImagesJson(json_util::asText(get(row, "images_json")))) {
            if (!p.local || p.local->empty()) continue;
            const QString path = QFileInfo(QString::fromStdString(*p.local)).absoluteFilePath();
            listed.insert(path);
            // Not uploaded yet, or with no address to fetch it back from: the only copy.
            if (p.pending || !p.url || p.url->empty()) waiting.insert(path);
        }
    }
    // Waiting files are never deleted but still count in total, so the folder can stay above the
    // limit.
    files.erase(std::remove_if(files.begin(), files.end(), [&waiting](const File &f) { return waiting.count(f.path) > 0; }),
                files.end());
    for (File &f : files) f.listed = listed.count(f.path) > 0;
    // Unlisted files go first, then the longest unchanged. With a limit of 100 and files of 30
    // (unlisted), 20 and 70, removing the 30 leaves 90 and ends the loop.
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) {
        if (a.listed != b.listed) return !a.listed;
        return a.changed < b.changed;
    });
    for (const File &f : files) {
        if (total <= limit) break;
        // A file that cannot be removed still counts, so the next one goes in its place.
        if (QFile::remove(f.path)) total -= f.size;
    }
}

// An empty function brings back the built-in client.
void setFetch(ProductImageService::Fetch fetch) { fetchSlot() = std::move(fetch); }

void setFolderLimit(qint64 limit) { folderLimit() = limit; }

} // namespace product_photo_downloads
