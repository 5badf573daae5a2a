#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/catalog/item_list.h"

// The items of a "SearchedCatalog.xml" in document order, texts unescaped, commands in their slots. An
// entry whose ID cannot be a file name, or with more than UpdateItem::kMaxCommands commands, is left out
// (logged). 1, or 0 when the document cannot be read.
int ReadSearchedCatalog(const std::filesystem::path& path, std::vector<std::unique_ptr<UpdateItem>>& items);

// Rebuilds the item list from the product folder's "SearchedCatalog.xml" as the search left it: sorted
// by the list's order, an automatic item to be installed alone that came first moved to the head. The list
// is emptied first. 1 / 0 as ReadSearchedCatalog.
int LoadSearchedCatalog(MXSortedPtrList& list);
