// A growable, always zero-terminated character buffer that starts in inline
// storage and moves to the heap only when it outgrows it. The log builds its
// console lines in one.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

class SmallStringBase {
public:
    SmallStringBase() = default;
    SmallStringBase(const SmallStringBase&) = delete;
    SmallStringBase& operator=(const SmallStringBase&) = delete;
    ~SmallStringBase();

    const char* c_str() const { return data_ ? data_ : ""; }
    const char* data() const { return data_; }
    uint32_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    // Buffer size in bytes, the terminating zero included.
    uint32_t capacity() const { return capacity_; }
    bool onHeap() const { return onHeap_ != 0; }
    std::string_view view() const { return {c_str(), length_}; }

    // Makes room for n characters and the terminator.
    void reserve(uint32_t n);
    void appendChar(char c);
    void append(std::string_view text);

    template <typename... Args>
    void appendFormat(fmt::format_string<Args...> format, Args&&... args)
    {
        appendFormatArgs(format, fmt::make_format_args(args...));
    }
    void appendFormatArgs(fmt::string_view format, fmt::format_args args);

    void clear();

protected:
    // For the sized variants: the inline array of `size` bytes, terminator
    // included.
    void attachInline(char* storage, uint32_t size);

private:
    void makeRoom(uint32_t count);
    void growTo(uint32_t newCapacity, int line);

    char* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t onHeap_ = 0;
};

template <uint32_t N>
class SmallStackString : public SmallStringBase {
public:
    SmallStackString() { attachInline(storage_, N + 1); }

private:
    char storage_[N + 1];
};
