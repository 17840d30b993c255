#include "SmallString.h"

#include "Assertions.h"

#include <cstdlib>
#include <cstring>

namespace {

// Continuing would write past the old buffer, so even Ignore ends here.
[[noreturn]] void AllocationFailed(int line)
{
    ReportAssertionFailure("common/SmallString", line, "SmallStringBase::reserve", "Memory allocation failed.");
    AbortAfterFailedCheck();
}

} // namespace

SmallStringBase::~SmallStringBase()
{
    if (onHeap_)
        std::free(data_);
}

void SmallStringBase::attachInline(char* storage, uint32_t size)
{
    data_ = storage;
    capacity_ = size;
    length_ = 0;
    onHeap_ = 0;
    data_[0] = '\0';
}

void SmallStringBase::growTo(uint32_t newCapacity, int line)
{
    if (onHeap_) {
        char* grown = static_cast<char*>(std::realloc(data_, newCapacity));
        if (!grown) {
            AllocationFailed(line);
        }
        data_ = grown;
    } else {
        char* grown = static_cast<char*>(std::malloc(newCapacity));
        if (!grown) {
            AllocationFailed(line);
        }
        if (length_ > 0)
            std::memcpy(grown, data_, length_);
        grown[length_] = '\0';
        data_ = grown;
        onHeap_ = 1;
    }
    capacity_ = newCapacity;
}

void SmallStringBase::reserve(uint32_t n)
{
    if (capacity_ < n + 1)
        growTo(n + 1, onHeap_ ? 68 : 79);
}

void SmallStringBase::makeRoom(uint32_t count)
{
    const uint32_t required = length_ + count + 1;
    if (capacity_ >= required)
        return;
    const uint32_t doubled = capacity_ * 2;
    growTo(doubled > required ? doubled : required, onHeap_ ? 68 : 79);
}

void SmallStringBase::appendChar(char c)
{
    makeRoom(1);
    data_[length_++] = c;
    data_[length_] = '\0';
}

void SmallStringBase::append(std::string_view text)
{
    if (text.empty())
        return;
    makeRoom(static_cast<uint32_t>(text.size()));
    std::memcpy(data_ + length_, text.data(), text.size());
    length_ += static_cast<uint32_t>(text.size());
    data_[length_] = '\0';
}

void SmallStringBase::clear()
{
    length_ = 0;
    if (data_)
        data_[0] = '\0';
}

void SmallStringBase::appendFormatArgs(fmt::string_view format, fmt::format_args args)
{
    fmt::basic_memory_buffer<char, 256> formatted;
    fmt::vformat_to(std::back_inserter(formatted), format, args);
    append(std::string_view(formatted.data(), formatted.size()));
}
