#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "engine/catalog/item_list.h"

// "DownloadedCatalog.xml" in the product folder: one Item per downloaded item.
std::filesystem::path DownloadedCatalogPath();

// Records the downloaded items of `list` after the Items already in the document; an item listed
// before (same ID) is replaced, not listed twice. An unreadable document is left as it is; without
// a document an empty list writes nothing.
void DownloadedCatalogxml(const MXPtrList<UpdateItem>& list);

// As DownloadedCatalogxml, and also drops the Items whose ID is in `removedIds` (items whose package
// was deleted).
void RecordDownloadedItems(const MXPtrList<UpdateItem>& list, const std::set<std::string>& removedIds);

// Leaves an existing document with no Item, for when every package was deleted.
void ClearDownloadedCatalog();

// Writes the document with its root element alone, replacing any earlier one.
void WriteEmptyDownloadedCatalog();
