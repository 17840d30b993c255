#include "IopLibraryHandlers.h"

namespace vaxo::iop {


}  // namespace vaxo::iop
