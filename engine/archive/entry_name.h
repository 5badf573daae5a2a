#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names of ZIP and cabinet entries. '\' and '/' are both separators.

// The name cleaned so that it stays below the unpack folder: repeatedly drops a leading drive ("X:"), a
// leading separator, a leading "..\" and everything up to and including an inner "\..\", until none
// applies. "..\evil" gives "evil", "C:\x" gives "x", "a/../../x" gives "x".
std::string CleanEntryName(std::string_view name);

// The folder levels and the last part of a cleaned name, split at the separators; empty and "." parts are
// dropped. nullopt when a part is ".." or holds a control character, so the entry would not land inside
// its folder.
std::optional<std::vector<std::string>> SplitEntryName(std::string_view cleaned);

// True when the name ends in a separator (a folder entry).
bool EndsWithSeparator(std::string_view name);
