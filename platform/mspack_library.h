#pragma once

#include <mspack.h>

#include <memory>
#include <string>

namespace platform {

// The cabinet decoder library, loaded by name at run time.
inline constexpr const char* kMspackLibraryName = "libmspack.so.0";

class MspackLibrary {
public:
    // Opens the library named by MspackLibraryName() and looks up its entry points
    // ("mspack_create_cab_decompressor", "mspack_destroy_cab_decompressor", "mspack_version",
    // "mspack_sys_selftest_internal"). nullptr when the library or an entry point is missing, when the
    // library was built for another file-offset size or when its cabinet decoder does not work.
    static std::unique_ptr<MspackLibrary> Load();

    MspackLibrary(const MspackLibrary&) = delete;
    MspackLibrary& operator=(const MspackLibrary&) = delete;
    ~MspackLibrary();

    mscab_decompressor* CreateCabDecompressor(mspack_system* system) const { return create_(system); }
    void DestroyCabDecompressor(mscab_decompressor* decompressor) const { destroy_(decompressor); }

private:
    using CreateFunction = mscab_decompressor* (*)(mspack_system*);
    using DestroyFunction = void (*)(mscab_decompressor*);

    MspackLibrary() = default;

    void* handle_ = nullptr;
    CreateFunction create_ = nullptr;
    DestroyFunction destroy_ = nullptr;
};

// The name Load() opens: kMspackLibraryName unless a ScopedMspackLibraryName is alive.
std::string MspackLibraryName();

// Makes Load() open `name` (a stub library in tests) while it lives.
class ScopedMspackLibraryName {
public:
    explicit ScopedMspackLibraryName(std::string name);
    ScopedMspackLibraryName(const ScopedMspackLibraryName&) = delete;
    ScopedMspackLibraryName& operator=(const ScopedMspackLibraryName&) = delete;
    ~ScopedMspackLibraryName();

private:
    std::string previous_;
};

}  // namespace platform
