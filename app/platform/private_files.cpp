/*
 * Makes a folder that belongs to this user alone, creates, flushes, renames, inspects and removes
 * files by name, and holds an installer unchanged between its check and its start. Each function
 * exists twice, once on Win32 handles and once on POSIX descriptors, and the build takes one set.
 * A link as the last part of a path is refused or handled as the link itself. createExclusive(),
 * replace() and hold() do not check the folder they work in, so ensurePrivateDir() has to succeed
 * on it first. Failures come back as text, false, -1 or a null pointer.
 */
#include "platform/private_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::private_files {
namespace {

std::string notPrivate(const std::string &dir) { return "The update folder is not private: " + dir; }

#if defined(_WIN32)

// The length -1 makes the count include the closing zero: "abc" gives n = 4, and pop_back() takes
// the result back to 3 characters. An empty or unconvertible text gives an empty string, which
// ensurePrivateDir() refuses.
std::wstring wide(const std::string &utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.pop_back();
    return out;
}

std::string lastError(const char *what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

// Whether the object behind the handle belongs to the user this process runs as.
bool ownedByUs(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The owner points into the descriptor, so the descriptor is freed only after EqualSid() and
    // the owner is not freed by itself. Any call that fails leaves the answer at "not ours".
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // This first call has no buffer and is meant to fail: it only reports the size to
        // allocate.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ours = EqualSid(owner, reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid) != 0;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return ours;
}

// Opens the name itself (a link is not followed) for reading its attributes and owner.
HANDLE openName(const std::wstring &path, DWORD flags) {
    return CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

#endif

} // namespace

#if defined(_WIN32)

// The per-user folders under the local application data are the user's alone by their
// access list; what is checked here is that the folder is ours and no link.
std::string ensurePrivateDir(const std::string &dir) {
    const std::wstring path = wide(dir);
    if (path.empty()) return notPrivate(dir);
    // Makes each prefix in turn, parents first. For "C:\a\b" the cuts fall at i = 2 ("C:",
    // skipped), i = 4 ("C:\a") and i = 6, the end, which gives the whole path.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
        const std::wstring part = path.substr(0, i);
        if (part.size() == 2 && part[1] == L':') continue;  // the drive
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return lastError(("Could not make the update folder " + dir).c_str());
    }
    // A folder can be opened only with the backup flag. ERROR_ALREADY_EXISTS was accepted above
    // whatever has the name, so this handle decides whether it is a real folder of ours.
    HANDLE h = openName(path, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return notPrivate(dir);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && ownedByUs(h);
    CloseHandle(h);
    return ok ? std::string() : notPrivate(dir);
}

Entry inspect(const std::string &file) {
    Entry e;
    const std::wstring path = wide(file);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return e;
    e.exists = true;
    // Without the backup flag a folder does not open, so it is reported as existing but not as our
    // file, like any name that cannot be opened.
    HANDLE h = openName(path, 0);
    if (h == INVALID_HANDLE_VALUE) return e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && ownedByUs(h)) {
        e.ownPrivateFile = true;
        // The high half is widened before the shift, or its bits would be lost: high 1 and low 5
        // give 4294967301.
        e.size = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    CloseHandle(h);
    return e;
}

bool removeName(const std::string &file) {
    const std::wstring path = wide(file);
    if (DeleteFileW(path.c_str())) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    // A link to a folder is removed as a folder; the folder it points to stays.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The link test matters: without it an empty real folder of this name would be removed too.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           RemoveDirectoryW(path.c_str());
}

int createExclusive(const std::string &file, std::string *error) {
    // CREATE_NEW fails for any existing name, a link included; a new file takes the
    // folder's access list.
    HANDLE h = CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = lastError(("Could not create " + file).c_str());
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both. On
    // failure nothing has taken the handle over, so it is closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        if (error) *error = "Could not create " + file;
    }
    return fd;
}

bool syncDescriptor(int fd) { return _commit(fd) == 0; }

bool replace(const std::string &from, const std::string &to, std::string *error) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error) *error = lastError(("Could not rename " + from).c_str());
    return false;
}

std::unique_ptr<HeldFile> HeldFile::hold(const std::string &source, const std::string &, std::string *error) {
    // Sharing only reading: while the handle is open no one can open the file for
    // writing, rename it or delete it; starting it still works.
    HANDLE h = CreateFileW(wide(source).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = lastError("The installer could not be opened");
        return nullptr;
    }
    // The checks come after the opening and use the same handle, so what they approve is the very
    // file that stays held.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || !ownedByUs(h)) {
        CloseHandle(h);
        if (error) *error = "The installer file is not ours alone";
        return nullptr;
    }
    std::unique_ptr<HeldFile> held(new HeldFile(source));
    held->handle_ = h;
    return held;
}

HeldFile::~HeldFile() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

#else

std::string ensurePrivateDir(const std::string &dir) {
    if (dir.empty()) return notPrivate(dir);
    // The parents are the user's own per-user folders; only the last one is ours to close.
    for (size_t i = 1; i < dir.size(); ++i) {
        // Makes the parents only: "/home/u/x" gives "/home" and "/home/u", and the last folder
        // follows with its stricter mode. Starting at 1 skips the root.
        if (dir[i] != '/') continue;
        if (::mkdir(dir.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST)
            return "Could not make the update folder " + dir + ": " + std::strerror(errno);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "Could not make the update folder " + dir + ": " + std::strerror(errno);
    // EEXIST says nothing about what has the name. O_NOFOLLOW turns a link away here and
    // O_DIRECTORY a file, and the later checks use this descriptor, not the name.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return notPrivate(dir);
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // The mask 07777 takes in the set-id and sticky bits, so 02700 is reset just as 0755 is.
    // fchmod() is reached only when the folder is ours.
    const bool closed = ours && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return closed ? std::string() : notPrivate(dir);
}

Entry inspect(const std::string &path) {
    Entry e;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return e;
    e.exists = true;
    // Others may read the file but not write it: mode 0644 passes, 0664 does not.
    e.ownPrivateFile = S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (e.ownPrivateFile) e.size = static_cast<int64_t>(st.st_size);
    return e;
}

bool removeName(const std::string &path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

int createExclusive(const std::string &path, std::string *error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && error) *error = "Could not create " + path + ": " + std::strerror(errno);
    return fd;
}

bool syncDescriptor(int fd) { return ::fsync(fd) == 0; }

bool replace(const std::string &from, const std::string &to, std::string *error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = "Could not rename " + from + ": " + std::strerror(errno);
    return false;
}

std::unique_ptr<HeldFile> HeldFile::hold(const std::string &source, const std::string &copyPath, std::string *error) {
    const auto failWith = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return failWith("The installer could not be opened: " + std::string(std::strerror(errno)));
    struct stat st {};
    // Checked on the open descriptor, so the bytes copied below come from the file that passed,
    // even if its name is given to another file meanwhile.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(in);
        return failWith("The installer file is not ours alone");
    }
    // createExclusive() refuses a name that is taken, so a copy left by an earlier start has to go
    // first. If it cannot be removed, the creation fails and reports it.
    removeName(copyPath);
    std::string why;
    const int out = createExclusive(copyPath, &why);
    if (out < 0) {
        ::close(in);
        return failWith(why);
    }
    std::vector<char> buffer(1 << 20);
    bool copied = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) copied = false;
        if (n <= 0) break;
        // write() may take less than it is given: of 1000 bytes it may take 600, and the next
        // round writes 400 from offset 600. A result of 0 counts as failure, so the loop cannot
        // spin.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                copied = false;
                break;
            }
            done += w;
        }
        if (!copied) break;
    }
    // Read and run by us alone, written by no one.
    copied = copied && ::fsync(out) == 0 && ::fchmod(out, 0500) == 0;
    // close() stands first so that it runs even after a failed copy, and its own failure also
    // spoils the copy. The copy must not stay open for writing, since Linux refuses to start such
    // a file (ETXTBSY).
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied) {
        removeName(copyPath);
        return failWith("The installer could not be copied for its start");
    }
    return std::unique_ptr<HeldFile>(new HeldFile(copyPath));
}

// Nothing is open here, as handle_ is used on Windows only. The copy stays on disk, and removing
// it is left to the caller.
HeldFile::~HeldFile() = default;

#endif

} // namespace platform::private_files
