/*
 * Answers a lone --help with the usage text; otherwise blocks the end-of-session signals, then
 * hands the joined arguments to AgentMain.
 */
#include <cstdio>
#include <cstring>

#include "agent/agent_program.h"
#include "agent/command_line.h"
#include "platform/end_session_signals.h"

namespace {

constexpr char kUsage[] =
    "usage: TAVBackGround [-T:MS] [-U:URL] [-M:...] [-L:...]\n"
    "\n"
    "The background agent: one unattended run of the update passes (schedule from \"Live Option\"),\n"
    "normally started by tavbackground.timer. Options are pieces separated by '-':\n"
    "  T:MS    test mode: pause MS milliseconds after each 16 KB block written while unzipping\n"
    "  U:URL   test mode: the update service's URL\n"
    "  M:, L:  accepted and ignored\n"
    "Test mode is on when test.dat is in the product folder. PATCHWELL_ROOT=DIR works on the machine\n"
    "under DIR. Exit status: 0 done, 255 another agent is running.\n";

}  // namespace

int main(int argc, char** argv) {
    // Next to other arguments, --help gets no special treatment and goes to the option parser.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Before any thread: the end-of-session signals are taken by one thread only.
    platform::BlockEndSessionSignals();
    // A result of -1 reaches the shell as 255, because only the low eight bits of an exit status
    // are kept.
    return AgentMain(JoinArguments(argc, argv));
}
