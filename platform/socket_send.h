#pragma once

// How the programs send on network connections.
namespace platform {

// The send flag that keeps a peer's closed connection from raising SIGPIPE: the send fails instead.
int SendFlagsWithoutBrokenPipeSignal();

}  // namespace platform
