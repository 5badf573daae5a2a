#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The product folder, as a suffix after the Program Files folder.
inline constexpr std::string_view kProductFolderSuffix = "\\norvane\\Norvane Patchwell";

// Joins a Windows-style suffix ("\a\b", '\' or '/' separated) onto `base` as a native path. Empty and
// "." components are skipped; a trailing separator is kept. Refuses (nullopt) a ".." component or a
// NUL, so the result never leaves `base`.
std::optional<std::filesystem::path> JoinSuffix(const std::filesystem::path& base, std::string_view suffix);

// The Program Files folder of the current machine root followed by `suffix`, for example
// GetProgramFilesPathA("\\norvane\\Norvane Patchwell\\test.dat"). Empty when the suffix is refused.
std::string GetProgramFilesPathA(std::string_view suffix);
std::u16string GetProgramFilesPathW(std::u16string_view suffix);

// The product folder itself, and `relative` ("Downloads\\x.zip", "Version.xml") inside it; empty when
// `relative` is refused.
std::filesystem::path ProductFolder();
std::filesystem::path ProductPath(std::string_view relative);

// True for a single path component that stays in its folder: not empty, not "." or "..", no '/', '\',
// NUL or other control character. For names that come from outside (IDs, URL names, entry names).
bool IsSafeFileName(std::string_view name);
