/*
 * Checks the error record: each setter replaces the kind and the whole description, built as an
 * optional prefix, the code and its system text. A null record is accepted by the setters tested
 * here, so callers that want no details can pass none.
 */
#include "Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(Error, DefaultIsNone)
{
    Error err;
    EXPECT_EQ(err.kind(), Error::Kind::None);
    EXPECT_TRUE(err.description().empty());
}

TEST(Error, SettersFillKindAndDescription)
{
    Error err;
    Error::assignErrnoPrefixed(&err, "open() failed: ", ENOENT);
    EXPECT_EQ(err.kind(), Error::Kind::Errno);
    EXPECT_EQ(err.description(), std::string("open() failed: errno 2: ") + std::strerror(ENOENT));

    // Nothing of the earlier text remains: the "open() failed: " prefix is gone.
    Error::assignErrno(&err, EACCES);
    EXPECT_EQ(err.description(), std::string("errno 13: ") + std::strerror(EACCES));

    Error::assignText(&err, "Path is empty.");
    EXPECT_EQ(err.kind(), Error::Kind::Text);
    EXPECT_EQ(err.description(), "Path is empty.");

    std::string moved = "moved text";
    Error::assignString(&err, std::move(moved));
    EXPECT_EQ(err.description(), "moved text");

    Error::assignWin32Prefixed(&err, "mkdir() failed: ", 2);
    EXPECT_EQ(err.kind(), Error::Kind::Win32);
    // Win32 codes take their text from strerror, so code 2 reads like errno 2.
    EXPECT_EQ(err.description(), std::string("mkdir() failed: Win32 Error 2: ") + std::strerror(2));

    Error::assignWin32(&err, 5);
    EXPECT_EQ(err.kind(), Error::Kind::Win32);
    EXPECT_EQ(err.description(), std::string("Win32 Error 5: ") + std::strerror(5));
}

TEST(Error, HResultsPrintEightUpperCaseDigits)
{
    // The code is negative as a signed value but prints as its unsigned bit pattern. Small codes
    // are padded, so 1 becomes 00000001.
    EXPECT_EQ(Error::fromHResult(static_cast<int32_t>(0x80070005)).description(),
              "HRESULT 80070005: <Could not resolve system error ID>");
    Error err;
    Error::assignHResultPrefixed(&err, "D3D: ", 1);
    EXPECT_EQ(err.kind(), Error::Kind::HResult);
    EXPECT_EQ(err.description(), "D3D: HRESULT 00000001: <Could not resolve system error ID>");
}

TEST(Error, NullRecordsAreIgnoredAndArgumentsStillConsumed)
{
    std::string text = "gone";
    Error::assignString(nullptr, std::move(text));
    // The string is consumed even when there is no record to take it.
    EXPECT_TRUE(text.empty());
    Error::assignErrno(nullptr, EIO);
    Error::assignText(nullptr, "x");
    Error::assignWin32Prefixed(nullptr, "p", 5);
    Error::assignHResultPrefixed(nullptr, "p", 5);
}

} // namespace
