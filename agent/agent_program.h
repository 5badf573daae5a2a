#pragma once

#include <chrono>
#include <string_view>

// The length of one round of the agent's waits: one second, or in test mode the milliseconds (1 to 1000)
// of PATCHWELL_AGENT_ROUND_MS when that is set, so end-to-end runs need not wait minutes.
std::chrono::milliseconds AgentWaitRound(bool test_mode);

// The agent's start-up, one run and its end. `command_line` is the option text without the program name.
// -1 when another agent runs, else 0. The end-of-session signals must be blocked
// (platform::BlockEndSessionSignals) before any thread starts.
int AgentMain(std::string_view command_line);
