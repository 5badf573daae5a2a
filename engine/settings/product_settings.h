#pragma once

#include <cstdint>

// The DWORD values of the product key (kProductKeyPath).
inline constexpr char kUserRegistrationValue[] = "User Registration";
inline constexpr char kUpdateProgressValue[] = "Update Progress";
inline constexpr char kLiveOptionValue[] = "Live Option";
inline constexpr char kLastInquiryValue[] = "Last Inquiry";
inline constexpr char kLastUpdateValue[] = "Last Update";
inline constexpr char kSelfUpdateValue[] = "Self Update";
inline constexpr char kLastCatalogUpdateValue[] = "Last Catalog update";
inline constexpr char kLastAutomaticUpdateValue[] = "Last Automatic Update";

// "Live Option" codes: the automatic-update schedule.
enum LiveOption : uint32_t {
    kLiveOptionEveryDay = 100,
    kLiveOptionMonday = 101,
    kLiveOptionTuesday = 102,
    kLiveOptionWednesday = 103,
    kLiveOptionThursday = 104,
    kLiveOptionFriday = 105,
    kLiveOptionSaturday = 106,
    kLiveOptionSunday = 107,
    kLiveOptionDownloadThenNotify = 200,
    kLiveOptionNotifyOnly = 300,
    kLiveOptionNever = 400,
};

// "Update Progress" values.
enum UpdateProgress : uint32_t {
    kUpdateProgressIdle = 0,
    kUpdateProgressDownloading = 1,
    kUpdateProgressInstalling = 2,
};

// One DWORD of the product key, each call opening and closing the key. The product key is never created:
// without it reads fail and writes give 0.
int ReadProductDword(const char* name, uint32_t& value);
int WriteProductDword(const char* name, uint32_t value);

// The low 32 bits of the current time in seconds since 1970-01-01 00:00 UTC: the time stamps' encoding.
uint32_t CurrentTimeStamp();

// "Live Option", or 0 when the key or the value cannot be read.
uint32_t ReadLiveOption();
int WriteLiveOption(uint32_t code);
// "Update Progress", or 0 when it cannot be read.
uint32_t ReadUpdateProgress();
// Writes "Update Progress" = 2 (the client's form) or `value` (the agent's form).
int WriteUpdateProgress();
int WriteUpdateProgress(uint32_t value);
// 1 when "User Registration" can be read and is not 0, else 0.
int ReadEulaAccepted();
// "User Registration" = 1: the user accepted the terms of use.
int WriteEulaAccepted();
// "Last Inquiry" = CurrentTimeStamp().
int WriteLastCheckTime();
// "Self Update" = 1.
int WriteSelfUpdateFlag();
