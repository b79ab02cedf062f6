/*
 * Holds the process-wide device record, created on first use, and derives a language code from a
 * locale name.
 */
#include "platform/base/device_info.h"

#include <cctype>

namespace platform {

DeviceInfo& device() {
    static DeviceInfo info;
    return info;
}

std::string languageFromLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "de_DE.UTF-8" stops at '_' and gives "de"; "C.UTF-8" gives "en".
    if (code.size() < 2 || code.size() > 3 || code == "c" || code == "posix") return "en";
    return code;
}

} // namespace platform
