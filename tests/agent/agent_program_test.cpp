/*
 * Checks how AgentWaitRound reads PATCHWELL_AGENT_ROUND_MS: in test mode the tried whole numbers
 * from 1 to 1000 count as milliseconds, while other texts, or no variable, give 1000, as does
 * running outside test mode.
 */
#include "agent/agent_program.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets an environment variable while it lives.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name, so the name must outlive the object, as a literal does. The
    // old value is copied because setenv may invalidate what getenv returned.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) {
            previous_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        // A variable that was not set before is removed, not left empty.
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(AgentWaitRoundTest, OnlyTestModeShortensTheRound) {
    using std::chrono::milliseconds;
    const struct {
        const char* setting;
        milliseconds test_mode;
    } cases[] = {{"5", milliseconds(5)},      {"1", milliseconds(1)},       {"1000", milliseconds(1000)},
                 {"0", milliseconds(1000)},   {"1001", milliseconds(1000)}, {"-5", milliseconds(1000)},
                 {"5ms", milliseconds(1000)}, {"", milliseconds(1000)}};
    for (const auto& c : cases) {
        const ScopedEnvironment setting("PATCHWELL_AGENT_ROUND_MS", c.setting);
        EXPECT_EQ(AgentWaitRound(true), c.test_mode) << c.setting;
        EXPECT_EQ(AgentWaitRound(false), milliseconds(1000)) << c.setting;
    }
    ::unsetenv("PATCHWELL_AGENT_ROUND_MS");
    EXPECT_EQ(AgentWaitRound(true), milliseconds(1000));
}

}  // namespace
