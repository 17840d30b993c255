// The printf-style log wrappers of the GS code, each with a fixed level and
// colour. GSErrorPrintf and GSWarningPrintf log at level 3 (info), so they
// show only when the host threshold is raised.
#pragma once

#define GS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

void GSErrorPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void GSWarningPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void GSInfoPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void GSColorPrintf(int colour, const char* format, ...) GS_PRINTF_FORMAT(2, 3);
void GSDevErrorPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void GSDevWarningPrintf(const char* format, ...) GS_PRINTF_FORMAT(1, 2);
void LogDebugFormat(const char* format, ...) GS_PRINTF_FORMAT(1, 2);

// Colour codes by use in the GS code.
inline constexpr int kLogColourDefault = 0;
inline constexpr int kLogColourError = 12;
inline constexpr int kLogColourWarning = 16;
