/*
 * Fills an Error record with a kind and a readable description, from an errno value, a system
 * code, an HRESULT or plain text. The errno and Win32 setters ask a helper for the system's
 * wording and use a fixed phrase when it has none, so the number is kept in the text either way.
 */
#include "Error.h"

#include <fmt/format.h>

#include <cstring>
#include <system_error>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// GNU strerror_r may return a static text instead of filling the buffer.
const char* ErrnoText(int value, char* buffer, size_t size)
{
    // Cleared first so that a call which leaves the buffer untouched reads as no text. The result
    // may point into this buffer, so the caller must keep it alive while using the text.
    buffer[0] = '\0';
#if defined(_WIN32)
    return (::strerror_s(buffer, size, value) == 0 && buffer[0]) ? buffer : nullptr;
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = ::strerror_r(value, buffer, size);
    return (text && *text) ? text : nullptr;
#else
    return (::strerror_r(value, buffer, size) == 0 && buffer[0]) ? buffer : nullptr;
#endif
}

std::string SystemText(uint32_t code)
{
#if defined(_WIN32)
    // The system's own message table: the C++ library answers "Unknown
    // error code" for a code it has no text for.
    char buffer[512];
    // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed for
    // them. On failure the length is 0 and the text comes out empty.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof(buffer), nullptr);
    std::string text(buffer, length);
#else
    std::string text = std::system_category().message(static_cast<int>(code));
#endif
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace

void Error::assignErrno(Error* err, int value)
{
    if (err)
        assignErrnoPrefixed(err, {}, value);
}

void Error::assignErrnoPrefixed(Error* err, std::string_view prefix, int value)
{
    char buffer[128];
    // There is no null test here; assignErrno makes it for its callers. Prefix "mkdir() failed: "
    // and value 2 give a text that starts "mkdir() failed: errno 2: ".
    err->kind_ = Kind::Errno;
    if (const char* text = ErrnoText(value, buffer, sizeof(buffer)))
        err->description_ = fmt::format("{}errno {}: {}", prefix, value, text);
    else
        err->description_ = fmt::format("{}errno {}: <Could not get error message>", prefix, value);
}

void Error::assignText(Error* err, std::string_view text)
{
    if (!err)
        return;
    err->kind_ = Kind::Text;
    err->description_.assign(text);
}

void Error::assignString(Error* err, std::string&& text)
{
    // Taken before the null test, so the caller's string ends up empty even when no record wants
    // the text.
    std::string taken = std::move(text);
    text.clear();
    if (!err)
        return;
    err->kind_ = Kind::Text;
    err->description_ = std::move(taken);
}

void Error::assignWin32(Error* err, uint32_t code)
{
    assignWin32Prefixed(err, {}, code);
}

void Error::assignWin32Prefixed(Error* err, std::string_view prefix, uint32_t code)
{
    if (!err)
        return;
    err->kind_ = Kind::Win32;
    const std::string text = SystemText(code);
    if (!text.empty())
        err->description_ = fmt::format("{}Win32 Error {}: {}", prefix, code, text);
    else
        err->description_ = fmt::format("{}Win32 Error {}: <Could not resolve system error ID>", prefix, code);
}

void Error::assignHResultPrefixed(Error* err, std::string_view prefix, int32_t hresult)
{
    if (!err)
        return;
    err->kind_ = Kind::HResult;
    // The cast keeps a minus sign out of the hex digits: -2147467259 prints as 80004005.
    err->description_ = fmt::format("{}HRESULT {:08X}: <Could not resolve system error ID>", prefix,
                                    static_cast<uint32_t>(hresult));
}

Error Error::fromHResult(int32_t hresult)
{
    Error err;
    assignHResultPrefixed(&err, {}, hresult);
    return err;
}
