/*
 * Checks that SetCommandCount accepts up to 30 slots and leaves them blank, while a larger count
 * changes nothing and logs the item's id and the requested number.
 */
#include "engine/catalog/update_item.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/log_sink.h"

namespace {

TEST(UpdateItemTest, CommandSlotsUpTo30AndMoreIsRefusedWithALogLine) {
    const struct {
        std::size_t count;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {30, true}, {31, false}, {1000, false}};
    for (const auto& c : cases) {
        UpdateItem item;
        item.id = "A-1";
        // One filled slot makes both outcomes visible: after acceptance no old command text may
        // remain, and after a refusal the count must still be 1.
        item.commands.push_back({"RUN", {"setup", "", "", "", ""}});
        auto capture = platform::LogSink::CaptureForTesting();
        EXPECT_EQ(item.SetCommandCount(c.count), c.accepted) << c.count;
        if (c.accepted) {
            EXPECT_EQ(item.CommandCount(), static_cast<int>(c.count));
            for (const UpdateCommand& slot : item.commands) {
                EXPECT_TRUE(slot.command.empty());
            }
            EXPECT_EQ(capture.Text(), "");
        } else {
            EXPECT_EQ(item.CommandCount(), 1) << "commands changed by a refusal";
            EXPECT_NE(capture.Text().find("ID(A-1) has " + std::to_string(c.count) + " commands"),
                      std::string::npos);
        }
    }
}

}  // namespace
