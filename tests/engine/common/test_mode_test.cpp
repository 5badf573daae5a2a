/*
 * Checks the test mode settings, a model name and a serial number that come from lines of a file
 * or from setters. The parser looks at one line at a time and changes a value only when it finds a
 * known key with a word after it. The file reader feeds it pieces of the file and returns 1 or 0,
 * which the caller must pass on to the test flag itself.
 */
#include "engine/common/test_mode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/common/debug_log.h"
#include "engine/common/product_paths.h"
#include "platform/log_sink.h"
#include "tests/engine/common/test_machine_root.h"

namespace {

TEST(TestModeTest, ParseTestModeLineTakesTheFirstWordOfAKnownKey) {
    // Blanks before the key and before the value are skipped, and the value ends at the next blank
    // or line end. The key must match in case and be followed directly by the colon. A line whose
    // first visible character is #, * or ; gives nothing.
    const struct {
        const char* line;
        const char* model;
        const char* serial;
    } cases[] = {
        {"MODEL_NAME:NV-500\n", "NV-500", ""},
        {"  \tMODEL_NAME:NV-500 second word\n", "NV-500", ""},
        {"MODEL_NAME:   NV-500\n", "NV-500", ""},
        {"MODEL_NAME:NV-500\r\n", "NV-500", ""},
        {"SERIAL_NUMBER:SN123\n", "", "SN123"},
        {"#MODEL_NAME:NV-500\n", "", ""},
        {"  *MODEL_NAME:NV-500\n", "", ""},
        {";SERIAL_NUMBER:SN123\n", "", ""},
        {"MODEL_NAME:\n", "", ""},
        {"MODEL_NAME:", "", ""},
        {"model_name:NV-500\n", "", ""},
        {" MODEL_NAME :NV-500\n", "", ""},
        {"\n", "", ""},
        {"", "", ""},
        {"OTHER:1\n", "", ""},
    };
    for (const auto& c : cases) {
        TestMode mode;
        mode.ParseTestModeLine(c.line);
        EXPECT_EQ(mode.ModelName(), c.model) << c.line;
        EXPECT_EQ(mode.SerialNumber(), c.serial) << c.line;
    }
}

TEST(TestModeTest, SettersReplaceClearAndIgnoreNull) {
    TestMode mode;
    mode.ParseTestModeLine("MODEL_NAME:first");
    mode.ParseTestModeLine("MODEL_NAME:second");
    EXPECT_EQ(mode.ModelName(), "second");
    mode.ParseTestModeLine("MODEL_NAME:");
    // A key without a value keeps the earlier name, while an empty string given to the setter
    // below clears it.
    EXPECT_EQ(mode.ModelName(), "second");
    mode.SetTestModelName(nullptr);
    EXPECT_EQ(mode.ModelName(), "second");
    mode.SetTestModelName("");
    EXPECT_EQ(mode.ModelName(), "");
    // Passes if the call returns at all; a null line has to be tolerated.
    mode.ParseTestModeLine(nullptr);
}

TEST(TestModeTest, AbsentFileLogsAndLeavesRealMode) {
    TestMachineRoot root;
    auto capture = platform::LogSink::CaptureForTesting();
    TestMode mode;
    const int read = mode.ReadTestModeFile();
    mode.SetTestFlag(read == 1);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(mode.TestFlag(), "0");
    EXPECT_EQ(mode.ModelName(), "");
    EXPECT_EQ(mode.SerialNumber(), "");
    EXPECT_EQ(capture.Text(),
              "[TEST_MODE] File Open Error..  path(" + ProductPath("test.dat").string() + ")");
}

TEST(TestModeTest, FileIsReadInPiecesOf99Bytes) {
    TestMachineRoot root;
    std::filesystem::create_directories(ProductFolder());
    {
        std::ofstream file(ProductPath("test.dat"), std::ios::binary);
        // The 99 x fill one piece, so the serial number key behind them starts the next piece and
        // is recognised. In the last line the 14 characters of the key and 85 y make exactly 99
        // again, so the model name key after them also starts a piece. Changing any of these
        // lengths breaks the test.
        file << "# test machine\n"
             << "   MODEL_NAME:NV-500 extra\n"
             << std::string(99, 'x') << "SERIAL_NUMBER:FromSecondPiece\n"
             << "SERIAL_NUMBER:" << std::string(85, 'y') << "MODEL_NAME:Cut\n";
    }
    TestMode mode;
    const int read = mode.ReadTestModeFile();
    mode.SetTestFlag(read == 1);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(mode.TestFlag(), "1");
    // Later values win: Cut replaces NV-500, and the y replace FromSecondPiece.
    EXPECT_EQ(mode.ModelName(), "Cut");
    EXPECT_EQ(mode.SerialNumber(), std::string(85, 'y'));
}

TEST(TestModeTest, ResetReturnsToRealMode) {
    TestMode mode;
    mode.SetTestFlag(true);
    mode.SetTestSerialNumber("SN");
    mode.Reset();
    EXPECT_FALSE(mode.IsTestMode());
    EXPECT_EQ(mode.TestFlag(), "0");
    EXPECT_EQ(mode.SerialNumber(), "");
}

}  // namespace
