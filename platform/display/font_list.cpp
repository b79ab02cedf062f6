#include "platform/display/font_list.h"

#include "platform/display/display_detail.h"

#include <fontconfig/fontconfig.h>

#include <set>

namespace platform {

std::vector<std::string> fontNames() {
    std::set<std::string> names;
    // The text engine's own configuration, loaded already: the faces text is drawn with.
    FcConfig* config = detail::fontConfig();
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // A font may give several family names (localised ones): the first is its own.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                names.insert(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return {names.begin(), names.end()};
}

} // namespace platform
