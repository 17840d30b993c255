// printf to standard output for the host's reports (frame rate, display
// trace); one place to redirect them.
#pragma once

namespace kelvanegs {

[[gnu::format(printf, 1, 2)]] int hostPrintf(const char* format, ...);

} // namespace kelvanegs
