#pragma once

#include <string>

#include "engine/common/object_list.h"

// One client update the service offers: the versions it applies to, where its package is and the setup
// command line inside the unpacked package.
struct SelfUpdateEntry {
    // Copies each text; a null text leaves its field empty.
    SelfUpdateEntry(const char* name, const char* section, const char* equal_or_greater_than,
                    const char* equal_or_smaller_than, const char* command_line, const char* download_url);

    std::string UPDATENAME;
    std::string UPDATESECTION;
    std::string EQUAL_OR_GREATER_THAN;  // lower bound, a four-part version
    std::string EQUAL_OR_SMALLER_THAN;  // upper bound, a four-part version
    std::string CMDLINE;                // relative to the unpacked package folder
    std::string DOWNLOADURL;
};

using SelfUpdateEntryList = CObjectList<SelfUpdateEntry>;
