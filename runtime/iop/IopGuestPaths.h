// How the IOP side reads guest device paths: the device kind of a path, the
// module name the registry keys modules by, and the host file behind a path.
// The host mapping takes only "host0:" paths, below the host folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vaxo::iop {

enum class IopDeviceKind : int { Invalid = 0, Host = 1, Disc = 2, MemoryCard = 3, Rom = 4, Native = 5 };

IopDeviceKind iopDeviceKind(std::string_view guestPath);
// The last path component, lower-cased, without a trailing ".irx"; empty for
// a path of an unknown device.
std::string iopModuleName(std::string_view guestPath);
// Empty when the path has no host file: another device, or a path that would
// leave the folder.
std::filesystem::path resolveIopHostPath(std::string_view guestPath, const std::filesystem::path& hostFolder);

}  // namespace vaxo::iop
