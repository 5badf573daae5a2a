#pragma once

namespace platform {

// The system's number of the calling thread, as traces show it.
unsigned CurrentThreadId();

}  // namespace platform
