// LY1_TRACE is free text: a word found anywhere in it switches on that
// word's trace lines, so "synthcmd" also switches on "synth" and any
// separator (or none) will do. Header-only: the GS library and the game,
// which links no common library, both read it.
#pragma once

#include <cstdlib>
#include <cstring>

// Whether the trace text holds the word anywhere (a null text holds none).
inline bool TraceTextHas(const char* trace, const char* word)
{
    return trace != nullptr && std::strstr(trace, word) != nullptr;
}

// Whether LY1_TRACE, as it is now, asks for the word's trace lines.
inline bool TraceRequested(const char* word)
{
    return TraceTextHas(std::getenv("LY1_TRACE"), word);
}
