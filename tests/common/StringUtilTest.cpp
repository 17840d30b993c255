/*
 * Checks UTF-8 decoding and encoding, wide string conversion, text replacement and printf-style
 * formatting. The two decoders run through similar tables: the strict one rejects overlong forms
 * that the other accepts. Both report a bad sequence as length 1 with kInvalidCodePoint, so a
 * caller can step on by one byte.
 */
#include "StringUtil.h"

#include <gtest/gtest.h>

namespace {

// One decoder call: available is the byte count passed in, which may be smaller than bytes holds,
// to act out a cut-off sequence. The last two fields are the expected results.
struct DecodeCase {
    std::string bytes;
    size_t available;
    size_t length;
    uint32_t codePoint;
};

TEST(StringUtil, DecodeUtf8ChoosesTheFormByTheLeadByte)
{
    // C3 A9 gives 0xE9 with both bytes available, but is invalid with length 1 when only the first
    // may be read.
    const DecodeCase cases[] = {
        {"A", 1, 1, 'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xC3\xA9", 1, 1, kInvalidCodePoint},
        {"\x80", 1, 1, kInvalidCodePoint},
        {"\xF5\x80\x80\x80", 4, 1, kInvalidCodePoint},
        {"\xE2\x82\xAC", 3, 3, 0x20AC},
        {"\xF0\x9F\x8E\xB8", 4, 4, 0x1F3B8},
        {"\xF0\x9F\x8E", 3, 1, kInvalidCodePoint},
        // Overlong forms are accepted as decoded.
        {"\xC0\x80", 2, 2, 0},
    };
    for (const DecodeCase& c : cases) {
        uint32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.available, &codePoint), c.length) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
    }
}

TEST(StringUtil, DecodeUtf8StrictTakesWellFormedSequencesOnly)
{
    // C0 80 has length 1 here, where the lenient decoder takes 2 bytes and yields 0. F4 90 80 80
    // would be 0x110000, one past the last code point. The literal before "A" is split because A
    // would otherwise be read as another hex digit of the escape.
    const DecodeCase cases[] = {
        {"A", 1, 1, 'A'},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xEF\xBF\xBD", 3, 3, 0xFFFD},
        {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
        {"\xC3\xA9", 1, 1, kInvalidCodePoint},
        {"\xE2\x82" "A", 3, 1, kInvalidCodePoint},
        // Overlong forms, surrogates and values past U+10FFFF.
        {"\xC0\x80", 2, 1, kInvalidCodePoint},
        {"\xE0\x82\x9B", 3, 1, kInvalidCodePoint},
        {"\xF0\x80\x80\xAF", 4, 1, kInvalidCodePoint},
        {"\xED\xA0\x80", 3, 1, kInvalidCodePoint},
        {"\xED\xBF\xBF", 3, 1, kInvalidCodePoint},
        {"\xF4\x90\x80\x80", 4, 1, kInvalidCodePoint},
    };
    for (const DecodeCase& c : cases) {
        uint32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8Strict(c.bytes.data(), c.available, &codePoint), c.length) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
    }
}

TEST(StringUtil, AppendUtf8EncodesEveryRangeAndReplacesTooLargeValues)
{
    const std::pair<uint32_t, std::string> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [codePoint, expected] : cases) {
        // The function appends, so each case needs a fresh string.
        std::string out;
        StringAppendUtf8(out, codePoint);
        EXPECT_EQ(out, expected) << std::hex << codePoint;
    }
}

TEST(StringUtil, WideConversionsRoundTripAndReplaceInvalidInput)
{
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8";
    const std::wstring wide = Utf8ToWide(text);
    EXPECT_EQ(WideToUtf8(wide), text);
    // With a 4-byte wchar_t each code point is one element and the literal can be compared
    // directly.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(wide, std::wstring(L"caf\u00E9 \u20AC \U0001F3B8"));
    }

    // Each byte outside a well-formed sequence becomes one U+FFFD.
    EXPECT_EQ(WideToUtf8(Utf8ToWide("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xC3")), "\xEF\xBF\xBD");
    // The lead byte and its continuation are replaced separately, and the A that broke the
    // sequence is kept.
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xE2\x82" "A")), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(Utf8ToWide("").empty());
}

TEST(StringUtil, ReplaceAllNeverRescansInsertedText)
{
    std::string subject = "aaa";
    // The replacement contains the search text, so rescanning it would never finish. Each of the
    // three original letters is doubled once, giving six.
    StringReplaceAll(subject, "a", "aa");
    EXPECT_EQ(subject, "aaaaaa");

    std::string source = "x\n#include \"ffx_a.h\"\ny #include \"ffx_a.h\"";
    StringReplaceAll(source, "#include \"ffx_a.h\"", "A();");
    EXPECT_EQ(source, "x\nA();\ny A();");

    std::string unchanged = "abc";
    // An empty search text matches nothing, and neither does one longer than the subject.
    StringReplaceAll(unchanged, "", "z");
    StringReplaceAll(unchanged, "abcd", "z");
    EXPECT_EQ(unchanged, "abc");
}

TEST(StringUtil, StringFormatSizesTheResult)
{
    EXPECT_EQ(StringFormat("%s-%04d", "gs", 7), "gs-0007");
    EXPECT_EQ(StringFormat("%s", ""), "");
    // Long enough that the result has to be sized from the formatted length: 5001 characters.
    const std::string longText(5000, 'q');
    EXPECT_EQ(StringFormat("%s!", longText.c_str()), longText + "!");
}

} // namespace
