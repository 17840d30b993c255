// The numbered dump files of shaders that failed to compile, shared by the
// GL and HLSL compilers: one process-wide counter starting at 1, the files
// "kelvane_bad_shader_{n}.txt" in EmuLogFolder.
#pragma once

#include "HostFile.h"

// The number the next dump takes.
int NextBadShaderDumpNumber();

// Takes the next number and opens its file for binary writing (replacing an
// older one). Null when the file cannot be opened, and when no log folder is
// set: the dump is then skipped with a warning line, never written at the
// file-system root.
OwnedHostFile OpenBadShaderDump();
