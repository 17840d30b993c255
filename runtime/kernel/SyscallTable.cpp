// The system-call number table. Negative numbers are the interrupt-context
// forms of the console kernel (the calls whose names begin with i); only the
// forms listed here exist.
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "stubs/Stubs.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ps2_syscalls {

namespace {

// 0x7C: handled, and $v0 keeps its value.
void keepResult(uint8_t*, R5900Context*, PS2Runtime*) {}

// The number is signed because the interrupt forms are negative. One handler may appear under
// several numbers.
struct SyscallEntry {
    int32_t number;
    GuestFunction handler;
};

// Rows may stand in any order, since the table is sorted below. A negative number is not simply
// the interrupt form of the same positive one: 0x5A is CopyGuestMemory, while -0x5A is
// iReferEventFlagStatus, whose thread form is 0x59. Check both signs before adding a row.
constexpr SyscallEntry kUnsortedTable[] = {
    {0x01, noOpSyscall}, {0x61, noOpSyscall}, {0x62, noOpSyscall}, {0x64, noOpSyscall},
    {0x78, noOpSyscall}, {0x85, noOpSyscall}, {-0x68, noOpSyscall}, {-0x78, noOpSyscall},
    {0x02, GsSetCrt},
    {0x04, ExitThread}, {0x23, ExitThread},
    {0x10, AddIntcHandler},
    {0x11, RemoveIntcHandler},
    {0x12, AddDmacHandler},
    {0x13, RemoveDmacHandler},
    {0x14, EnableIntc}, {-0x1A, EnableIntc},
    {0x15, DisableIntc}, {-0x1B, DisableIntc},
    {0x16, EnableDmac}, {-0x1C, EnableDmac},
    {0x17, DisableDmac}, {-0x1D, DisableDmac},
    {0x18, SetAlarm}, {0xFC, SetAlarm}, {-0x1E, SetAlarm}, {-0xFD, SetAlarm},
    {0x19, ReleaseAlarm}, {0xFE, ReleaseAlarm}, {-0x1F, ReleaseAlarm}, {-0xFF, ReleaseAlarm},
    {0x20, CreateThread},
    {0x21, DeleteThread},
    {0x22, StartThread},
    {0x24, ExitDeleteThread},
    {0x25, TerminateThread}, {-0x26, TerminateThread},
    {0x29, ChangeThreadPriority},
    {-0x2A, iChangeThreadPriority},
    {0x2B, RotateThreadReadyQueue},
    {-0x2C, iRotateThreadReadyQueue},
    {0x2D, ReleaseWaitThread},
    {-0x2E, iReleaseWaitThread},
    {0x2F, GetThreadId}, {-0x2F, GetThreadId},
    {0x30, ReferThreadStatus},
    {-0x31, iReferThreadStatus},
    {0x32, SleepThread},
    {0x33, WakeupThread},
    {-0x34, iWakeupThread},
    {0x35, CancelWakeupThread},
    {-0x36, iCancelWakeupThread},
    {0x37, SuspendThread}, {-0x38, SuspendThread},
    {0x39, ResumeThread}, {-0x3A, ResumeThread},
    {0x3C, PrepareMainThread},
    {0x3D, PrepareHeap},
    {0x3E, QueryHeapEnd},
    {0x40, CreateSema},
    {0x41, DeleteSema},
    {-0x49, iDeleteSema},
    {0x42, SignalSema},
    {-0x43, iSignalSema},
    {0x44, WaitSema},
    {0x45, PollSema}, {-0x46, PollSema},
    {0x47, ReferSemaStatus},
    {-0x48, iReferSemaStatus},
    {0x4A, SetOsdConfigParam},
    {0x4B, GetOsdConfigParam},
    {0x50, CreateEventFlag},
    {0x51, DeleteEventFlag},
    {0x52, SetEventFlag},
    {-0x53, iSetEventFlag},
    {0x54, ClearEventFlag}, {-0x55, ClearEventFlag},
    {0x56, WaitEventFlag},
    {0x57, PollEventFlag},
    {-0x58, iPollEventFlag},
    {0x59, ReferEventFlagStatus},
    {-0x5A, iReferEventFlagStatus},
    {0x5A, CopyGuestMemory},
    {0x5B, ReadSyscallVector},
    {0x5C, EnableIntcHandler}, {-0x5C, EnableIntcHandler},
    {0x5D, DisableIntcHandler}, {-0x5D, DisableIntcHandler},
    {0x5E, EnableDmacHandler}, {-0x5E, EnableDmacHandler},
    {0x5F, DisableDmacHandler}, {-0x5F, DisableDmacHandler},
    {0x6E, SetOsdConfigParam2},
    {0x6F, GetOsdConfigParam2},
    {0x70, GsGetIMR},
    {-0x70, iGsGetIMR},
    {0x71, GsPutIMR},
    {-0x71, iGsPutIMR},
    {0x73, RegisterVsyncFlags},
    {0x74, InstallSyscall},
    {0x76, ps2_stubs::sceSifDmaStat}, {-0x76, ps2_stubs::sceSifDmaStat},
    {0x77, ps2_stubs::sceSifSetDma}, {-0x77, ps2_stubs::sceSifSetDma},
    {0x7C, keepResult}, {-0x7C, keepResult},
    {0x7F, QueryMemorySize},
    {0x82, ResetTlbEntries},
    {0x83, FindWordInRange},
};

// Taken from the rows themselves, so adding or removing one needs no count to be kept up by hand.
constexpr size_t kTableSize = std::size(kUnsortedTable);

// Sorted by number at compile time, so a lookup is a binary search.
constexpr std::array<SyscallEntry, kTableSize> sortedTable()
{
    // Works on a std::array because a function cannot return a built-in array, and the copy leaves
    // the constexpr source untouched. After the sort the negative numbers come first: the table
    // runs from -0xFF to 0xFE.
    std::array<SyscallEntry, kTableSize> table{};
    std::copy(std::begin(kUnsortedTable), std::end(kUnsortedTable), table.begin());
    std::sort(table.begin(), table.end(),
              [](const SyscallEntry& a, const SyscallEntry& b) { return a.number < b.number; });
    return table;
}

// Being constexpr, the sorted table is built by the compiler, so lookups never depend on start-up
// initialisation order.
constexpr std::array<SyscallEntry, kTableSize> kTable = sortedTable();

// Comparing neighbours is enough because equal numbers stand side by side after the sort; on an
// unsorted table this would miss duplicates.
constexpr bool numbersUnique()
{
    for (size_t i = 1; i < kTable.size(); ++i) {
        if (kTable[i - 1].number == kTable[i].number)
            return false;
    }
    return true;
}
// With a number bound twice, a lookup would reach just one of the rows, and std::sort does not
// promise which of two equal rows comes first. The build stops instead.
static_assert(numbersUnique(), "a system-call number is bound twice");

}  // namespace

// Returns null for an unbound number, so the caller must test the answer. lower_bound finds the
// first entry not below the number: 0x03 lands on the entry for 0x04, the numbers differ, and the
// answer is null. For 0xFF it lands past the last entry, which is why the end test must come
// before the dereference.
GuestFunction findSyscallHandler(int32_t number)
{
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), number,
                                     [](const SyscallEntry& entry, int32_t n) { return entry.number < n; });
    return it != kTable.end() && it->number == number ? it->handler : nullptr;
}

// Counts bound numbers, not distinct handlers; noOpSyscall alone accounts for eight.
int syscallTableSize()
{
    return int(kTableSize);
}

}  // namespace ps2_syscalls
