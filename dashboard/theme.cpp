/*
 * Lookups in the loaded theme; a name or position that does not exist gives an empty result
 * instead of an error.
 */
#include "dashboard/theme.h"

namespace dashboard {

std::optional<int> SheetInfo::getFrameIndex(std::string_view name) const {
    auto it = frameIndex.find(name);
    if (it == frameIndex.end()) return std::nullopt;
    return it->second;
}

// The empty entry is static because a reference to it is returned. Position 1 reads index 0.
const Feature& Theme::interfaceImage(int position) const {
    static const Feature none{};
    if (position < 1 || position > int(interfaceImages.size())) return none;
    return interfaceImages[std::size_t(position - 1)];
}

std::shared_ptr<platform::Image> Theme::newPicture(platform::Group& group, std::string_view name,
                                                   double scale) const {
    // Null also comes back while no sheet is loaded, so callers must test the result.
    const auto frame = sheetInfo.getFrameIndex(name);
    if (!frame || !cloudSheet) return nullptr;
    auto image = group.newImage(cloudSheet, *frame);
    image->setScale(scale, scale);
    return image;
}

} // namespace dashboard
