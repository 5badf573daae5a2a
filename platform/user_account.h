#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// The accounts of the machine.
namespace platform {

using UserId = uid_t;
using GroupId = gid_t;

// The effective account of this process.
UserId CurrentUserId();

struct UserAccount {
    UserId uid = 0;
    GroupId gid = 0;
    std::string name;
    std::string home;
    std::string shell;
};

// The account `uid` as the account database records it; nullopt when it is unknown.
std::optional<UserAccount> FindUserAccount(UserId uid);

}  // namespace platform
