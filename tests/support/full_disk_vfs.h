#pragma once
// A disk with no space left, as SQLite meets it: while installed, the default file layer
// of SQLite refuses to grow the shared-memory index of a write-ahead log
// (SQLITE_IOERR_SHMSIZE) and every write (SQLITE_FULL). Files opened before stay as they are.
namespace testing_support {

class FullDisk {
public:
    FullDisk();   // installs the full disk as SQLite's default file layer
    ~FullDisk();  // the real one again
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
};

} // namespace testing_support
