#include "client/dialogs/restart_choice.h"

#include "engine/common/restart.h"

namespace client {

Restarter SystemRestarter() {
    return [] { RestartWindows(); };
}

Restarter RestarterOrSystem(Restarter restarter) {
    return restarter ? std::move(restarter) : SystemRestarter();
}

}  // namespace client
