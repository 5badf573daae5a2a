#pragma once

#include <string>

#include "platform/instance_lock.h"

// Keeps other product programs off the product folder while a command changes it: the harness acts as
// the client and holds the client's lock, and does not start while the agent runs.
class ProductFolderGuard {
public:
    // True when the folder is ours until this object ends; else `why` says who holds it.
    bool Take(std::string& why);

private:
    platform::InstanceLock client_lock_;
};
