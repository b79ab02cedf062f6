// The artwork decoded once at build time into the form the renderer draws (premultiplied
// ARGB32 rows, as Cairo keeps them), every picture in one file that a start maps in one go: a
// picture found in it is drawn without reading or decoding its file. The build writes it
// beside assets/ and cloud_assets/; a picture it lacks, or holds at another size, is decoded
// from its file as before.
//
//   platform::detail::writeArtworkPack("artwork.pixels", root, {root + "/assets/a.png"});
//   auto pack = platform::detail::ArtworkPack::open(root + "/artwork.pixels");
//   if (auto* p = pack ? pack->find("assets/a.png", w, h, bytes) : nullptr) ... pack->surface(*p)
#pragma once

#include "common/result.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// One picture of a pack: its name under the pack's folder, its size, the byte count of the
// file it was decoded from, and where its rows are.
struct PackedPicture {
    std::string name;
    int width = 0, height = 0;
    std::uint64_t sourceBytes = 0;
    std::uint64_t offset = 0;
};

class ArtworkPack : public std::enable_shared_from_this<ArtworkPack> {
public:
    // The pack in path, mapped; nothing when there is none, and nothing (logged) when it is
    // damaged or was written on a machine of the other byte order.
    static std::shared_ptr<const ArtworkPack> open(const std::string& path);
    ~ArtworkPack();
    ArtworkPack(const ArtworkPack&) = delete;
    ArtworkPack& operator=(const ArtworkPack&) = delete;

    // The picture name, when it was decoded from a file of sourceBytes bytes at this size.
    const PackedPicture* find(std::string_view name, int width, int height,
                              std::uint64_t sourceBytes) const;
    // An image surface over the picture's rows in the mapping (which it keeps alive).
    cairo_surface_t* surface(const PackedPicture& picture) const;
    const std::vector<PackedPicture>& pictures() const { return _pictures; }

private:
    ArtworkPack() = default;
    void* _map = nullptr;
    std::size_t _size = 0;
    std::vector<PackedPicture> _pictures; // by name
};

// Decodes each file (a PNG, JPEG or GIF picture under root) and writes them all, named by
// their paths under root, into a pack at path; the same files give the same bytes.
common::Status writeArtworkPack(const std::string& path, const std::string& root,
                                std::vector<std::string> files);

} // namespace platform::detail
