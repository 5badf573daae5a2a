#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

UserId CurrentUserId() {
    return ::geteuid();
}

std::optional<UserAccount> FindUserAccount(UserId uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    UserAccount account;
    account.uid = uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name;
    account.home = entry.pw_dir;
    account.shell = entry.pw_shell;
    return account;
}

}  // namespace platform
