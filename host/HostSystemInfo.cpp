/*
 * Asks Linux and the CPUID instruction about the processor and the process, and turns a refused or
 * failed query into a plain result such as 0, false or "unknown". The functions keep no state
 * between calls, so they can be called in any order. The brand string is gathered as raw register
 * bytes in one function and cleaned in another, which therefore works on any 48 bytes.
 */
#include "HostSystemInfo.h"

#include <cpuid.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvanegs {

namespace {
// A lower nice value means a higher priority. Linux normally refuses a negative one to an
// unprivileged process, so false from raiseProcessPriority is an ordinary outcome.
constexpr int kAboveNormalNice = -5;
constexpr unsigned kBrandFirstLeaf = 0x80000002u, kBrandLastLeaf = 0x80000004u;
} // namespace

bool raiseProcessPriority()
{
    errno = 0;
    return setpriority(PRIO_PROCESS, 0, kAboveNormalNice) == 0;
}

int processCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

std::string trimProcessorBrand(const char* brand48)
{
    // The length is given explicitly because the 48 bytes need not end in a NUL.
    std::string brand(brand48, 48);
    while (!brand.empty() && (brand.back() == ' ' || brand.back() == '\0'))
        brand.pop_back();
    const std::size_t first = brand.find_first_not_of(' ');
    brand = first == std::string::npos ? std::string() : brand.substr(first);
    if (brand.find('\0') != std::string::npos)
        brand.resize(brand.find('\0'));
    return brand.empty() ? std::string("unknown") : brand;
}

std::string processorName()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0x80000000 returns the highest extended leaf in EAX; the brand needs all leaves up to
    // 0x80000004.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < kBrandLastLeaf)
        return "unknown";
    char brand[48];
    for (unsigned leaf = kBrandFirstLeaf; leaf <= kBrandLastLeaf; ++leaf) {
        __get_cpuid(leaf, &a, &b, &c, &d);
        const unsigned regs[4] = {a, b, c, d};
        // Each leaf yields 16 characters in the order EAX, EBX, ECX, EDX, so leaf 0x80000003 fills
        // bytes 16 to 31.
        std::memcpy(brand + (leaf - kBrandFirstLeaf) * 16, regs, 16);
    }
    return trimProcessorBrand(brand);
}

std::uint64_t workingSetBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    // The second field of statm counts resident pages, hence the multiplication by the page size.
    return read == 2 ? resident * std::uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

bool startsVu1Thread(std::int32_t setting, int cpus)
{
    return setting == 1 || (setting == -1 && cpus >= 2);
}

} // namespace kelvanegs

void takeVu1RunnerStats(Vu1Stats& stats)
{
    stats = calibrateTsc();
}
