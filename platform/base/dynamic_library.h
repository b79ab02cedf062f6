// A system library opened when a feature first needs it rather than at start, so that runs
// which never use the feature do not load and relocate it and the libraries it links.
// Functions are found by name into typed pointers; a missing library or function gives one
// error text. The library stays loaded for the rest of the process once it has been opened.
//
//   platform::DynamicLibrary gps("libgps.so.28", "libgps");
//   decltype(&::gps_open) gpsOpen = nullptr;
//   gps.bind(gpsOpen, "gps_open");
//   if (!gps.loaded()) platform::log(gps.error());
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
public:
    // Opens soname at once; label names the library in the error texts.
    DynamicLibrary(const char* soname, std::string label);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Sets fn to the named function, or to null when the library has none (error() says so).
    template <typename Fn> void bind(Fn*& fn, const char* name) {
        fn = reinterpret_cast<Fn*>(_symbol(name));
    }
    // True when the library is open and every bind so far found its function.
    bool loaded() const { return _handle && _error.empty(); }
    // Empty, or why not: "LABEL could not be loaded: REASON" or "LABEL has no NAME" (the first
    // missing function).
    const std::string& error() const { return _error; }

private:
    void* _symbol(const char* name);
    void* _handle = nullptr;
    std::string _label;
    std::string _error;
};

} // namespace platform
