/*
 * Reads and writes single DWORDs of the product key; the named settings all go through
 * ReadProductDword and WriteProductDword. No key or value is kept between calls, so a read
 * followed by a write is not one atomic step.
 */
#include "engine/settings/product_settings.h"

#include <chrono>

#include "engine/settings/registry.h"

int ReadProductDword(const char* name, uint32_t& value) {
    CRegistry registry;
    if (registry.Open(kProductKeyPath) == 0) {
        return 0;
    }
    return registry.ReadDword(name, value);
}

int WriteProductDword(const char* name, uint32_t value) {
    CRegistry registry;
    if (registry.Open(kProductKeyPath) == 0) {
        return 0;
    }
    return registry.WriteDword(name, value);
}

uint32_t CurrentTimeStamp() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Keeps the low 32 bits: 4294967296 seconds becomes 0, so stamps start again from 0 after
    // 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(seconds.count()));
}

uint32_t ReadLiveOption() {
    uint32_t code = 0;
    // No schedule code is 0, so 0 can stand for a failed read.
    return ReadProductDword(kLiveOptionValue, code) == 1 ? code : 0;
}

int WriteLiveOption(uint32_t code) {
    return WriteProductDword(kLiveOptionValue, code);
}

uint32_t ReadUpdateProgress() {
    uint32_t progress = 0;
    // A failed read looks the same as kUpdateProgressIdle.
    return ReadProductDword(kUpdateProgressValue, progress) == 1 ? progress : 0;
}

int WriteUpdateProgress() {
    return WriteUpdateProgress(kUpdateProgressInstalling);
}

int WriteUpdateProgress(uint32_t value) {
    return WriteProductDword(kUpdateProgressValue, value);
}

int ReadEulaAccepted() {
    uint32_t accepted = 0;
    // Any non-zero value counts, so a stored 5 also gives 1.
    return ReadProductDword(kUserRegistrationValue, accepted) == 1 && accepted != 0 ? 1 : 0;
}

int WriteEulaAccepted() {
    return WriteProductDword(kUserRegistrationValue, 1);
}

int WriteLastCheckTime() {
    return WriteProductDword(kLastInquiryValue, CurrentTimeStamp());
}

int WriteSelfUpdateFlag() {
    return WriteProductDword(kSelfUpdateValue, 1);
}
