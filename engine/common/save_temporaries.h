#pragma once

#include <filesystem>
#include <string_view>

// The temporaries a document save writes beside its target ("<name>.xml.tmp-" and eight lower-case
// letters or digits) stay behind when the saving process is killed.

// True for a file name of that form.
bool IsSaveTemporaryName(std::string_view name);

// Removes, directly in `folder`, every regular file of that name owned by this process's user that no
// save is writing (a save holds an exclusive flock on its temporary until it is renamed). Links, folders
// and every other name are left alone, and nothing is followed. Each removal is logged; returns their
// number.
int SweepSaveTemporaries(const std::filesystem::path& folder);
