#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The harness and the agent start without the desktop's libraries: the automation backend that brings
// them is loaded only when a button is to be pressed.
class ProgramLibrariesTest : public RoadTest {};

TEST_F(ProgramLibrariesTest, TheHarnessAndTheAgentLoadNoDesktopLibraryAtTheirStart) {
    const std::vector<std::string> desktop_libraries = {"libatspi",  "libglib-2.0", "libgobject-2.0",
                                                        "libdbus-1", "libX11",      "libxcb"};
    for (const char* program : {PATCHWELL_PROGRAM, AGENT_PROGRAM}) {
        // The dynamic loader lists what the program loads at its start, and runs nothing of it.
        const RunResult listed = RunProgram({program}, Logs(), {{"LD_TRACE_LOADED_OBJECTS=1"}});
        ASSERT_EQ(listed.status, 0) << program << "\n" << listed.err;
        ASSERT_NE(listed.out.find("libc.so"), std::string::npos) << program << "\n" << listed.out;
        for (const std::string& library : desktop_libraries) {
            EXPECT_EQ(listed.out.find(library), std::string::npos) << program << " loads " << library;
        }
    }
}

}  // namespace
}  // namespace e2e
