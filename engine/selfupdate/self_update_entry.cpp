/*
 * Builds an entry that owns copies of its six texts, so it does not depend on the buffers they
 * came from; null is tested first because a std::string must not be constructed from a null
 * pointer.
 */
#include "engine/selfupdate/self_update_entry.h"

namespace {

std::string Copy(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

SelfUpdateEntry::SelfUpdateEntry(const char* name, const char* section, const char* equal_or_greater_than,
                                 const char* equal_or_smaller_than, const char* command_line,
                                 const char* download_url)
    : UPDATENAME(Copy(name)),
      UPDATESECTION(Copy(section)),
      EQUAL_OR_GREATER_THAN(Copy(equal_or_greater_than)),
      EQUAL_OR_SMALLER_THAN(Copy(equal_or_smaller_than)),
      CMDLINE(Copy(command_line)),
      DOWNLOADURL(Copy(download_url)) {}
