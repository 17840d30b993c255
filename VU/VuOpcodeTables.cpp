// The opcode tables of the micro mode. Slots whose handlers are not written
// yet hold unknownOpcode, as unassigned encodings do.
#include "VuOpcodeTables.h"
#include "VuJitState.h"

#include "GSLog.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

namespace {

// Builds the tables that map VU instruction words to handlers, and routes each word through them.
// A dispatch function stores the word in the state and indexes the first-level table; the slot
// holds either a handler or a small function that indexes a further table with another field of
// the same word. Analysis and emission follow the same route, with the pass number handed through
// unchanged. Every table starts out filled with unknownOpcode, so a lookup ends in a callable
// function even for an encoding that has no instruction.
template <size_t N>
constexpr std::array<MicroOpHandler, N> unassigned()
{
    std::array<MicroOpHandler, N> table{};
    table.fill(&unknownOpcode);
    return table;
}

// A 64-slot table whose slots 0x3C-0x3F lead to the four sub-tables.
constexpr std::array<MicroOpHandler, 64> withSubTables(MicroOpHandler ext0, MicroOpHandler ext1, MicroOpHandler ext2,
                                                       MicroOpHandler ext3)
{
    // The low two bits of these slots number the sub-table: 0x3E & 3 is 2, so it leads to ext2.
    auto table = unassigned<64>();
    table[0x3C] = ext0;
    table[0x3D] = ext1;
    table[0x3E] = ext2;
    table[0x3F] = ext3;
    return table;
}

constexpr std::array<MicroOpHandler, 64> makeUpperTable()
{
    auto table = withSubTables(&upperExt0, &upperExt1, &upperExt2, &upperExt3);
    // The position in this list is the opcode, so entries must not be reordered or dropped. A
    // shorter list would still compile, but its tail would be null pointers that the loop copies
    // over unknownOpcode.
    const MicroOpHandler fmac[0x30] = {
        &vuJit_ADDbc,  &vuJit_ADDbc,  &vuJit_ADDbc,  &vuJit_ADDbc,  &vuJit_SUBbc,  &vuJit_SUBbc, &vuJit_SUBbc,
        &vuJit_SUBbc,  &vuJit_MADDbc, &vuJit_MADDbc, &vuJit_MADDbc, &vuJit_MADDw,  &vuJit_MSUBbc, &vuJit_MSUBbc,
        &vuJit_MSUBbc, &vuJit_MSUBbc, &vuJit_MAXbc,  &vuJit_MAXbc,  &vuJit_MAXbc,  &vuJit_MAXbc,  &vuJit_MINIbc,
        &vuJit_MINIbc, &vuJit_MINIbc, &vuJit_MINIbc, &vuJit_MULbc,  &vuJit_MULbc,  &vuJit_MULbc,  &vuJit_MULbc,
        &vuJit_MULq,   &vuJit_MAXi,   &vuJit_MULi,   &vuJit_MINIi,  &vuJit_ADDq,   &vuJit_MADDq,  &vuJit_ADDi,
        &vuJit_MADDi,  &vuJit_SUBq,   &vuJit_MSUBq,  &vuJit_SUBi,   &vuJit_MSUBi,  &vuJit_ADD,    &vuJit_MADD,
        &vuJit_MUL,    &vuJit_MAX,    &vuJit_SUB,    &vuJit_MSUB,   &vuJit_OPMSUB, &vuJit_MINI,
    };
    // Slots 0x30 to 0x3B are not covered and keep unknownOpcode.
    for (int slot = 0; slot < 0x30; ++slot)
        table[slot] = fmac[slot];
    return table;
}

// The first index is the sub-table, taken from the low two opcode bits, and the second is the fd
// field. Opcode 0x3D with fd 0x0A therefore selects tables[1][0x0A], MADDA.
constexpr std::array<std::array<MicroOpHandler, 32>, 4> makeUpperExtTables()
{
    std::array<std::array<MicroOpHandler, 32>, 4> tables{unassigned<32>(), unassigned<32>(), unassigned<32>(),
                                                          unassigned<32>()};
    // For the broadcast forms the sub-table number is the broadcast field, so the four tables
    // share a handler that has to read the field from the word. MULA with field 3 is the exception
    // and has its own.
    for (int bc = 0; bc < 4; ++bc) {
        tables[bc][0x00] = &vuJit_ADDAbc;
        tables[bc][0x01] = &vuJit_SUBAbc;
        tables[bc][0x02] = &vuJit_MADDAbc;
        tables[bc][0x03] = &vuJit_MSUBAbc;
        tables[bc][0x06] = bc == 3 ? &vuJit_MULAw : &vuJit_MULAbc;
    }
    const MicroOpHandler itof[4] = {&vuJit_ITOF0, &vuJit_ITOF4, &vuJit_ITOF12, &vuJit_ITOF15};
    const MicroOpHandler ftoi[4] = {&vuJit_FTOI0, &vuJit_FTOI4, &vuJit_FTOI12, &vuJit_FTOI15};
    // Here the sub-table number picks the fixed-point format instead: table 2 holds ITOF12 and
    // FTOI12.
    for (int k = 0; k < 4; ++k) {
        tables[k][0x04] = itof[k];
        tables[k][0x05] = ftoi[k];
    }
    // From here on one slot means a different instruction in each table. Slot 0x07, for example,
    // is MULAq, ABS, MULAi and CLIP in tables 0 to 3.
    tables[1][0x07] = &vuJit_ABS;
    tables[3][0x07] = &vuJit_CLIP;
    tables[2][0x0B] = &vuJit_OPMULA;
    tables[0][0x07] = &vuJit_MULAq;
    tables[2][0x07] = &vuJit_MULAi;
    tables[0][0x08] = &vuJit_ADDAq;
    tables[1][0x08] = &vuJit_MADDAq;
    tables[2][0x08] = &vuJit_ADDAi;
    tables[3][0x08] = &vuJit_MADDAi;
    tables[0][0x09] = &vuJit_SUBAq;
    tables[1][0x09] = &vuJit_MSUBAq;
    tables[2][0x09] = &vuJit_SUBAi;
    tables[3][0x09] = &vuJit_MSUBAi;
    tables[0][0x0A] = &vuJit_ADDA;
    tables[1][0x0A] = &vuJit_MADDA;
    tables[2][0x0A] = &vuJit_MULA;
    tables[0][0x0B] = &vuJit_SUBA;
    tables[1][0x0B] = &vuJit_MSUBA;
    // A real NOP needs its own entry; left to unknownOpcode it would be marked as a bad opcode.
    tables[3][0x0B] = &vuJit_NOP;
    return tables;
}

constexpr std::array<MicroOpHandler, 128> makeLowerTable()
{
    // Gaps in the numbering, such as 0x19 between FMEQ and FMAND, stay on unknownOpcode.
    auto table = unassigned<128>();
    table[0x00] = &vuJit_LQ;
    table[0x01] = &vuJit_SQ;
    table[0x04] = &vuJit_ILW;
    table[0x05] = &vuJit_ISW;
    table[0x08] = &vuJit_IADDIU;
    table[0x09] = &vuJit_ISUBIU;
    table[0x10] = &vuJit_FCEQ;
    table[0x11] = &vuJit_FCSET;
    table[0x12] = &vuJit_FCAND;
    table[0x13] = &vuJit_FCOR;
    table[0x14] = &vuJit_FSEQ;
    table[0x15] = &vuJit_FSSET;
    table[0x16] = &vuJit_FSAND;
    table[0x17] = &vuJit_FSOR;
    table[0x18] = &vuJit_FMEQ;
    table[0x1A] = &vuJit_FMAND;
    table[0x1B] = &vuJit_FMOR;
    table[0x1C] = &vuJit_FCGET;
    table[0x20] = &vuJit_B;
    table[0x21] = &vuJit_BAL;
    table[0x24] = &vuJit_JR;
    table[0x25] = &vuJit_JALR;
    table[0x28] = &vuJit_IBEQ;
    table[0x29] = &vuJit_IBNE;
    table[0x2C] = &vuJit_IBLTZ;
    table[0x2D] = &vuJit_IBGTZ;
    table[0x2E] = &vuJit_IBLEZ;
    table[0x2F] = &vuJit_IBGEZ;
    // The single way into the second level: the register-form instructions share this opcode and
    // are told apart by lowerFunction.
    table[0x40] = &lowerGroup;
    return table;
}

constexpr std::array<MicroOpHandler, 64> makeLowerGroupTable()
{
    auto table = withSubTables(&lowerGroupExt0, &lowerGroupExt1, &lowerGroupExt2, &lowerGroupExt3);
    // Slot 0x33, between IADDI and IAND, is unassigned.
    table[0x30] = &vuJit_IADD;
    table[0x31] = &vuJit_ISUB;
    table[0x32] = &vuJit_IADDI;
    table[0x34] = &vuJit_IAND;
    table[0x35] = &vuJit_IOR;
    return table;
}

constexpr std::array<std::array<MicroOpHandler, 32>, 4> makeLowerGroupExtTables()
{
    std::array<std::array<MicroOpHandler, 32>, 4> tables{unassigned<32>(), unassigned<32>(), unassigned<32>(),
                                                          unassigned<32>()};
    // Read across the tables, slot 0x0D holds the four updating loads and stores: LQI, SQI, LQD
    // and SQD.
    tables[0][0x0D] = &vuJit_LQI;
    tables[1][0x0D] = &vuJit_SQI;
    tables[2][0x0D] = &vuJit_LQD;
    tables[3][0x0D] = &vuJit_SQD;
    tables[0][0x0C] = &vuJit_MOVE;
    tables[1][0x0C] = &vuJit_MR32;
    tables[0][0x0F] = &vuJit_MTIR;
    tables[1][0x0F] = &vuJit_MFIR;
    tables[0][0x10] = &vuJit_RNEXT;
    tables[1][0x10] = &vuJit_RGET;
    tables[2][0x10] = &vuJit_RINIT;
    tables[3][0x10] = &vuJit_RXOR;
    tables[0][0x0E] = &vuJit_DIV;
    tables[1][0x0E] = &vuJit_SQRT;
    tables[2][0x0E] = &vuJit_RSQRT;
    tables[3][0x0E] = &vuJit_WAITQ;
    tables[0][0x19] = &vuJit_MFP;
    tables[0][0x1A] = &vuJit_XTOP;
    tables[1][0x1A] = &vuJit_XITOP;
    tables[0][0x1B] = &vuJit_XGKICK;
    tables[0][0x1C] = &vuJit_ESADD;
    tables[1][0x1C] = &vuJit_ERSADD;
    tables[2][0x1C] = &vuJit_ELENG;
    tables[3][0x1C] = &vuJit_ERLENG;
    tables[0][0x1D] = &vuJit_EATANxy;
    tables[1][0x1D] = &vuJit_EATANxz;
    tables[2][0x1D] = &vuJit_ESUM;
    tables[0][0x1E] = &vuJit_ESQRT;
    tables[1][0x1E] = &vuJit_ERSQRT;
    tables[2][0x1E] = &vuJit_ERCPR;
    tables[3][0x1E] = &vuJit_WAITP;
    tables[0][0x1F] = &vuJit_ESIN;
    tables[1][0x1F] = &vuJit_EATAN;
    tables[2][0x1F] = &vuJit_EEXP;
    // These two complete slot 0x0F, whose entries in tables 0 and 1 are MTIR and MFIR.
    tables[2][0x0F] = &vuJit_ILWR;
    tables[3][0x0F] = &vuJit_ISWR;
    return tables;
}

// The extended codes take their slot from the fd field.
uint32_t extSlot(const VuJitState& state) { return vu_fields::fd(state.code); }

} // namespace

const std::array<MicroOpHandler, 64> upperTable = makeUpperTable();
const std::array<std::array<MicroOpHandler, 32>, 4> upperExtTables = makeUpperExtTables();
const std::array<MicroOpHandler, 128> lowerTable = makeLowerTable();
const std::array<MicroOpHandler, 64> lowerGroupTable = makeLowerGroupTable();
const std::array<std::array<MicroOpHandler, 32>, 4> lowerGroupExtTables = makeLowerGroupExtTables();

// The order differs from the opcode order in lowerTable, where IBLTZ comes before IBGTZ, so an
// opcode cannot serve as index. Padding with N/A gives every index from 0 to 15 a string, and a
// name may have at most seven characters plus the terminator.
const char branchNames[16][8] = {"None", "B",    "BAL",  "IBEQ", "IBGEZ", "IBGTZ", "IBLEZ", "IBLTZ",
                                 "IBNE", "JR",   "JALR", "N/A",  "N/A",   "N/A",   "N/A",   "N/A"};

// Analysis only flags the instruction and emission only logs it, so no x86 code is produced for it
// here.
void unknownOpcode(VuJitState& state, int32_t pass)
{
    // This word counts as a valid no-op and must leave before the flag is set.
    if (state.code == kLowerNopWord)
        return;
    if (pass == kPassAnalyse) {
        state.analysis.current().badOpcode = true;
    } else if (pass == kPassEmit) {
        // pc counts words, so it is turned into a byte address and rounded down to the 8-byte
        // pair: pc 7 gives 28, printed as 0018.
        GSErrorPrintf("vuJit%d: Unknown Micro VU opcode called (%x) [%04x]\n", unitNumber(state), state.code,
                      (state.analysis.pc * 4) & ~7u);
    }
}

// The last step of the longest routes. A lower word with opcode 0x40, function 0x3D and fd 0x0D
// passes through lowerGroup and lowerGroupExt1 to SQI. The index is not range-checked, so extSlot
// has to stay below 32.
void upperExt0(VuJitState& state, int32_t pass) { upperExtTables[0][extSlot(state)](state, pass); }
void upperExt1(VuJitState& state, int32_t pass) { upperExtTables[1][extSlot(state)](state, pass); }
void upperExt2(VuJitState& state, int32_t pass) { upperExtTables[2][extSlot(state)](state, pass); }
void upperExt3(VuJitState& state, int32_t pass) { upperExtTables[3][extSlot(state)](state, pass); }
void lowerGroup(VuJitState& state, int32_t pass) { lowerGroupTable[vu_fields::lowerFunction(state.code)](state, pass); }
void lowerGroupExt0(VuJitState& state, int32_t pass) { lowerGroupExtTables[0][extSlot(state)](state, pass); }
void lowerGroupExt1(VuJitState& state, int32_t pass) { lowerGroupExtTables[1][extSlot(state)](state, pass); }
void lowerGroupExt2(VuJitState& state, int32_t pass) { lowerGroupExtTables[2][extSlot(state)](state, pass); }
void lowerGroupExt3(VuJitState& state, int32_t pass) { lowerGroupExtTables[3][extSlot(state)](state, pass); }

void vuJit_NOP(VuJitState&, int32_t) {}

void dispatchUpper(VuJitState& state, uint32_t word, int32_t pass)
{
    // Stored before the call because sub-dispatchers and handlers take their fields from
    // state.code, not from a parameter. The next dispatch overwrites it, so the two halves of a
    // pair must be handled one after the other.
    state.code = word;
    upperTable[vu_fields::upperOpcode(word)](state, pass);
}

void dispatchLower(VuJitState& state, uint32_t word, int32_t pass)
{
    state.code = word;
    lowerTable[vu_fields::lowerOpcode(word)](state, pass);
}

} // namespace vuJit
