#pragma once
// Files that only this user may have written: a folder no one else can enter, files
// created there without following links, and a file held unchanged from its check to its
// start. POSIX calls on Linux, the Win32 file API on Windows; free of Qt so that it
// builds with the Windows SDK alone. Paths are UTF-8 on Windows, the file system's own
// bytes elsewhere.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::private_files {

// Makes `dir` (parents as needed) a real folder of this user that no one else can enter:
// created with mode 0700, or an existing one of ours closed to 0700. A link, a file, or
// another user's folder is refused. Empty when done, else why not.
std::string ensurePrivateDir(const std::string &dir);

struct Entry {
    bool exists = false;  // anything has the name, a dangling link included
    // A regular file (not a link) that this user owns and no one else can write.
    bool ownPrivateFile = false;
    int64_t size = 0;  // of that file
};
// What has the name, without following a link.
Entry inspect(const std::string &path);

// Removes the name itself (a link, never what it points to); true when it is gone.
bool removeName(const std::string &path);

// A new file that only this user can read and write, made only when nothing has the name
// (a link included). A C runtime descriptor open for writing, or -1 with `error` set.
int createExclusive(const std::string &path, std::string *error);
// Writes the descriptor's data through to the disk; false when that failed.
bool syncDescriptor(int fd);
// Puts `from` in the place of `to` in one step (both in one folder).
bool replace(const std::string &from, const std::string &to, std::string *error);

// An installer kept from its check to its start exactly as it was checked.
class HeldFile {
public:
    // On Windows: `source` opened so that no one can write, rename or delete it while it is
    // held; `path()` is the source. Elsewhere: `source` (opened without following a link;
    // it must be our own file that no one else can write) copied into `copyPath`, a new
    // read-only file in a folder of ours; `path()` is the copy. None, with `error` set,
    // when the file cannot be held.
    static std::unique_ptr<HeldFile> hold(const std::string &source, const std::string &copyPath, std::string *error);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // The file to check and to start.
    const std::string &path() const { return path_; }

private:
    explicit HeldFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
    void *handle_ = nullptr;  // Windows: the open file
};

} // namespace platform::private_files
