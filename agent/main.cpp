#include "agent/agent_program.h"
#include "agent/command_line.h"
#include "agent/hidden_window.h"

int main(int argc, char** argv) {
    // Before any thread: the end-of-session signals are taken by one thread only.
    BlockEndSessionSignals();
    return AgentMain(JoinArguments(argc, argv));
}
