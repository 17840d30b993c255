/*
 * Formats printf-style text into strings, replaces substrings, and converts between UTF-8 and wide
 * text one code point at a time. DecodeUtf8Strict feeds Utf8ToWide, and WideToUtf8 feeds
 * StringAppendUtf8. Malformed input does not fail a conversion but turns into the replacement
 * character, so the bool results are constant.
 */
#include "StringUtil.h"

#include <cstdio>

std::string StringFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = StringFormatV(format, args);
    va_end(args);
    return result;
}

// Measures with a first vsnprintf pass and writes with a second; each consumes its own copy,
// because a va_list cannot be read twice. An encoding error (negative length) gives an empty
// string, just as empty output does.
std::string StringFormatV(const char* format, va_list args)
{
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    va_list writing;
    va_copy(writing, args);
    // The extra byte is the terminator, which lands on the string's own zero.
    std::vsnprintf(result.data(), static_cast<size_t>(length) + 1, format, writing);
    va_end(writing);
    return result;
}

void StringReplaceAll(std::string& subject, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return;
    size_t position = 0;
    // The position never passes the end, so the subtraction cannot wrap. Replacing "aa" by "a" in
    // "aaaa" gives "aaa" with position 1, then "aa" with position 2, and stops.
    while (subject.size() - position >= search.size()) {
        const size_t found = subject.find(search, position);
        if (found == std::string::npos)
            break;
        subject.replace(found, search.size(), replacement);
        position = found + replacement.size();
    }
}

// U+20AC becomes E2 82 AC. Surrogate values are not filtered here and would come out as three
// bytes, which is why WideToUtf8 replaces them first.
void StringAppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append("\xEF\xBF\xBD");
    }
}

size_t DecodeUtf8(const char* bytes, size_t available, uint32_t* codePoint)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // With no bytes, 0x80 stands in as a lead that no branch accepts. The result is still length
    // 1, so a caller's loop must test for the end itself.
    const unsigned lead = available > 0 ? b[0] : 0x80;
    if (available > 0 && lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    if (lead >= 0xC0 && lead <= 0xDF && available >= 2) {
        *codePoint = ((lead & 0x1Fu) << 6) | (b[1] & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && available >= 3) {
        *codePoint = ((lead & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && available >= 4) {
        *codePoint = ((lead & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
        return 4;
    }
    *codePoint = kInvalidCodePoint;
    return 1;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

} // namespace

size_t DecodeUtf8Strict(const char* bytes, size_t available, uint32_t* out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned lead = b[0];
    size_t length;
    uint32_t value;
    uint32_t minimum;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 are left out because they could only spell values below 0x80.
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        *out = kInvalidCodePoint;
        return 1;
    }
    if (available < length) {
        *out = kInvalidCodePoint;
        return 1;
    }
    for (size_t i = 1; i < length; i++) {
        if ((b[i] & 0xC0) != 0x80) {
            *out = kInvalidCodePoint;
            return 1;
        }
        value = (value << 6) | (b[i] & 0x3F);
    }
    // Rejects what the lead alone cannot: E0 9F BF gives 0x7FF, below the three-byte minimum; ED
    // A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *out = kInvalidCodePoint;
        return 1;
    }
    *out = value;
    return length;
}

bool Utf8ToWide(std::wstring& out, std::string_view utf8)
{
    out.clear();
    // One byte never yields more than one wide unit, so this is enough.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t c;
        i += DecodeUtf8Strict(utf8.data() + i, utf8.size() - i, &c);
        if (c == kInvalidCodePoint)
            c = kReplacement;
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0x10000) {
                // U+1F600 leaves 0xF600, which splits into D83D and DE00.
                c -= 0x10000;
                out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

std::wstring Utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    Utf8ToWide(out, utf8);
    return out;
}

bool WideToUtf8(std::string& out, std::wstring_view wide)
{
    out.clear();
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); i++) {
        uint32_t c = static_cast<uint32_t>(wide[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
                const uint32_t low = static_cast<uint32_t>(wide[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i++;
                }
            }
        }
        // With a 16-bit wchar_t only unpaired surrogates are left here; with 32 bits no pairs are
        // joined, so every surrogate value is replaced.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = kReplacement;
        StringAppendUtf8(out, c);
    }
    return true;
}

std::string WideToUtf8(std::wstring_view wide)
{
    std::string out;
    WideToUtf8(out, wide);
    return out;
}
