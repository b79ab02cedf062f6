// velmora-artwork-pack: decodes the artwork the build drew (assets/ and cloud_assets/) into one
// artwork pack, the renderer's own form of it, which a start maps instead of decoding files.
// Usage: velmora-artwork-pack OUT ROOT PICTURE...   (each PICTURE a file under ROOT)
#include "platform/display/artwork_pack.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: velmora-artwork-pack OUT ROOT PICTURE...\n";
        return 2;
    }
    const std::vector<std::string> files(argv + 3, argv + argc);
    if (common::Status written = platform::detail::writeArtworkPack(argv[1], argv[2], files);
        !written) {
        std::cerr << "velmora-artwork-pack: " << written.error() << "\n";
        return 1;
    }
    return 0;
}
