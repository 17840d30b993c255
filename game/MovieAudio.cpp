#include "MovieAudio.h"

namespace lyr {

// No movie sound is played yet: nothing to add.
void mixMovieAudio(float*, std::size_t) {}

}  // namespace lyr
