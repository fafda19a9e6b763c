#pragma once
// Product photos fetched once the products pull has stored its pages, so the pull never
// waits on a photo host: a few at a time, each within a photo's size and a short time.
// A photo that fails stays listed without its file and is fetched on a later sync. The
// photos folder is kept under a total size, files no product lists dropped first.
#include "data/local/product_image_service.h"
#include "data/local/sql_database.h"

#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <memory>

namespace product_photo_downloads {

inline constexpr int kAtOnce = 3;
inline constexpr qint64 kMaxPhotoBytes = qint64(20) * 1024 * 1024;
inline constexpr std::chrono::milliseconds kPhotoLimit{15000};
inline constexpr qint64 kMaxFolderBytes = qint64(1024) * 1024 * 1024;

// Starts fetching the store's missing photos in the background and returns at once; a
// call while a round runs for the store asks for one more round after it.
void schedule(int64_t storeId);
// No round running or asked for.
bool idle();

// Held by a pull while it stores the store's product pages: the rounds their pages ask
// for wait, and one round follows the pull's end instead of one per page.
class PullHold {
public:
    explicit PullHold(int64_t storeId);
    ~PullHold();
    PullHold(const PullHold &) = delete;
    PullHold &operator=(const PullHold &) = delete;

    int64_t storeId() const { return storeId_; }
    // Holds only while the database it was taken on is the open one: a pull that never
    // ended (its database closed under it) holds nothing back.
    bool holding() const;

private:
    int64_t storeId_;
    std::weak_ptr<sqldb::Database> db_;
};

// One round, awaited: every listed photo of the store without its file, then the folder
// limit. Never throws.
QCoro::Task<void> fetchMissing(int64_t storeId);
// Drops photo files, oldest first, until the folder holds at most `limit` bytes: first
// files no product lists, then fetched photos (fetched again when there is room); a
// photo waiting for its upload is never dropped.
QCoro::Task<void> keepFolderUnder(qint64 limit);

// Tests: the fetch of the rounds (none: the capped download) and the folder limit.
void setFetch(ProductImageService::Fetch fetch);
void setFolderLimit(qint64 limit);

} // namespace product_photo_downloads
