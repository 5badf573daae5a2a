#pragma once

#include <cstdint>
#include <string_view>

#include "engine/catalog/file_version.h"
#include "engine/selfupdate/self_update_entry.h"

// The installed client program, under the Program Files folder.
inline constexpr char kClientProgramSuffix[] = "\\norvane\\Norvane Patchwell\\TAVClientApp";

// Results of CompareDottedVersion: how the text stands to the own version.
inline constexpr int kVersionNotFourPart = 0;  // empty, not exactly four decimal parts, or too long
inline constexpr int kVersionGreater = 2;
inline constexpr int kVersionSmaller = 3;
inline constexpr int kVersionEqual = 5;

// Longest version text taken (a 32-byte field with its terminator); a longer text is no version.
inline constexpr std::size_t kMaxVersionTextLength = 31;

// Compares a version text "a.b.c.d" with the own version, part by part. Each part must be a decimal
// number of 32 bits without sign or blanks; anything else gives kVersionNotFourPart.
int CompareDottedVersion(std::string_view text, uint32_t major, uint32_t minor, uint32_t build,
                         uint32_t revision);

// The file version of the installed client program; 1 / 0.
int GetTAVMainProgramVersion(uint32_t& major, uint32_t& minor, uint32_t& build, uint32_t& revision);

// The first entry whose bounds hold `own` (lower <= own <= upper); null when none does.
SelfUpdateEntry* FindSelfUpdateEntry(SelfUpdateEntryList& entries, const FileVersion& own);

// The same with the installed client's version; null when that cannot be read.
SelfUpdateEntry* FindSelfUpdateEntry(SelfUpdateEntryList& entries);
