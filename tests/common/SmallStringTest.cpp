/*
 * Checks a string that starts in inline storage and moves to the heap when it outgrows it.
 * Contents, length and the closing zero must survive each move, whether caused by append, reserve
 * or formatting.
 */
#include "SmallString.h"

#include <gtest/gtest.h>

namespace {

TEST(SmallString, InlineStorageHoldsItsSizeThenDoublesOnTheHeap)
{
    SmallStackString<512> text;
    // Capacity counts the terminator: 512 characters plus one.
    EXPECT_EQ(text.capacity(), 513u);
    for (int i = 0; i < 512; i++)
        text.appendChar('x');
    EXPECT_FALSE(text.onHeap());
    EXPECT_EQ(text.length(), 512u);

    text.appendChar('y');
    EXPECT_TRUE(text.onHeap());
    // The 513th character needs 514 bytes, so the capacity of 513 doubles to 1026.
    EXPECT_EQ(text.capacity(), 1026u);
    EXPECT_EQ(text.length(), 513u);
    EXPECT_EQ(text.view(), std::string(512, 'x') + "y");
    EXPECT_EQ(text.c_str()[513], '\0');
}

TEST(SmallString, AppendAndReserveKeepContentsAndTerminator)
{
    SmallStackString<8> text;
    text.append("");
    EXPECT_TRUE(text.empty());
    text.append("abcdef");
    text.reserve(100);
    EXPECT_TRUE(text.onHeap());
    EXPECT_GE(text.capacity(), 101u);
    EXPECT_STREQ(text.c_str(), "abcdef");
    text.append(std::string(300, 'z'));
    EXPECT_EQ(text.length(), 306u);
    EXPECT_EQ(text.view().substr(0, 7), "abcdefz");

    // Without any inline storage, c_str must still give an empty string before the first append.
    SmallStringBase bare;
    EXPECT_STREQ(bare.c_str(), "");
    bare.append("grows from nothing");
    EXPECT_STREQ(bare.c_str(), "grows from nothing");
}

TEST(SmallString, FormatsThroughFmt)
{
    SmallStackString<16> text;
    // Width 10 puts four spaces before the six characters of 1.5000.
    text.appendFormat("[{:10.4f}] ", 1.5f);
    text.appendFormat("{} {:08X}", "draw", 0xBEEFu);
    EXPECT_STREQ(text.c_str(), "[    1.5000] draw 0000BEEF");

    SmallStackString<4> small;
    small.appendFormat("{}", std::string(1000, 'k'));
    EXPECT_EQ(small.length(), 1000u);
}

} // namespace
