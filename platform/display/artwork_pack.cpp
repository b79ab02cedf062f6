/*
 * Builds a pack of decoded pictures and serves them from a memory mapping. writeArtworkPack
 * decodes everything first, works out the offsets, then writes to a temporary file that it
 * renames. open maps such a file, checks each entry against the file's bounds and sorts the
 * entries by name; find searches that order, and surface wraps the rows without copying or
 * checking again. The pack and the surfaces made from it share the mapping, which goes with the
 * last of them.
 */
#include "platform/display/artwork_pack.h"

#include "platform/base/log.h"
#include "platform/display/display_detail.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace platform::detail {

namespace {

// The layout: a header (magic, byte-order mark, picture count), one 32-byte entry a picture
// (name offset and length, width, height, the source's byte count, the rows' offset), the
// names, then each picture's rows, width * 4 bytes each, starting on a 64-byte boundary.
// Numbers are in the writer's byte order; the mark tells a reader of the other one.
constexpr char MAGIC[8] = {'V', 'L', 'M', 'P', 'I', 'X', '1', '\0'};
constexpr std::uint32_t BYTE_ORDER_MARK = 0x01020304;
constexpr std::size_t HEADER_BYTES = 16, ENTRY_BYTES = 32, ROW_ALIGN = 64;

std::uint32_t read32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t read64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void put32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put64(std::string& out, std::uint64_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Rounds up to a multiple of ROW_ALIGN and leaves a multiple as it is: 90 gives 128, and 128 gives
// 128.
std::size_t aligned(std::size_t n) {
    return (n + ROW_ALIGN - 1) / ROW_ALIGN * ROW_ALIGN;
}

const cairo_user_data_key_t KEEP_PACK{};

} // namespace

std::shared_ptr<const ArtworkPack> ArtworkPack::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    // The size test comes before mapping so that the fixed header can be read without passing the
    // end of the file.
    const bool whole =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(HEADER_BYTES);
    if (whole)
        // Private and writable: a write into a picture's pixels stays in this process.
        map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    const auto damaged = [&](const char* why) -> std::shared_ptr<const ArtworkPack> {
        if (map != MAP_FAILED) ::munmap(map, std::size_t(st.st_size));
        log("Artwork pack \"" + path + "\" " + why + "; its pictures are decoded from their files");
        return nullptr;
    };
    if (!whole) return damaged("is cut short");
    if (map == MAP_FAILED) return damaged("cannot be mapped");
    const auto size = std::size_t(st.st_size);
    const auto* d = static_cast<const unsigned char*>(map);
    if (std::memcmp(d, MAGIC, sizeof MAGIC) != 0) return damaged("is not an artwork pack");
    if (read32(d + 8) != BYTE_ORDER_MARK) return damaged("was written in the other byte order");
    const std::uint32_t count = read32(d + 12);
    // Dividing the space left avoids multiplying an unchecked count: a file of 80 bytes has room
    // for (80 - 16) / 32 = 2 entries.
    if (count > (size - HEADER_BYTES) / ENTRY_BYTES) return damaged("is cut short");
    std::shared_ptr<ArtworkPack> pack(new ArtworkPack);
    pack->_map = map;
    pack->_size = size;
    pack->_pictures.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = d + HEADER_BYTES + std::size_t(i) * ENTRY_BYTES;
        // Each offset is compared with size before it is subtracted from it below, as the unsigned
        // difference would otherwise wrap and let a bad entry through.
        const std::uint64_t nameAt = read32(e), nameLength = read32(e + 4);
        const std::uint32_t w = read32(e + 8), h = read32(e + 12);
        PackedPicture p;
        p.sourceBytes = read64(e + 16);
        p.offset = read64(e + 24);
        // Each picture within the file and the pixel budget, its rows where Cairo may read them.
        if (nameAt > size || nameLength > size - nameAt || w == 0 || h == 0 ||
            std::int64_t(w) * h > MAX_PICTURE_PIXELS || p.offset % 4 != 0 || p.offset > size ||
            std::uint64_t(w) * h * 4 > size - p.offset) {
            // Takes the mapping back from the pack, whose destructor would otherwise unmap it a
            // second time after damaged does.
            pack->_map = nullptr;
            return damaged("is damaged");
        }
        // Names lie end to end with no terminator, so the length bounds the copy.
        p.name.assign(reinterpret_cast<const char*>(d + nameAt), nameLength);
        p.width = int(w);
        p.height = int(h);
        pack->_pictures.push_back(std::move(p));
    }
    // The binary search in find needs this order; it is set here whatever order the file has.
    std::sort(pack->_pictures.begin(), pack->_pictures.end(),
              [](const PackedPicture& a, const PackedPicture& b) { return a.name < b.name; });
    return pack;
}

ArtworkPack::~ArtworkPack() {
    if (_map) ::munmap(_map, _size);
}

const PackedPicture* ArtworkPack::find(std::string_view name, int width, int height,
                                       std::uint64_t sourceBytes) const {
    const auto it = std::lower_bound(
        _pictures.begin(), _pictures.end(), name,
        [](const PackedPicture& p, std::string_view n) { return std::string_view(p.name) < n; });
    if (it == _pictures.end() || it->name != name) return nullptr;
    // A file replaced since the build (another size or length) is decoded instead.
    if (it->width != width || it->height != height || it->sourceBytes != sourceBytes)
        return nullptr;
    return &*it;
}

cairo_surface_t* ArtworkPack::surface(const PackedPicture& picture) const {
    auto* rows = static_cast<unsigned char*>(_map) + picture.offset;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        rows, CAIRO_FORMAT_ARGB32, picture.width, picture.height, picture.width * 4);
    // A heap copy of the shared pointer travels with the surface, and Cairo deletes it through the
    // callback when the surface is destroyed. shared_from_this needs a pack already held by a
    // shared_ptr, which the private constructor and open ensure.
    auto* keep = new std::shared_ptr<const ArtworkPack>(shared_from_this());
    if (cairo_surface_set_user_data(s, &KEEP_PACK, keep, [](void* k) {
            delete static_cast<std::shared_ptr<const ArtworkPack>*>(k);
        }) != CAIRO_STATUS_SUCCESS) {
        delete keep;
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

common::Status writeArtworkPack(const std::string& path, const std::string& root,
                                std::vector<std::string> files) {
    std::sort(files.begin(), files.end());
    struct Decoded {
        std::string name;
        cairo_surface_t* surface;
        std::uint64_t sourceBytes;
    };
    std::vector<Decoded> pictures;
    // The surfaces are plain pointers, so each return once decoding has begun has to call this.
    const auto release = [&] {
        for (auto& p : pictures)
            cairo_surface_destroy(p.surface);
    };
    // The closing slash keeps a sibling folder out: with root /a, the file /ab/x.png does not
    // start with /a/.
    const std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
    for (const std::string& file : files) {
        if (file.compare(0, prefix.size(), prefix) != 0 || file.size() == prefix.size()) {
            release();
            return common::fail(file + " is not under " + root, common::ErrorKind::Invalid);
        }
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            release();
            return common::failErrno(file);
        }
        common::Result<cairo_surface_t*> s = decodeImageFile(file);
        if (!s) {
            release();
            return common::fail(file + " " + s.error());
        }
        cairo_surface_flush(*s);
        pictures.push_back({file.substr(prefix.size()), *s, std::uint64_t(st.st_size)});
    }
    std::string head(MAGIC, sizeof MAGIC);
    put32(head, BYTE_ORDER_MARK);
    put32(head, std::uint32_t(pictures.size()));
    std::string names;
    const std::size_t namesAt = HEADER_BYTES + ENTRY_BYTES * pictures.size();
    // Rows start after the names, rounded up: two pictures with 5-byte names put the names at 16 +
    // 64 = 80, their end at 90 and the first rows at 128.
    std::size_t rowsAt = aligned(namesAt + [&] {
        std::size_t n = 0;
        for (const auto& p : pictures)
            n += p.name.size();
        return n;
    }());
    for (const auto& p : pictures) {
        const int w = cairo_image_surface_get_width(p.surface);
        const int h = cairo_image_surface_get_height(p.surface);
        // names.size() is taken before this name is appended, so it gives the place where the name
        // will start.
        put32(head, std::uint32_t(namesAt + names.size()));
        put32(head, std::uint32_t(p.name.size()));
        put32(head, std::uint32_t(w));
        put32(head, std::uint32_t(h));
        put64(head, p.sourceBytes);
        put64(head, rowsAt);
        names += p.name;
        rowsAt = aligned(rowsAt + std::size_t(w) * std::size_t(h) * 4);
    }
    const std::string temporary = path + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << head << names;
    // Repeats the arithmetic of rowsAt above; the two must stay in step or the entries point at
    // the wrong rows. Continuing that example, 38 padding bytes lead from 90 to 128, a 10 by 10
    // picture ends at 528 and the next starts at 576.
    std::size_t at = namesAt + names.size();
    const std::string padding(ROW_ALIGN, '\0');
    for (const auto& p : pictures) {
        out.write(padding.data(), std::streamsize(aligned(at) - at));
        at = aligned(at);
        const int w = cairo_image_surface_get_width(p.surface);
        const int h = cairo_image_surface_get_height(p.surface);
        const int stride = cairo_image_surface_get_stride(p.surface);
        const unsigned char* data = cairo_image_surface_get_data(p.surface);
        // Copies width * 4 bytes of each row and drops any stride padding, as surface expects rows
        // packed that tightly.
        for (int y = 0; y < h; ++y)
            out.write(reinterpret_cast<const char*>(data + std::ptrdiff_t(y) * stride),
                      std::streamsize(w) * 4);
        at += std::size_t(w) * std::size_t(h) * 4;
    }
    // Closing flushes the rest, and a stream keeps its failed state, so the one test of out below
    // covers the earlier writes too.
    out.close();
    release();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Built before the remove, which may change errno.
        common::Error failed = common::failErrno("cannot write " + path);
        std::remove(temporary.c_str());
        return failed;
    }
    return {};
}

} // namespace platform::detail
