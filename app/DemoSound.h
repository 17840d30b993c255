// The bundled demo's sound: the synthesizer answers the demo's sound-driver
// calls at the demo's own addresses (its poll function, reply-handler word and
// reply buffer, read from its symbols at build time).
#pragma once

class PS2Runtime;

namespace demo_sound {

void install(PS2Runtime& runtime);

}  // namespace demo_sound
