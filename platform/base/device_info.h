// Device information and system settings: what the platform reports about the machine the
// system runs on. One process-wide record; the shell fills it from its options at start and
// tests set the fields they need (a model of "iPad", the environment "simulator").
//
//   if (platform::device().environment == "simulator") { ... }
#pragma once

#include <string>

namespace platform {

struct DeviceInfo {
    std::string model = "Linux";        // "iPhone", "iPad", "iPod" on those devices
    std::string platformName = "Linux"; // "Android" on Android devices
    std::string environment = "device"; // or "simulator"
    std::string uiLanguage = "en";      // two-letter code taken from the locale
    std::string statusBarStyle = "default";
    bool idleTimerEnabled = true; // false: the screen neither dims nor locks
};

DeviceInfo& device();

// The two-letter language of a locale name such as "de_DE.UTF-8"; "en" for "C" or "POSIX".
std::string languageFromLocale(const std::string& locale);

} // namespace platform
