// The MD5 digest of RFC 1321, as the shader and program caches key their
// entries by it (nettle does the work).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

using Md5Digest = std::array<uint8_t, 16>;

class Md5Hash {
public:
    Md5Hash();
    ~Md5Hash();
    Md5Hash(const Md5Hash&) = delete;
    Md5Hash& operator=(const Md5Hash&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The digest of everything given so far; the hash starts over after it.
    Md5Digest Final();

    static Md5Digest Of(const void* data, size_t size);
    static Md5Digest Of(std::string_view text) { return Of(text.data(), text.size()); }

private:
    struct State;
    std::unique_ptr<State> m_state;
};
