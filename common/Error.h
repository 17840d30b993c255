// The record through which failing operations report why. Operations take an
// optional Error pointer as their last argument; null means the caller does
// not want the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Error {
public:
    enum class Kind : uint32_t { None = 0, Errno = 1, Text = 3, Win32 = 4, HResult = 5 };

    Error() = default;

    Kind kind() const { return kind_; }
    const std::string& description() const { return description_; }
    bool isValid() const { return kind_ != Kind::None; }

    // Setters replace both the kind and the description. Those marked "null
    // ignored" do nothing for a null record.
    static void assignErrno(Error* err, int value);                                           // null ignored
    static void assignErrnoPrefixed(Error* err, std::string_view prefix, int value);          // non-null
    static void assignText(Error* err, std::string_view text);                                // null ignored
    static void assignString(Error* err, std::string&& text);                                 // null ignored
    // System error codes; the text comes from the system category.
    static void assignWin32(Error* err, uint32_t code);                                       // null ignored
    static void assignWin32Prefixed(Error* err, std::string_view prefix, uint32_t code);      // null ignored
    // There is no system message table for HRESULTs here, so they always get
    // the fallback wording.
    static void assignHResultPrefixed(Error* err, std::string_view prefix, int32_t hresult);  // null ignored
    static Error fromHResult(int32_t hresult);

private:
    Kind kind_ = Kind::None;
    std::string description_;
};
