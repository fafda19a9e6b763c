/*
 * Finds the four-part file version inside a Windows executable by walking its headers directly, so
 * it also works where the system has no call for this. The path goes from the DOS header to the PE
 * header, the resource directory entry, the section table, the resource tree and at last the
 * version block. read() gets its bytes through a callback wrapped in a bounds-checking reader;
 * readBytes() and readFile() supply that callback for memory and for a file. A missing or
 * out-of-range piece ends the walk with no version.
 */
#include "platform/pe_version.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform::pe_version {
namespace {

// Index into the optional header's data directories, which are 8 bytes each: entry 2 starts 16
// bytes in.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kVersionType = 16;  // RT_VERSION
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// Resource trees are three levels deep (type, name, language); a deeper walk is a loop.
constexpr int kLevels = 3;
// A version resource is a few kilobytes; more is no version resource.
constexpr uint32_t kMaxVersionBytes = 64 * 1024;

// Checks ranges and assembles little-endian numbers byte by byte, whatever the host's byte order.
// It holds the callback by reference, so the callback must outlive it.
class Reader {
public:
    Reader(const ReadAt &readAt, uint64_t size) : readAt_(readAt), size_(size) {}

    bool bytes(uint64_t offset, size_t n, char *out) const {
        // Subtracts instead of adding, as offset + n could wrap around. With size 100, offset 90
        // and n 20, 20 > 10 refuses the read.
        if (offset > size_ || n > size_ - offset) return false;
        return readAt_(offset, n, out);
    }
    std::optional<uint16_t> u16(uint64_t offset) const {
        unsigned char b[2];
        if (!bytes(offset, 2, reinterpret_cast<char *>(b))) return std::nullopt;
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    std::optional<uint32_t> u32(uint64_t offset) const {
        unsigned char b[4];
        if (!bytes(offset, 4, reinterpret_cast<char *>(b))) return std::nullopt;
        // Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would
        // not fit a signed int.
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    }

private:
    const ReadAt &readAt_;
    uint64_t size_;
};

struct Section {
    uint32_t virtualAddress, rawSize, rawOffset;
};

// Maps an address in the loaded image to a place in the file. For a section at 0x3000 with its raw
// data at 0x1400, address 0x3010 becomes 0x1410. The sum is 64-bit, so it cannot wrap.
std::optional<uint64_t> fileOffset(const std::vector<Section> &sections, uint32_t rva) {
    for (const Section &s : sections) {
        // Only what the file itself holds: past the raw data a section is zeros in memory.
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize)
            return uint64_t(s.rawOffset) + (rva - s.virtualAddress);
    }
    return std::nullopt;
}

// The data entry's file offset under the resource root: the first entry whose id is
// `wanted` at the top level, then the first entry of each level below.
std::optional<uint64_t> findLeaf(const Reader &r, uint64_t root, uint32_t wanted) {
    uint64_t directory = root;
    for (int level = 0; level < kLevels; ++level) {
        // A directory has a 16-byte header with its two entry counts at 12 and 14; the 8-byte
        // entries follow, named ones first, then those with ids.
        const auto named = r.u16(directory + 12);
        const auto ids = r.u16(directory + 14);
        if (!named || !ids) return std::nullopt;
        const uint32_t count = uint32_t(*named) + *ids;
        std::optional<uint32_t> target;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = directory + 16 + uint64_t(i) * 8;
            const auto name = r.u32(entry);
            const auto offset = r.u32(entry + 4);
            if (!name || !offset) return std::nullopt;
            // A set high bit means the entry is named by a string. Such entries are passed over at
            // the top level only; further down the first entry is taken either way.
            const bool isId = (*name & 0x80000000u) == 0;
            if (level == 0 && !(isId && *name == wanted)) continue;
            target = *offset;
            break;
        }
        if (!target) return std::nullopt;
        // Here the high bit marks a subdirectory. The other 31 bits are an offset from the
        // resource root, not from the current directory.
        const bool subdirectory = (*target & 0x80000000u) != 0;
        const uint64_t next = root + (*target & 0x7FFFFFFFu);
        if (level < kLevels - 1) {
            // The first two levels must lead to directories and the last to a data entry; a tree
            // of another shape is refused.
            if (!subdirectory) return std::nullopt;
            directory = next;
        } else {
            if (subdirectory) return std::nullopt;
            return next;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<FileVersion> read(const ReadAt &readAt, uint64_t fileSize) {
    const Reader r(readAt, fileSize);
    char magic[2];
    if (!r.bytes(0, 2, magic) || magic[0] != 'M' || magic[1] != 'Z') return std::nullopt;
    // The DOS header keeps the file offset of the PE signature at 0x3C.
    const auto peOffset = r.u32(0x3C);
    if (!peOffset) return std::nullopt;
    char signature[4];
    if (!r.bytes(*peOffset, 4, signature) || std::memcmp(signature, "PE\0\0", 4) != 0) return std::nullopt;
    // The 20-byte COFF header follows the 4-byte signature; the section count and the optional
    // header's size are read from it.
    const uint64_t coff = uint64_t(*peOffset) + 4;
    const auto sectionCount = r.u16(coff + 2);
    const auto optionalSize = r.u16(coff + 16);
    if (!sectionCount || !optionalSize) return std::nullopt;
    const uint64_t optional = coff + 20;
    const auto optionalMagic = r.u16(optional);
    if (!optionalMagic) return std::nullopt;
    uint64_t directories = 0, directoryCount = 0;
    // 0x10b is the 32-bit format and 0x20b the 64-bit one, whose wider fields push the directories
    // 16 bytes further, from 96 to 112.
    if (*optionalMagic == 0x10b) {
        directoryCount = optional + 92;
        directories = optional + 96;
    } else if (*optionalMagic == 0x20b) {
        directoryCount = optional + 108;
        directories = optional + 112;
    } else {
        return std::nullopt;
    }
    const auto count = r.u32(directoryCount);
    if (!count || *count <= kResourceDirectory) return std::nullopt;
    const uint64_t resourceEntry = directories + kResourceDirectory * 8;
    // The entry must also lie within the declared header size, or section table bytes would be
    // read as a directory entry. In the 32-bit format that takes at least 96 + 16 + 8 = 120 bytes.
    if (resourceEntry + 8 > optional + *optionalSize) return std::nullopt;
    const auto resourceRva = r.u32(resourceEntry);
    if (!resourceRva || *resourceRva == 0) return std::nullopt;

    std::vector<Section> sections;
    // The section table begins where the declared optional header ends, so its position depends on
    // that size field. Each record is 40 bytes.
    const uint64_t table = optional + *optionalSize;
    for (uint16_t i = 0; i < *sectionCount; ++i) {
        const uint64_t at = table + uint64_t(i) * 40;
        const auto va = r.u32(at + 12), rawSize = r.u32(at + 16), rawOffset = r.u32(at + 20);
        if (!va || !rawSize || !rawOffset) return std::nullopt;
        sections.push_back({*va, *rawSize, *rawOffset});
    }
    const auto root = fileOffset(sections, *resourceRva);
    if (!root) return std::nullopt;
    const auto leaf = findLeaf(r, *root, kVersionType);
    if (!leaf) return std::nullopt;
    // Unlike the offsets inside the tree, the data entry holds an image address, so it goes
    // through the section table once more.
    const auto dataRva = r.u32(*leaf);
    const auto dataSize = r.u32(*leaf + 4);
    // The size comes from the file, so it is limited before the buffer below is allocated from it.
    if (!dataRva || !dataSize || *dataSize > kMaxVersionBytes) return std::nullopt;
    const auto data = fileOffset(sections, *dataRva);
    if (!data) return std::nullopt;

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16,
    // padding to 32 bits, then the fixed file information.
    std::vector<char> block(*dataSize);
    if (!r.bytes(*data, block.size(), block.data())) return std::nullopt;
    const auto at16 = [&block](size_t i) -> std::optional<uint16_t> {
        if (i + 2 > block.size()) return std::nullopt;
        return static_cast<uint16_t>(static_cast<unsigned char>(block[i]) | (static_cast<unsigned char>(block[i + 1]) << 8));
    };
    const auto at32 = [&at16](size_t i) -> std::optional<uint32_t> {
        const auto lo = at16(i), hi = at16(i + 2);
        if (!lo || !hi) return std::nullopt;
        return uint32_t(*lo) | (uint32_t(*hi) << 16);
    };
    const char16_t kKey[] = u"VS_VERSION_INFO";
    // Skips the three 16-bit fields in front of the key.
    size_t pos = 6;
    for (const char16_t c : kKey) {  // the terminating zero included
        const auto unit = at16(pos);
        if (!unit || *unit != c) return std::nullopt;
        pos += 2;
    }
    // Rounds up to a multiple of four: the key's 16 units end at 6 + 32 = 38, so the fixed
    // information starts at 40.
    pos = (pos + 3) & ~size_t(3);
    const auto valueLength = at16(2);
    // 52 bytes is the full size of the fixed information; a shorter value cannot hold it.
    if (!valueLength || *valueLength < 52) return std::nullopt;
    const auto fixedSignature = at32(pos);
    const auto fileMs = at32(pos + 8);
    const auto fileLs = at32(pos + 12);
    if (!fixedSignature || *fixedSignature != kFixedSignature || !fileMs || !fileLs) return std::nullopt;
    FileVersion v;
    // Each 32-bit half packs two parts, the higher one first: 0x00010002 and 0x00030004 give
    // 1.2.3.4.
    v.major = static_cast<uint16_t>(*fileMs >> 16);
    v.minor = static_cast<uint16_t>(*fileMs & 0xFFFF);
    v.patch = static_cast<uint16_t>(*fileLs >> 16);
    v.build = static_cast<uint16_t>(*fileLs & 0xFFFF);
    return v;
}

std::optional<FileVersion> readBytes(const std::string &bytes) {
    const ReadAt at = [&bytes](uint64_t offset, size_t n, char *out) {
        if (offset > bytes.size() || n > bytes.size() - offset) return false;
        std::memcpy(out, bytes.data() + offset, n);
        return true;
    };
    return read(at, bytes.size());
}

std::optional<FileVersion> readFile(const std::string &path) {
#if defined(_WIN32)
    // Passing -1 as the length makes the count include the terminating zero, so a result of 0 can
    // only mean failure. The wide name is needed because fopen() would not take the path as UTF-8
    // by default.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::wstring name(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, name.data(), wide);
    std::unique_ptr<FILE, int (*)(FILE *)> file(_wfopen(name.c_str(), L"rb"), &std::fclose);
#else
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
#endif
    if (!file) return std::nullopt;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
#if defined(_WIN32)
    const long long end = _ftelli64(file.get());
#else
    const long long end = ftello(file.get());
#endif
    if (end < 0) return std::nullopt;
    FILE *f = file.get();
    // Borrows the raw handle; `file` stays open until read() has returned.
    const ReadAt at = [f](uint64_t offset, size_t n, char *out) {
#if defined(_WIN32)
        if (_fseeki64(f, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
        // A short read counts as a failure, so a partly filled buffer is never parsed.
        return std::fread(out, 1, n, f) == n;
    };
    return read(at, static_cast<uint64_t>(end));
}

} // namespace platform::pe_version
