/*
 * Wraps SQLite's default VFS in a copy whose files fail the way files on a full disk do. The
 * constructor copies the real VFS, puts its own xOpen in the copy and makes it the default; xOpen
 * then sets a FullFile in front of each real file, and the method table forwards calls through it,
 * apart from writes and mappings. The VFS state lives in globals, so two FullDisk objects must not
 * be alive at once: the second would take the first for the real layer.
 */
#include "support/full_disk_vfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <stdexcept>

namespace testing_support {
namespace {

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs fullVfs;
sqlite3_io_methods fullMethods;

// Our file: the real file's state follows it in the same allocation.
struct FullFile {
    sqlite3_file base;
    sqlite3_file *real;
};

// Rounded up to a multiple of 16 so that the real file's struct starts aligned: a size of 16 stays
// 16, 24 becomes 32.
constexpr size_t kRealOffset = (sizeof(FullFile) + 15) & ~size_t(15);

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<FullFile *>(f)->real; }
const sqlite3_io_methods &m(sqlite3_file *f) { return *real(f)->pMethods; }

int xClose(sqlite3_file *f) { return m(f).xClose(real(f)); }
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 at) { return m(f).xRead(real(f), buf, n, at); }
// Even overwriting existing bytes is refused, and the real file is not touched.
int xWrite(sqlite3_file *, const void *, int, sqlite3_int64) { return SQLITE_FULL; }
int xTruncate(sqlite3_file *f, sqlite3_int64 size) { return m(f).xTruncate(real(f), size); }
int xSync(sqlite3_file *f, int flags) { return m(f).xSync(real(f), flags); }
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return m(f).xFileSize(real(f), size); }
int xLock(sqlite3_file *f, int level) { return m(f).xLock(real(f), level); }
int xUnlock(sqlite3_file *f, int level) { return m(f).xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return m(f).xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return m(f).xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return m(f).xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return m(f).xDeviceCharacteristics(real(f)); }
// Growing the index file needs space the disk does not have.
int xShmMap(sqlite3_file *, int, int, int, void volatile **pp) {
    *pp = nullptr;
    return SQLITE_IOERR_SHMSIZE;
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags) { return m(f).xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file *f) { m(f).xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file *f, int deleteFlag) { return m(f).xShmUnmap(real(f), deleteFlag); }
// No memory mapping: every read goes through xRead.
int xFetch(sqlite3_file *, sqlite3_int64, int, void **pp) {
    *pp = nullptr;
    // OK with a null pointer tells SQLite that nothing is mapped, which is not an error.
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    auto *own = reinterpret_cast<FullFile *>(file);
    own->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kRealOffset);
    // Cleared first, so that a real xOpen that fails early leaves null here and not stale memory.
    own->real->pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, own->real, flags, outFlags);
    // SQLite calls xClose after a failed open too if pMethods is set. Mirroring the real file's
    // state gets it closed when it needs closing, and keeps the forwarders from following a null
    // table.
    file->pMethods = own->real->pMethods ? &fullMethods : nullptr;
    return rc;
}

} // namespace

FullDisk::FullDisk() {
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs) throw std::runtime_error("no SQLite file layer");
    // The copy keeps the real functions for everything but opening, such as deleting files and
    // checking access.
    fullVfs = *realVfs;
    fullVfs.pNext = nullptr;
    fullVfs.zName = "zentora_full_disk";
    // SQLite allocates szOsFile bytes for each file, so this must cover our header and the real
    // state: an offset of 16 and a real size of 120 ask for 136.
    fullVfs.szOsFile = static_cast<int>(kRealOffset) + realVfs->szOsFile;
    fullVfs.xOpen = xOpen;
    // The values are positional and must follow the struct's order. Version 3 tells SQLite that
    // the shared-memory and fetch methods are present.
    fullMethods = sqlite3_io_methods{3,          xClose,          xRead,       xWrite,       xTruncate,
                                     xSync,      xFileSize,       xLock,       xUnlock,      xCheckReservedLock,
                                     xFileControl, xSectorSize,   xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap,      xFetch,      xUnfetch};
    sqlite3_vfs_register(&fullVfs, 1);
}

FullDisk::~FullDisk() {
    sqlite3_vfs_unregister(&fullVfs);
    // Registering a known VFS again is allowed, and makes it the default whatever else is
    // registered.
    sqlite3_vfs_register(realVfs, 1);
}

} // namespace testing_support
