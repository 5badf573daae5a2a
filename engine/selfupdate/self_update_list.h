#pragma once

#include <string>

#include "engine/selfupdate/self_update_entry.h"
#include "engine/service/web_service_client.h"

// The product folder's record of the last client-update list that had entries.
inline constexpr char kVersionListFile[] = "Version.xml";

// Asks the service for the client updates of `kind` and `version` (GetTAVVesion). The list is emptied
// first, then filled in the service's order; "Version.xml" is written when the answer has entries. 1 when
// the service answered, 0 when the call failed (logged with the fault text).
int GetTAVVersion(CWebServiceClient* client, const char* kind, const char* version,
                  SelfUpdateEntryList& entries);

// The client's form: the OS type and version of this machine (GetOsTypeCode), kind "1" for OS type 1
// and "0" otherwise, then GetTAVVersion. 0 when the OS is not supported or the call failed.
int QueryClientVersionList(CWebServiceClient* client, SelfUpdateEntryList& entries, int& os_type,
                           std::string& os_version);
