#pragma once

#include <string>

// Deleting packages and their unpacked files. Walks never follow symbolic links: a link is removed
// as an entry, never entered.

// Whether the deletions below write a line each: the agent's form logs every file and folder deleted
// or left.
enum class DeletionLog { kQuiet, kAgent };

// Deletes "Downloads/<name><extension>" and the unpacked files directly in "Archives/<name>" (the
// folder too when it is then empty). Refuses an empty or unsafe name.
void DeletePackageFiles(const std::string& name, const std::string& extension,
                        DeletionLog log = DeletionLog::kQuiet);

// Walks the tree below `root`: files whose folder is exactly `target` are deleted, and `target`
// itself is removed when that leaves it empty. 1, or 0 when either text is empty or `root` is missing.
int DeleteArchiveFile(const std::string& root, const std::string& target,
                      DeletionLog log = DeletionLog::kQuiet);

// Deletes everything inside `folder`; the folder stays. 1, or 0 for an empty or missing path.
int DeleteFolderContents(const std::string& folder);
