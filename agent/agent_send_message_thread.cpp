/*
 * Wraps the engine's send-message loop in start and stop log lines and gives it an automation
 * object without windows.
 */
#include "agent/agent_send_message_thread.h"

#include "agent/agent_log.h"
#include "platform/automation.h"
#include "platform/thread_id.h"

CAgentSendMessageThread::CAgentSendMessageThread()
    : CSendMessageThread(std::make_shared<platform::NullAutomation>()) {}

CAgentSendMessageThread::~CAgentSendMessageThread() {
    // Joined here because the running thread executes this class's Run.
    StopAndJoin();
}

int CAgentSendMessageThread::Run() {
    const auto thread_id = platform::CurrentThreadId();
    DebugLogW("[SendMessageThread] Start SendMessageThread. ThreadID(0x%x)", thread_id);
    const int result = CSendMessageThread::Run();
    DebugLogW("[SendMessageThread] Stop SendMessageThread. ThreadID(0x%x)", thread_id);
    return result;
}
