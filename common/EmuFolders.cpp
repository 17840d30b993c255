/*
 * Defines the process-wide folder strings, which start empty until assigned.
 */
#include "EmuFolders.h"

std::string EmuCacheFolder;
std::string EmuLogFolder;
