#pragma once

#include <memory>

#include "engine/common/send_message_thread.h"

// The agent's send-message thread: the engine's thread over a desktop without windows (the agent never
// presses a button), with its start and stop lines.
class CAgentSendMessageThread final : public CSendMessageThread {
public:
    CAgentSendMessageThread();
    ~CAgentSendMessageThread() override;

    int Run() override;
};
