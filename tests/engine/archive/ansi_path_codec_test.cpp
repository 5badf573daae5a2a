/*
 * Checks the codec that writes UTF-16 paths as byte strings: characters that fit one byte stay as
 * they are, others go into a run between '<' and '>'.
 */
#include "engine/archive/ansi_path_codec.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiPathCodecTest, EncodesAndDecodesBack) {
    // A run is unpadded base64 of big-endian UTF-16: U+0416 is the bytes 04 16, giving BBY.
    // Neighbours share a run, and a literal '<' becomes "<>".
    const struct {
        std::u16string path;
        std::string encoded;
    } cases[] = {
        {u"\u0416", "<BBY>"},
        {u"A\u0416", "A<BBY>"},
        {u"\u0416\u0417", "<BBYEFw>"},
        {u"a<b", "a<>b"},
        {u"\u0416<", "<BBY><>"},
        {u"/tmp/\u00e9", "/tmp/\xe9"},
        {u"C:\\\u0416\\x\u0417", "C:\\<BBY>\\x<BBc>"},
        {u"\U0001F600", "<2D3eAA>"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeAnsiPath(c.path), c.encoded);
        EXPECT_EQ(DecodeAnsiPath(c.encoded), c.path) << c.encoded;
    }
}

TEST(AnsiPathCodecTest, DecodingEndsARunAtAnyOtherByte) {
    // Incomplete units are dropped: BB carries 12 bits, short of 16, so "<BB!Y>" keeps only what
    // follows from '!' on.
    const struct {
        std::string encoded;
        std::u16string path;
    } cases[] = {
        {"<BBY", u"\u0416"},
        {"<BBY!x", u"\u0416!x"},
        {"<BB!Y>", u"!Y>"},
        {"x<", u"x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeAnsiPath(c.encoded), c.path) << c.encoded;
    }
}

TEST(AnsiPathCodecTest, OnlyRealRunsCount) {
    EXPECT_TRUE(HoldsEncodedRun("A<BBY>"));
    // The empty run is a literal '<' and must not stop the search.
    EXPECT_TRUE(HoldsEncodedRun("a<><BBY>"));
    EXPECT_FALSE(HoldsEncodedRun("a<>b.cab"));
    EXPECT_FALSE(HoldsEncodedRun("plain.cab"));
}

}  // namespace
