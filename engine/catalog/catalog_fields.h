/*
 * Fixes one numbering for the texts of a catalog item and of a command line, shared by the XML
 * element names and the members of the item structures. A loop over an index can thus copy a text,
 * write it or log it without naming the field. The order is the contract: these name tables, the
 * ItemText and CommandText functions and the member tables in catalog_members.h have to agree
 * position by position, since nothing checks them against each other.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/catalog/update_item.h"

// The 20 texts of a catalog item, in the order of the documents' leaf elements.
inline constexpr size_t kItemTextCount = 20;
// The position counts, not the name: index 12 is CHKARG1 here and has to be the first check
// argument in ItemText and in kContentTexts. A new text needs the same place in all three and a
// higher kItemTextCount; with too few names the array would end in null pointers without a compile
// error.
inline constexpr std::array<const char*, kItemTextCount> kItemTextNames = {"ID",
                                                                           "NAME",
                                                                           "VERSION",
                                                                           "DESC",
                                                                           "KIND",
                                                                           "ALLOS",
                                                                           "MSGKIND",
                                                                           "AUTOINSTALL",
                                                                           "INDEPENDENTINSTALL",
                                                                           "DOWNLOADURL",
                                                                           "FILESIZE",
                                                                           "CHKKIND",
                                                                           "CHKARG1",
                                                                           "CHKARG2",
                                                                           "CHKARG3",
                                                                           "CHKARG4",
                                                                           "CHKARG5",
                                                                           "STATUS",
                                                                           "BULLETINEDATE",
                                                                           "OS"};

// The six texts of a command line, in the order of their elements.
inline constexpr std::array<const char*, 6> kCommandTextNames = {"ITEMCMD",     "ITEMCMDARG1", "ITEMCMDARG2",
                                                                 "ITEMCMDARG3", "ITEMCMDARG4", "ITEMCMDARG5"};

// The item's text at `index` (0 ID ... 19 OS).
std::string& ItemText(UpdateItem& item, size_t index);
// The reference leads into the item and is valid only as long as the item lives.
const std::string& ItemText(const UpdateItem& item, size_t index);

// The command's text at `index` (0 ITEMCMD, 1..5 the arguments).
std::string& CommandText(UpdateCommand& command, size_t index);
