#pragma once

#include <cstdint>

// A version record in the layout of a Windows VS_VERSIONINFO block with its fixed part, so GetFileVersion
// reads the version of our own binaries the same way it reads a PE file's.
struct EmbeddedVersionRecord {
    uint16_t length;
    uint16_t value_length;  // 52: the fixed part
    uint16_t type;          // 0: binary value
    char16_t key[16];       // "VS_VERSION_INFO"
    uint16_t padding;       // aligns the fixed part to 4 bytes
    uint32_t signature;     // 0xFEEF04BD
    uint32_t struct_version;
    uint32_t file_version_ms;
    uint32_t file_version_ls;
    uint32_t product_version_ms;
    uint32_t product_version_ls;
    uint32_t file_flags_mask;
    uint32_t file_flags;
    uint32_t file_os;
    uint32_t file_type;
    uint32_t file_subtype;
    uint32_t file_date_ms;
    uint32_t file_date_ls;
};
static_assert(sizeof(EmbeddedVersionRecord) == 92, "the record must keep the Windows layout");

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

constexpr EmbeddedVersionRecord MakeEmbeddedVersionRecord(uint16_t major, uint16_t minor, uint16_t build,
                                                          uint16_t revision) {
    const uint32_t ms = (uint32_t{major} << 16) | minor;
    const uint32_t ls = (uint32_t{build} << 16) | revision;
    return EmbeddedVersionRecord{sizeof(EmbeddedVersionRecord),
                                 52,
                                 0,
                                 u"VS_VERSION_INFO",
                                 0,
                                 kFixedFileInfoSignature,
                                 0x00010000,
                                 ms,
                                 ls,
                                 ms,
                                 ls,
                                 0x3F,
                                 0,
                                 0x00040004,  // VOS_NT_WINDOWS32
                                 1,           // VFT_APP
                                 0,
                                 0,
                                 0};
}

// Puts the record of a version into the binary that expands it, once per program:
//   PATCHWELL_EMBED_FILE_VERSION(1, 0, 0, 0);
#define PATCHWELL_EMBED_FILE_VERSION(major, minor, build, revision)                                 \
    [[gnu::used,                                                                                    \
      gnu::section(".pwversion")]] static const EmbeddedVersionRecord kPatchwellFileVersionRecord = \
        MakeEmbeddedVersionRecord(major, minor, build, revision)

// The project version comes from the build (PATCHWELL_VERSION_MAJOR=... and so on).
#ifndef PATCHWELL_VERSION_MAJOR
#error "the build defines PATCHWELL_VERSION_MAJOR, _MINOR, _BUILD and _REVISION"
#endif

// The record of the project version, for a program's main file.
#define PATCHWELL_EMBED_PROJECT_VERSION()                                                                   \
    PATCHWELL_EMBED_FILE_VERSION(PATCHWELL_VERSION_MAJOR, PATCHWELL_VERSION_MINOR, PATCHWELL_VERSION_BUILD, \
                                 PATCHWELL_VERSION_REVISION)
