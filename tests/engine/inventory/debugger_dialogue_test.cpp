/*
 * Checks the parsing of debugger output without starting a process. The tests hand pieces of text
 * to ExamineOutput together with a DialogueState that lives across the calls, so a line or block
 * cut between two pieces must be put together again. The state's mode decides what is sought: at
 * first the address line, in block mode the dump up to the prompt, and in done mode nothing. The
 * last tests follow the block further, to its text column and from there to the version and the
 * part code.
 */
#include "engine/inventory/debugger_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_sink.h"

namespace {

constexpr char kSearch[] = "s f000:0 lffff \"DiaG\"\r\n";

// A dump line as the debugger prints it: address, hex area, the 16 characters from column 61.
std::string DumpLine(const std::string& address, const std::string& characters) {
    // The address must have nine characters, as in "F000:1230": 9 + 52 = 61, the column where the
    // text has to begin.
    std::string line = address + std::string(52, ' ') + characters;
    return line + "\r\n";
}

// The examinations are passed in order on one state. An empty address means that none may be
// found, and log is what must have been logged, without the stamp.
struct AddressCase {
    const char* name;
    std::vector<std::string> examinations;
    std::string address;
    std::string log;
};

class AddressSearchTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressSearchTest, FindsTheAddressLine) {
    const AddressCase& c = GetParam();
    DialogueState state;
    state.last_command = kSearch;
    auto capture = platform::LogSink::CaptureForTesting();
    bool answered = false;
    for (const std::string& collected : c.examinations) {
        // Only the last result is kept, so in the split case the first piece may well leave the
        // question open.
        answered = ExamineOutput(state, collected);
    }
    // The result, the address and its length must agree: true, "F000:1234" and 9, or false, "" and
    // 0.
    EXPECT_EQ(answered, !c.address.empty());
    EXPECT_EQ(state.address, c.address);
    EXPECT_EQ(state.answer_length, static_cast<int>(c.address.size()));
    // The log line is stamped; compare what follows the stamp.
    const std::string log = capture.Text();
    // An empty log is handled apart: find would give npos, npos + 2 wraps to 1, and substr throws
    // for a start beyond the end.
    EXPECT_EQ(log.empty() ? "" : log.substr(log.find("] ") + 2), c.log);
}

// The prompt '-' in front of an echo is not logged, as the EchoThenAddress case shows.
const std::string kEchoLog = "RECV : s f000:0 lffff \"DiaG\"\r\n";

// In NoMatch the echoed search differs from the last command at its 17th character, so it is not
// logged as an echo. In LineFeedOnlyEndsNoLine no line is ever complete, so even the right echo
// goes unlogged. An address without its line end is not accepted, as more of it might follow.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, AddressSearchTest,
    testing::Values(
        AddressCase{"EchoThenAddress", {"-s f000:0 lffff \"DiaG\"\r\nF000:1234\r\n-"}, "F000:1234", kEchoLog},
        AddressCase{"PromptBeforeAddress", {"\r\n-F000:00A0\r\n"}, "F000:00A0", ""},
        AddressCase{"LineSplitAcrossExaminations",
                    {"s f000:0 lffff \"DiaG\"\r\nF00", "0:1234\r\n-"},
                    "F000:1234",
                    kEchoLog},
        AddressCase{"FirstOfTwoMatches", {"F000:0010\r\nF000:0020\r\n"}, "F000:0010", ""},
        AddressCase{"LineFeedOnlyEndsNoLine", {"s f000:0 lffff \"DiaG\"\nF000:1234\n-"}, "", ""},
        AddressCase{"EchoAloneIsNoAddress", {"s f000:0 lffff \"DiaG\"\r\n-"}, "", kEchoLog},
        AddressCase{"NoMatch", {"-s f000:0 lffff \"Nope\"\r\n-", "^ Error\r\n-"}, "", ""},
        AddressCase{"AddressWithoutLineEndWaits", {"F000:1234"}, "", ""}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// After 5000 characters without a line end the kept line must still be below the limit. The next
// "\r\n" ends the noise, and the address on the following line is found as usual.
TEST(AddressSearch, EndlessLineIsDroppedNotGrown) {
    DialogueState state;
    const std::string noise(5000, 'x');
    EXPECT_FALSE(ExamineOutput(state, noise));
    EXPECT_LT(state.line.size(), kCollectLimit);
    EXPECT_TRUE(ExamineOutput(state, "\r\nF000:1234\r\n"));
    EXPECT_EQ(state.address, "F000:1234");
}

TEST(ShouldExamine, SmallOutputWaitsForMore) {
    DialogueState state;
    EXPECT_FALSE(ShouldExamine(state, kExamineThreshold));
    EXPECT_TRUE(ShouldExamine(state, kExamineThreshold + 1));
    // The rest of a line whose start was examined before counts with that start.
    ExamineOutput(state, "-s f000:0 lffff \"DiaG\"\r\nF000:");
    EXPECT_EQ(state.line, "F000:");
    // Five characters are held from before and seven are new, the length of "1234\r\n-". Together
    // they make 12, which is enough to examine.
    EXPECT_TRUE(ShouldExamine(state, 7));
    EXPECT_TRUE(ExamineOutput(state, "1234\r\n-"));
    EXPECT_EQ(state.address, "F000:1234");
    // Before the block has started a single character is too little. Once it has, one is enough,
    // because it may be the prompt that ends the block; no new output is never enough.
    state.mode = ParseMode::kBlock;
    EXPECT_FALSE(ShouldExamine(state, 1));
    state.block_started = true;
    EXPECT_TRUE(ShouldExamine(state, 1));
    EXPECT_FALSE(ShouldExamine(state, 0));
}

// Here answered is the result of the last examination, true once the prompt has been seen.
struct BlockCase {
    const char* name;
    std::vector<std::string> examinations;
    bool answered;
    std::string block;
};

class BlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockTest, TakesTheBlock) {
    const BlockCase& c = GetParam();
    DialogueState state;
    state.mode = ParseMode::kBlock;
    state.last_command = "d F000:1234\r\n";
    bool answered = false;
    for (const std::string& collected : c.examinations) {
        answered = ExamineOutput(state, collected);
    }
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(state.block, c.block);
}

// The marker text runs over two rows of 16 characters and splits the version into "P06" and "A",
// so only the joined rows give P06A.
const std::string kLine1 = DumpLine("F000:1230", "    DiaG-A-B-P06");
const std::string kLine2 = DumpLine("F000:1240", "A-2008..........");

// Where an echo came first, the expected block starts with "\n": the echo is dropped up to its
// '\r' and the line feed stays. Without an echo the first dump line is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, BlockTest,
    testing::Values(
        BlockCase{"EchoLineSkipped",
                  {"d F000:1234\r\n" + kLine1 + kLine2 + "-"},
                  true,
                  "\n" + kLine1 + kLine2 + "-"},
        BlockCase{"NoEchoKeepsTheFirstDumpLine", {kLine1 + kLine2 + "-"}, true, kLine1 + kLine2 + "-"},
        BlockCase{"PiecesAddUpUntilThePrompt",
                  {"d F000:1234\r\n" + kLine1.substr(0, 20), kLine1.substr(20) + kLine2, "-"},
                  true,
                  "\n" + kLine1 + kLine2 + "-"},
        BlockCase{"NoPromptYet", {"d F000:1234\r\n" + kLine1}, false, "\n" + kLine1},
        BlockCase{
            "PartialEchoWaitsForItsEnd", {"d F000:", "1234\r\n" + kLine1 + "-"}, true, "\n" + kLine1 + "-"}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// There is no prompt in the burst, so it is the full block that ends the wait. A further
// examination adds nothing and still reports an answer.
TEST(Block, BurstIsBoundedAndAnswersWhenFull) {
    DialogueState state;
    state.mode = ParseMode::kBlock;
    const std::string burst = "d F000:1234\r\n" + std::string(5000, 'b');
    EXPECT_TRUE(ExamineOutput(state, burst));
    EXPECT_EQ(state.block.size(), kBlockLimit);
    EXPECT_TRUE(ExamineOutput(state, kLine1));
    EXPECT_EQ(state.block.size(), kBlockLimit);
}

TEST(Block, DoneModeExaminesNothing) {
    DialogueState state;
    state.mode = ParseMode::kDone;
    EXPECT_FALSE(ExamineOutput(state, "F000:1234\r\n-"));
    EXPECT_TRUE(state.address.empty());
    EXPECT_TRUE(state.block.empty());
}

TEST(TextColumn, TakesSixteenCharactersAfterEveryDumpLineStart) {
    EXPECT_EQ(BuildTextColumn("\n" + kLine1 + kLine2 + "-"), "    DiaG-A-B-P06A-2008..........");
    EXPECT_EQ(BuildTextColumn("no dump here"), "");
}

TEST(TextColumn, DumpLineStartNearTheEndCannotOverRead) {
    // 5 + 56 = 61, so 'A' stands in the first text column. Of the 20 letters the 16 up to 'P' are
    // taken. The checks below shorten the row: two characters left give two, and a row that ends
    // before column 61 gives none.
    const std::string tail = "F000:" + std::string(56, ' ') + "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(BuildTextColumn(tail), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(BuildTextColumn(kLine1 + "F000:12"), "    DiaG-A-B-P06");
    EXPECT_EQ(BuildTextColumn("F000:" + std::string(56, ' ') + "AB"), "AB");
    EXPECT_EQ(BuildTextColumn("F000:"), "");
}

// Also used for the part code test, where version holds the expected part code.
struct VersionCase {
    const char* text;
    const char* version;
};

// There are three outcomes: a fourth part is stored, a marker with fewer than four parts leaves
// the caller's text ("cleared" stays), and a text without the marker empties it. A run of dashes
// separates like a single one, so "DiaG--A---B-P06A" still gives P06A.
TEST(BiosVersionFromText, TakesTheFourthPart) {
    const VersionCase cases[] = {
        {"DiaG-A-B-P06A", "P06A"},    {"    DiaG-A-B-P06A-2008..........", "P06A"},
        {"DiaG--A---B-P06A", "P06A"}, {"DiaG-A-B-P0", "P0"},
        {"DiaG-A-B", "cleared"},      {"DiaG", "cleared"},
        {"Diag-A-B-P06A", ""},        {"", ""},
    };
    for (const VersionCase& c : cases) {
        std::string version = "cleared";
        BiosVersionFromText(c.text, version);
        EXPECT_EQ(version, c.version) << c.text;
    }
}

// DEVEL counts only after BCPSYS, and both respect case. With fewer than three characters left,
// those present are returned.
TEST(BiosPartCodeFromText, TakesThreeCharactersAfterDevelFollowingBcpsys) {
    const VersionCase cases[] = {
        {"BCPSYS 01 DEVELQ7Z....", "Q7Z"},
        {"xxBCPSYSDEVELABCD", "ABC"},
        {"BCPSYS BCPSYS DEVELXYZ", "XYZ"},
        {"BCPSYS DEVELQ", "Q"},
        {"DEVELAAA BCPSYS", ""},
        {"BCPSYS devel", ""},
        {"", ""},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(BiosPartCodeFromText(c.text), c.version) << c.text;
    }
}

// The second text has exactly 19 characters and matches, while the third has 18 and does not. A
// command shorter than 19, such as the dump command, is never recognised, even when the line
// equals it.
TEST(EchoOfCommand, ComparesTheFirstNineteenCharacters) {
    EXPECT_TRUE(IsEchoOfCommand("s f000:0 lffff \"DiaG\"", kSearch));
    EXPECT_TRUE(IsEchoOfCommand("s f000:0 lffff \"Dia", kSearch));
    EXPECT_FALSE(IsEchoOfCommand("s f000:0 lffff \"Di", kSearch));
    EXPECT_FALSE(IsEchoOfCommand("d F000:1234", "d F000:1234\r\n"));
    EXPECT_FALSE(IsEchoOfCommand("F000:1234", kSearch));
}

}  // namespace
