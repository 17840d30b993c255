// Formatting into std::string, substring replacement and conversion between
// UTF-8, code points and wide strings.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Inserted text is never rescanned; an empty search string changes nothing.
void StringReplaceAll(std::string& subject, std::string_view search, std::string_view replacement);

// Values above U+10FFFF append U+FFFD.
void StringAppendUtf8(std::string& out, uint32_t codePoint);

inline constexpr uint32_t kInvalidCodePoint = 0xFFFFFFFFu;

// Decodes one sequence chosen by its lead byte alone (continuation bytes are
// not checked) and returns its length; an unusable lead or too few bytes gives
// kInvalidCodePoint with length 1.
size_t DecodeUtf8(const char* bytes, size_t available, uint32_t* codePoint);
// One well-formed sequence (no overlong form, no surrogate, nothing above
// U+10FFFF) and its length; any other start gives kInvalidCodePoint with
// length 1, so each byte of a broken sequence is one invalid unit. Needs at
// least one byte available.
size_t DecodeUtf8Strict(const char* bytes, size_t available, uint32_t* codePoint);

// Strict conversions: every byte or unit that is not part of a well-formed
// sequence becomes U+FFFD. wchar_t holds UTF-32 on Linux and UTF-16 where it
// is 16 bits wide.
std::wstring Utf8ToWide(std::string_view utf8);
bool Utf8ToWide(std::wstring& out, std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
bool WideToUtf8(std::string& out, std::wstring_view wide);
