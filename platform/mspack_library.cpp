/*
 * Opens the cabinet library by name and hands out an object only after the look-ups and the
 * library's own checks have passed, so its two function pointers can be called without a null
 * test. The name sits in a slot behind a mutex, which a scoped object can swap for its lifetime.
 */
#include "platform/mspack_library.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& NameMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& NameSlot() {
    static std::string name = kMspackLibraryName;
    return name;
}

}  // namespace

std::unique_ptr<MspackLibrary> MspackLibrary::Load() {
    const std::string name = MspackLibraryName();
    // RTLD_NOW resolves the library's symbols here, so an unresolvable one fails this load and not
    // a later call.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    std::unique_ptr<MspackLibrary> library(new MspackLibrary());
    // Stored before the look-ups, so the early returns below close the library through the
    // destructor.
    library->handle_ = handle;
    library->create_ = reinterpret_cast<CreateFunction>(::dlsym(handle, "mspack_create_cab_decompressor"));
    library->destroy_ = reinterpret_cast<DestroyFunction>(::dlsym(handle, "mspack_destroy_cab_decompressor"));
    const auto version = reinterpret_cast<int (*)(int)>(::dlsym(handle, "mspack_version"));
    const auto selftest = reinterpret_cast<int (*)(int)>(::dlsym(handle, "mspack_sys_selftest_internal"));
    if (library->create_ == nullptr || library->destroy_ == nullptr || version == nullptr ||
        selftest == nullptr) {
        return nullptr;
    }
    // The library's own check that it was built with our off_t, and a cabinet decoder that works.
    if (selftest(static_cast<int>(sizeof(off_t))) != MSPACK_ERR_OK || version(MSPACK_VER_MSCABD) < 1) {
        return nullptr;
    }
    return library;
}

MspackLibrary::~MspackLibrary() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

std::string MspackLibraryName() {
    std::lock_guard lock(NameMutex());
    return NameSlot();
}

ScopedMspackLibraryName::ScopedMspackLibraryName(std::string name) {
    std::lock_guard lock(NameMutex());
    // The old name is kept for the destructor; nested objects therefore have to end in reverse
    // order.
    previous_ = std::exchange(NameSlot(), std::move(name));
}

ScopedMspackLibraryName::~ScopedMspackLibraryName() {
    std::lock_guard lock(NameMutex());
    NameSlot() = std::move(previous_);
}

}  // namespace platform
