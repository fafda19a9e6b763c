#pragma once
// The version resource of a Windows program file (VS_FIXEDFILEINFO), read from its
// bytes, so it can be read on any system and from the very file that was checked. Free
// of Qt so that it builds with the Windows SDK alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::pe_version {

struct FileVersion {
    uint16_t major = 0, minor = 0, patch = 0, build = 0;  // "1.0.1.230"
};

// Reads `size` bytes at `offset` into `out`; false when the file holds fewer.
using ReadAt = std::function<bool(uint64_t offset, size_t size, char *out)>;

// The file version of the first version resource; none when the file is no PE image or
// carries none. Every offset is checked against the file: a damaged file gives none.
std::optional<FileVersion> read(const ReadAt &readAt, uint64_t fileSize);
// The same, of the bytes in memory.
std::optional<FileVersion> readBytes(const std::string &bytes);
// The same, of the file at `path` (UTF-8).
std::optional<FileVersion> readFile(const std::string &path);

} // namespace platform::pe_version
