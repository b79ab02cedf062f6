#include "platform/base/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

DynamicLibrary::DynamicLibrary(const char* soname, std::string label) : _label(std::move(label)) {
    // Never unloaded: what it started (threads, handlers at exit) may outlive this handle.
    _handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!_handle) {
        const char* why = ::dlerror();
        _error = _label + " could not be loaded: " + (why ? why : "unknown reason");
    }
}

DynamicLibrary::~DynamicLibrary() {
    if (_handle) ::dlclose(_handle);
}

void* DynamicLibrary::_symbol(const char* name) {
    if (!_handle) return nullptr;
    void* found = ::dlsym(_handle, name);
    if (!found && _error.empty()) _error = _label + " has no " + name;
    return found;
}

} // namespace platform
