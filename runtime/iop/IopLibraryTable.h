// The export tables that loaded IRX modules register with loadcore, and the
// recogniser of import stubs: modules are not linked at load time, a call is
// recognised each time the pc lands on a stub.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo::iop {

class IopBus;

inline constexpr uint32_t kIopImportTableMagic = 0x41E00000;
inline constexpr uint32_t kIopExportTableMagic = 0x41C00000;
inline constexpr uint32_t kIopStubReturn = 0x03E00008;  // jr ra
inline constexpr uint32_t kIopStubIndexHigh = 0x2400;   // addiu r0, r0, index
// A version query with this bit set takes only libraries of the same major version.
inline constexpr uint32_t kIopVersionSameMajor = 0x10000;

struct IopImportCall {
    std::string library;
    uint16_t index = 0;
    uint16_t version = 0;
};

struct IopLibraryRecord {
    uint32_t address = 0;
    uint16_t version = 0;
    std::string name;
    std::vector<uint32_t> entries;
};

class IopLibraryTable {
public:
    explicit IopLibraryTable(IopBus& bus) : bus(bus) {}

    std::optional<IopImportCall> findImport(uint32_t pc) const;
    bool registerLibrary(uint32_t address);
    bool releaseLibrary(uint32_t address);
    const IopLibraryRecord* findLibrary(std::string_view name, uint32_t versionQuery) const;
    uint32_t findLibraryAddress(std::string_view name, uint32_t versionQuery) const;
    uint32_t findExport(std::string_view name, uint32_t index, uint32_t versionQuery) const;
    int32_t setLibraryMode(uint32_t address, uint32_t bits);
    void reset() { libraries.clear(); }

private:
    std::string readName(uint32_t address) const;

    IopBus& bus;
    std::map<uint32_t, IopLibraryRecord> libraries;  // by physical table address
};

// Whole-name comparison without regard to ASCII case.
bool sameLibraryName(std::string_view a, std::string_view b);

}  // namespace vaxo::iop
