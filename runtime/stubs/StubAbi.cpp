/*
 * Helpers behind the stubs' log lines; 64 bits take at most 16 hex digits, so text[20] suffices.
 */
#include "StubAbi.h"

#include <cstdio>
#include <iostream>

namespace stub_abi {

std::string hex(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

void writeErrorLine(const std::string& text)
{
    std::cerr << text << std::endl;
}

}  // namespace stub_abi
