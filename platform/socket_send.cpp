#include "platform/socket_send.h"

#include <sys/socket.h>

namespace platform {

int SendFlagsWithoutBrokenPipeSignal() {
    return MSG_NOSIGNAL;
}

}  // namespace platform
