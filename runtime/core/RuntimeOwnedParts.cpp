// The parts a runtime owns through pointers, made and deleted here where their
// types are complete, so that PS2Runtime.h only names them.
#include "PS2Runtime.h"

#include "stubs/FioFileTable.h"
#include "stubs/IopSoundBank.h"
#include "stubs/RomFileSet.h"

void RuntimePartDeleter::operator()(IopSoundBank* part) const { delete part; }
void RuntimePartDeleter::operator()(RomFileSet* part) const { delete part; }
void RuntimePartDeleter::operator()(FioFileTable* part) const { delete part; }

RuntimePart<IopSoundBank> makeIopSoundBank() { return RuntimePart<IopSoundBank>(new IopSoundBank); }
RuntimePart<RomFileSet> makeRomFileSet() { return RuntimePart<RomFileSet>(new RomFileSet); }
RuntimePart<FioFileTable> makeFioFileTable() { return RuntimePart<FioFileTable>(new FioFileTable); }
