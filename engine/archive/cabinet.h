#pragma once

#include <memory>
#include <string>

#include "engine/archive/unpack_options.h"
#include "platform/mspack_library.h"

class CabinetSystem;

// Cabinet extraction over the cabinet decoder library, loaded by name at each extraction.

// Error codes: 1-11 are the decoder's, the others the extraction's own.
inline constexpr int kFdiOk = 0;
inline constexpr int kFdiCabinetNotFound = 1;
inline constexpr int kFdiNotACabinet = 2;
inline constexpr int kFdiCorruptCabinet = 4;
inline constexpr int kFdiAllocationFailed = 5;
inline constexpr int kFdiUnknownCompression = 6;
inline constexpr int kFdiDecompressionFailed = 7;
inline constexpr int kFdiTargetFile = 8;
inline constexpr int kFdiUserAbort = 11;
inline constexpr int kFdiLibraryMissing = 1000;
inline constexpr int kFdiInvalidParameters = 1001;
inline constexpr int kFdiUnicodeCabinetName = 1002;
inline constexpr int kFdiPathTooLong = 1005;

// The decoder's error record.
struct FdiErrorRecord {
    int erfOper = 0;  // the error code
    int erfType = 0;  // the system error number behind it, or 0
    bool fError = false;
};

// One extraction's state, from CreateFdiContext to DestroyFdiContext.
struct FdiContext {
    FdiContext();
    FdiContext(const FdiContext&) = delete;
    FdiContext& operator=(const FdiContext&) = delete;
    ~FdiContext();

    mscab_decompressor* decoder = nullptr;
    FdiErrorRecord error;
    std::unique_ptr<platform::MspackLibrary> library;
    int lastError = 0;        // a code of the extraction's own steps, or 0
    bool failed = false;      // set once any step failed
    std::string destination;  // the target folder in the encoded ANSI form, ending in '/'
    std::string nextCabinet;  // the cabinet processed last, or next in a set
    UnpackOptions options;
    std::unique_ptr<CabinetSystem> system;
};

// Unpacks every file of the cabinet into `folder` (created when missing). 1 when every file was
// extracted, else 0. A cabinet whose declared sizes exceed the free space of the folder's file system (or
// options.maxUnpackedBytes) is refused (code 8) before anything is written.
int ExtractCabinet(const std::string& cabinet, const std::string& folder, const UnpackOptions& options = {});

// Loads the library when the context has none and creates the decoder. 1 on success; 0 when the context
// already holds a decoder, or with code 1000 when the library or an entry point is missing.
int CreateFdiContext(FdiContext& context);

// Runs the copy of every file of the cabinet (and of the cabinets that continue it) into `folder`. 1 when
// all files were extracted and no step failed, else 0.
int ExtractCabinetFiles(FdiContext& context, const std::string& cabinet, const std::string& folder);

// Destroys the decoder and unloads the library.
void DestroyFdiContext(FdiContext& context);

// The name of the context's error code: its own code when one is set, else the decoder's.
const char* GetFdiErrorName(const FdiContext& context);

// "Success" for a context without error, else the error's name, followed by "\nError %d: %s" with the
// system error number and its text when the context holds one.
std::string GetCabinetErrorText(const FdiContext& context);
