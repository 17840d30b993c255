#include "DemoSound.h"

#include "DemoSoundAddresses.h"
#include "GameAddresses.h"
#include "HostInstall.h"
#include "SynthService.h"

namespace demo_sound {

namespace {
// The synthesizer keeps a pointer to the record for the whole run.
const lyr::GameAddresses kDemoAddresses{kDemoSynthPoll, kDemoSynthHandlerWord, kDemoSynthReplyBuffer, 0, 0, 0,
                                        lyr::kGameAddresses.screenNameOffset};
}  // namespace

void install(PS2Runtime& runtime)
{
    lyr::installSynth(runtime, kDemoAddresses, lyr::hostChoices().audioOffsetMs);
}

}  // namespace demo_sound
