#include "platform/thread_id.h"

#include <unistd.h>

namespace platform {

unsigned CurrentThreadId() {
    return static_cast<unsigned>(::gettid());
}

}  // namespace platform
