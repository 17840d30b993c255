/*
 * Commands change sound and stream state at once, but voice starts and stops wait for
 * controlStep(), which tick() runs every 240 mixed frames. That step advances streams and sounds,
 * applies the collected key events and publishes replies for poll(). One mutex covers commands,
 * rendering and polling, and the private helpers rely on their caller holding it. A voice sits in
 * the free queue or has a single owner, and allocateVoice() and releaseVoice() move it between
 * them.
 */
#include "SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <utility>

namespace lyr {

namespace {

// Driver command codes.
enum Command : std::uint32_t {
    kCmdInit = 0,
    kCmdReset = 1,
    kCmdMainVolume = 2,
    kCmdReverbMode = 3,
    kCmdReverbVolume = 4,
    kCmdCore1Default = 5,
    kCmdUploadAddress = 200,
    kCmdUpload = 201,
    kCmdFirstStream = 400,
    kCmdLastStream = 415,
    kCmdDefineSound = 700,
    kCmdDeleteSound = 701,
    kCmdStartSound = 702,
    kCmdStopSound = 703,
    kCmdPauseSound = 704,
    kCmdSoundVolumePan = 705,
    kCmdSoundPitch = 706,
    kCmdSoundAdsr = 707,
    kCmdSoundEffectCore = 708,
    kCmdSoundStartOffset = 709,
};

constexpr std::size_t kInitPayloadBytes = 24;
// The mixer clears bit 0 of a volume, so this is the largest positive gain it holds, 32766 /
// 32768.
constexpr std::uint16_t kInitMainVolume = 0x7FFE;
// The stream blocks that fit between the stream area's start and the end of
// sample memory.
constexpr std::uint32_t kMaxStreamBlocks = (kSampleMemoryBytes - kStreamAreaStart) / kStreamBlockBytes;

constexpr int kPanSteps = 255;       // table entries: a quarter turn
constexpr int kPanQuarter = 254;     // angle units per quarter turn
constexpr int kPanTurn = 4 * kPanQuarter;
constexpr int kRightAngle = 127;     // pan 0 sits half way into the first quarter
constexpr int kLeftAngle = 381;

// Entries 0, 127 and 254 are 0, 180 and 255. The end point needs its own entry because panGain()
// reads backwards from index 254 in the falling quarters.
const std::array<int, kPanSteps>& panTable()
{
    static const std::array<int, kPanSteps> table = [] {
        std::array<int, kPanSteps> t{};
        for (int i = 0; i < kPanSteps; ++i)
            t[i] = static_cast<int>(std::lround(255.0 * std::sin(i * std::numbers::pi / 508.0)));
        return t;
    }();
    return table;
}

}  // namespace

std::uint32_t basePitch(std::uint32_t sampleRate)
{
    // The product needs 64 bits: from a rate of 1,048,576 up, multiplying by 4096 would overflow
    // 32.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sampleRate) * 4096 / SynthEngine::kOutputRate);
}

std::int64_t scaledPitch(std::uint32_t sampleRate, std::int64_t factor)
{
    return static_cast<std::int64_t>(basePitch(sampleRate)) * factor / 1000;
}

SynthEngine& SynthEngine::instance()
{
    // Never destroyed: the audio thread may still render while the process exits.
    static SynthEngine* const engine = new SynthEngine;
    return *engine;
}

SynthEngine::SynthEngine()
{
    resetLocked();
}

// One quarter of a sine serves the whole turn: the second and fourth quarters read the table
// backwards, the third and fourth negate it. For volume 32767 at pan 0, the right angle 127 reads
// table[127] and the left angle 381 reads table[254 - 127]; both are 180, so both sides get 23130.
std::int16_t SynthEngine::panGain(std::int32_t volume, std::int32_t angle)
{
    const auto& table = panTable();
    // The remainder of a negative angle is negative, so a turn is added: -27 becomes 989, in the
    // fourth quarter.
    int a = angle % kPanTurn;
    if (a < 0)
        a += kPanTurn;
    const int g = a % kPanQuarter;
    int t;
    if (a < kPanQuarter)
        t = table[g];
    else if (a < 2 * kPanQuarter)
        t = table[kPanQuarter - g];
    else if (a < 3 * kPanQuarter)
        t = -table[g];
    else
        t = -table[kPanQuarter - g];
    return static_cast<std::int16_t>((static_cast<std::int64_t>(t) * volume + 127) / 255);
}

void SynthEngine::reset()
{
    std::lock_guard guard(lock_);
    resetLocked();
}

// Expects lock_ to be held, except during construction. The audio offset, starve count and upload
// address keep their values. Zeroing framesUntilControl_ makes the next tick() open with a control
// step.
void SynthEngine::resetLocked()
{
    mixer_.reset();
    streams_.clear();
    sounds_.clear();
    for (int v = 0; v < kSynthVoiceCount; ++v)
        freeVoices_[v] = static_cast<std::uint8_t>(v);
    freeVoiceCount_ = kSynthVoiceCount;
    voiceControl_.fill(SynthVoiceControl{});
    keyOnPending_.reset();
    keyOffPending_.reset();
    core1Default_ = false;
    streamBufferMs_ = 0;
    blockBitmap_.clear();
    uploadDone_ = false;
    resetRequested_ = false;
    dataStreamId_ = -1;
    dataChannel_ = -1;
    pendingReplies_.clear();
    publishedReplies_.clear();
    framesUntilControl_ = 0;
}

void SynthEngine::setAudioOffsetMs(std::int32_t offset)
{
    std::lock_guard guard(lock_);
    audioOffsetMs_ = offset;
}

std::int32_t SynthEngine::audioOffsetMs() const
{
    std::lock_guard guard(lock_);
    return audioOffsetMs_;
}

std::uint32_t SynthEngine::starveCount() const
{
    std::lock_guard guard(lock_);
    return starveCount_;
}

void SynthEngine::pushReply(std::uint32_t id, std::initializer_list<std::uint32_t> words)
{
    SynthReply reply;
    reply.id = id;
    for (std::uint32_t word : words) {
        if (reply.wordCount < SynthReply::kMaxWords)
            reply.words[reply.wordCount++] = word;
    }
    pendingReplies_.push_back(reply);
}

// Returns the longest-free voice that fits, or -1. A preference of 0 or more asks for that core
// alone, with no fallback. With voices 47, 0 and 46 free and preference 0, the search skips 47 and
// takes 0.
int SynthEngine::allocateVoice(std::int32_t preference)
{
    if (freeVoiceCount_ == 0)
        return -1;
    std::size_t found = 0;
    if (!core1Default_ && preference < 0) {
        found = 0;
    } else {
        const std::int32_t core = preference < 0 ? 1 : preference;
        found = freeVoiceCount_;
        for (std::size_t i = 0; i < freeVoiceCount_; ++i) {
            if (freeVoices_[i] / kVoicesPerCore == core) {
                found = i;
                break;
            }
        }
        if (found == freeVoiceCount_)
            return -1;
    }
    const int voice = freeVoices_[found];
    // Closing the gap keeps release order, so a voice just freed is reused last and has the
    // longest time to fade.
    for (std::size_t i = found; i + 1 < freeVoiceCount_; ++i)
        freeVoices_[i] = freeVoices_[i + 1];
    --freeVoiceCount_;
    // Clears the previous owner's mute; otherwise a voice given up while paused would stay silent
    // for the next one.
    voiceControl_[voice] = SynthVoiceControl{};
    return voice;
}

// Does nothing for -1 or a voice already free, so callers need not check. A second queue entry
// would hand one voice to two owners.
void SynthEngine::releaseVoice(std::int32_t voice)
{
    if (voice < 0 || voice >= kSynthVoiceCount)
        return;
    for (std::size_t i = 0; i < freeVoiceCount_; ++i) {
        if (freeVoices_[i] == voice)
            return;
    }
    // A key-on still waiting is withdrawn, as the voice has not started for this owner. A key-off
    // left waiting by an earlier owner stays set and is still applied.
    if (keyOnPending_.test(voice))
        keyOnPending_.reset(voice);
    else
        keyOffPending_.set(voice);
    freeVoices_[freeVoiceCount_++] = static_cast<std::uint8_t>(voice);
}

// Values are recorded even while the voice is muted. Pan 127 brings the left side to zero and -127
// the right; just beyond that range the faded side turns negative, in opposite phase.
void SynthEngine::setVoiceVolumePan(int voice, std::int16_t volume, std::int16_t pan)
{
    SynthVoiceControl& control = voiceControl_[voice];
    control.volume = volume;
    control.pan = pan;
    if (!control.muted) {
        mixer_.setVoiceVolume(voice, static_cast<std::uint16_t>(panGain(volume, pan + kLeftAngle)),
                              static_cast<std::uint16_t>(panGain(volume, pan + kRightAngle)));
    }
}

void SynthEngine::setVoicePitch(int voice, std::int64_t pitch)
{
    voiceControl_[voice].savedPitch = static_cast<std::int16_t>(pitch);
    if (!voiceControl_[voice].muted)
        mixer_.setVoicePitch(voice, static_cast<std::uint16_t>(pitch));
}

// Pitch 0 stops the mixer from taking samples, so the voice holds its place while its envelope
// runs on. Writing to the mixer directly leaves the values in voiceControl_ intact for the resume.
void SynthEngine::muteVoice(int voice)
{
    voiceControl_[voice].muted = 1;
    mixer_.setVoiceVolume(voice, 0, 0);
    mixer_.setVoicePitch(voice, 0);
}

void SynthEngine::runCommands(std::uint32_t code, const std::uint8_t* payload, std::size_t length)
{
    std::lock_guard guard(lock_);
    const SynthPayload p(payload, length);
    switch (code) {
    case kCmdInit:
        if (p.length() >= kInitPayloadBytes) {
            std::uint32_t blocks = p.u32(12);
            if (blocks > kMaxStreamBlocks) {
                std::fprintf(stderr, "[synth] %u stream blocks asked for; sample memory holds %u\n", blocks,
                             kMaxStreamBlocks);
                blocks = kMaxStreamBlocks;
            }
            blockBitmap_.assign(blocks, false);
            streamBufferMs_ = p.u32(20);
        }
        mixer_.setMainVolume(kInitMainVolume, kInitMainVolume);
        break;
    case kCmdReset:
        // The next control step does the work, so sounds defined between this command and that
        // step are cleared too.
        resetRequested_ = true;
        break;
    case kCmdMainVolume:
        mixer_.setMainVolume(p.u16(0), p.u16(0));
        break;
    case kCmdReverbMode:
    case kCmdReverbVolume: {
        SynthReverb& reverb = mixer_.reverbUnit(p.u32(0));
        if (code == kCmdReverbMode)
            reverb.setMode(p.u32(4));
        reverb.setVolume(p.u16(8), p.u16(10));
        reverb.setDelayFeedback(p.u32(12), p.u32(16));
        break;
    }
    case kCmdCore1Default:
        core1Default_ = p.u32(0) != 0;
        break;
    case kCmdUploadAddress:
        uploadAddress_ = p.u32(0);
        break;
    case kCmdUpload:
        // The address does not advance here, so a further upload without a new command 200
        // overwrites this one. Several uploads between two control steps give a single reply.
        mixer_.writeSampleMemory(uploadAddress_, p.data(), p.length());
        uploadDone_ = true;
        break;
    case kCmdDefineSound:
        defineSound(p);
        break;
    case kCmdDeleteSound:
        if (SynthSound* sound = soundFor(p)) {
            releaseVoice(sound->voice);
            sounds_.erase(sound->id);
        }
        break;
    case kCmdStartSound:
        if (SynthSound* sound = soundFor(p))
            startSound(*sound);
        break;
    case kCmdStopSound:
        if (SynthSound* sound = soundFor(p)) {
            releaseVoice(sound->voice);
            sound->voice = -1;
        }
        break;
    case kCmdPauseSound:
        if (SynthSound* sound = soundFor(p); sound && sound->voice >= 0) {
            const int voice = sound->voice;
            if (p.u32(4) != 0) {
                muteVoice(voice);
            } else {
                // The flag must be cleared first, because setVoiceVolumePan() skips the mixer
                // while it is set. savedPitch also holds changes made during the pause.
                voiceControl_[voice].muted = 0;
                mixer_.setVoicePitch(voice, static_cast<std::uint16_t>(voiceControl_[voice].savedPitch));
                setVoiceVolumePan(voice, sound->volume, sound->pan);
            }
        }
        break;
    case kCmdSoundVolumePan:
        if (SynthSound* sound = soundFor(p)) {
            sound->volume = p.s16(4);
            sound->pan = p.s16(6);
            if (sound->voice >= 0)
                setVoiceVolumePan(sound->voice, sound->volume, sound->pan);
        }
        break;
    case kCmdSoundPitch:
        if (SynthSound* sound = soundFor(p)) {
            sound->pitchFactor = p.s32(4);
            if (sound->voice >= 0)
                setVoicePitch(sound->voice, scaledPitch(sound->sampleRate, sound->pitchFactor));
        }
        break;
    case kCmdSoundAdsr:
        if (SynthSound* sound = soundFor(p)) {
            sound->adsr1 = p.u16(4);
            sound->adsr2 = p.u16(6);
            if (sound->voice >= 0)
                mixer_.setVoiceAdsr(sound->voice, sound->adsr1, sound->adsr2);
        }
        break;
    // Stored for the next start; a voice already playing keeps its core and reverb send.
    case kCmdSoundEffectCore:
        if (SynthSound* sound = soundFor(p))
            sound->effectCore = p.s32(4);
        break;
    // Rounds down to a multiple of 16, so 0x123 becomes 0x120, and counts from the next start.
    case kCmdSoundStartOffset:
        if (SynthSound* sound = soundFor(p))
            sound->startOffset = p.u32(4) & ~0xFu;
        break;
    default:
        if (code >= kCmdFirstStream && code <= kCmdLastStream)
            runStreamCommand(code, p);
        break;
    }
}

// Null for an unknown id, which makes the command a no-op. The pointer stays valid until that
// sound is erased, as map nodes do not move.
SynthSound* SynthEngine::soundFor(const SynthPayload& payload)
{
    const auto it = sounds_.find(payload.u32(0));
    return it == sounds_.end() ? nullptr : &it->second;
}

const SynthSound* SynthEngine::findSound(std::uint32_t id) const
{
    const auto it = sounds_.find(id);
    return it == sounds_.end() ? nullptr : &it->second;
}

// The new entry starts from SynthSound's defaults, so volume, pan, pitch factor and envelope set
// earlier for this id must be sent again.
void SynthEngine::defineSound(const SynthPayload& payload)
{
    SynthSound sound;
    sound.id = payload.u32(0);
    sound.sampleBase = payload.u32(4);
    sound.sampleRate = payload.u32(8);
    // A redefined sound gives its voice back first, or the voice would sound
    // on and stay out of reach until a reset.
    if (const auto it = sounds_.find(sound.id); it != sounds_.end())
        releaseVoice(it->second.voice);
    sounds_[sound.id] = sound;
}

// Releasing first lets a restarting sound get its own voice back when no other is free. If none
// can be had, the sound stays silent with voice -1 and no reply is sent.
void SynthEngine::startSound(SynthSound& sound)
{
    releaseVoice(sound.voice);
    sound.voice = -1;
    const int voice = allocateVoice(sound.effectCore);
    if (voice < 0)
        return;
    sound.voice = voice;
    setVoiceVolumePan(voice, sound.volume, sound.pan);
    setVoicePitch(voice, scaledPitch(sound.sampleRate, sound.pitchFactor));
    mixer_.setVoiceAdsr(voice, sound.adsr1, sound.adsr2);
    mixer_.setVoiceStartAddress(voice, sound.sampleBase + sound.startOffset);
    mixer_.setVoiceEffectSend(voice, sound.effectCore != -1);
    keyOnPending_.set(voice);
}

void SynthEngine::updateSounds()
{
    for (auto& [id, sound] : sounds_) {
        const int voice = sound.voice;
        if (voice < 0)
            continue;
        // A sound is over only when its voice has ended and the envelope is at zero. Until a
        // pending key-on is applied, both can still be left from the voice's previous use, so they
        // must not count.
        if (keyOnPending_.test(voice) || !mixer_.voiceEnded(voice) || mixer_.voiceEnvelope(voice) != 0) {
            pushReply(kReplySoundPosition, {id, mixer_.voiceAddress(voice) - sound.sampleBase});
        } else {
            releaseVoice(voice);
            sound.voice = -1;
            pushReply(kReplySoundEnded, {id});
        }
    }
}

// A voice with both events pending is keyed off now and on at the next control step, which gives
// the old sound 240 frames of release before the restart.
void SynthEngine::applyKeyEvents()
{
    for (int v = 0; v < kSynthVoiceCount; ++v) {
        if (keyOffPending_.test(v))
            mixer_.keyOff(v);
        if (keyOnPending_.test(v) && !keyOffPending_.test(v)) {
            mixer_.keyOn(v);
            keyOnPending_.reset(v);
        }
    }
    keyOffPending_.reset();
}

// Key events follow updateSounds() so that voices it releases are keyed off in the same step.
// Replies are published last, so the step's results come out together.
void SynthEngine::controlStep()
{
    // Unlike resetLocked(), this keeps sample memory, main volume and reverb settings, and lets
    // voices fade through their release. Dropping pending key-ons keeps freed voices from starting
    // later.
    if (resetRequested_) {
        resetRequested_ = false;
        streams_.clear();
        sounds_.clear();
        for (int v = 0; v < kSynthVoiceCount; ++v) {
            mixer_.keyOff(v);
            freeVoices_[v] = static_cast<std::uint8_t>(v);
        }
        freeVoiceCount_ = kSynthVoiceCount;
        keyOnPending_.reset();
        keyOffPending_.reset();
        blockBitmap_.assign(blockBitmap_.size(), false);
        pushReply(kReplyResetDone);
    }
    for (auto& [id, stream] : streams_)
        updateStream(*stream);
    if (uploadDone_) {
        uploadDone_ = false;
        pushReply(kReplyUploadDone);
    }
    updateSounds();
    applyKeyEvents();
    publishedReplies_.insert(publishedReplies_.end(), pendingReplies_.begin(), pendingReplies_.end());
    pendingReplies_.clear();
}

// Splits the request at control steps, so their spacing does not depend on the caller's buffer
// size. With framesUntilControl_ at 0, 512 frames are mixed as 240, 240 and 32, leaving 208 until
// the next step.
void SynthEngine::tick(float* output, std::size_t frames)
{
    std::lock_guard guard(lock_);
    while (frames > 0) {
        if (framesUntilControl_ == 0) {
            controlStep();
            framesUntilControl_ = kFramesPerControlStep;
        }
        const std::size_t chunk = std::min<std::size_t>(frames, framesUntilControl_);
        mixer_.mixVoices(output, chunk);
        output += 2 * chunk;
        frames -= chunk;
        framesUntilControl_ -= static_cast<std::uint32_t>(chunk);
    }
}

// The lock covers only the copy, so filtering and growing the caller's vector do not hold up
// tick().
void SynthEngine::poll(std::vector<SynthReply>& replies)
{
    std::vector<SynthReply> taken;
    {
        std::lock_guard guard(lock_);
        taken.assign(publishedReplies_.begin(), publishedReplies_.end());
        publishedReplies_.clear();
    }
    // Status replies only matter in their newest form.
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    std::vector<bool> keep(taken.size(), true);
    // Going from newest to oldest, the first reply inserted for a key is the one to keep. Three
    // positions of one sound shrink to the last, while event replies bypass the filter. The
    // forward pass below restores the published order.
    for (std::size_t i = taken.size(); i-- > 0;) {
        const SynthReply& r = taken[i];
        std::uint64_t key;
        if (r.id == kReplyStreamPosition || r.id == kReplySoundPosition)
            key = r.words[0];
        else if (r.id == kReplyChannelDrift)
            key = r.words[0] + (static_cast<std::uint64_t>(r.words[1]) << 32);
        else
            continue;
        keep[i] = seen.insert({r.id, key}).second;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (keep[i])
            replies.push_back(taken[i]);
    }
}

std::string SynthEngine::bookkeepingFault() const
{
    std::array<int, kSynthVoiceCount> owners{};
    std::string fault;
    const auto own = [&](std::int32_t voice, const std::string& who) {
        if (voice < 0)
            return;
        if (voice >= kSynthVoiceCount) {
            fault += who + " holds voice " + std::to_string(voice) + "; ";
            return;
        }
        ++owners[voice];
    };
    for (std::size_t i = 0; i < freeVoiceCount_; ++i)
        own(freeVoices_[i], "the free queue");
    for (const auto& [id, sound] : sounds_)
        own(sound.voice, "sound " + std::to_string(id));
    for (const auto& [id, stream] : streams_) {
        for (const SynthChannel& c : stream->channels) {
            const std::string who = "stream " + std::to_string(id) + " channel " + std::to_string(c.index);
            own(c.audibleVoice, who);
            if (c.timingVoice != c.audibleVoice)
                own(c.timingVoice, who);
            if (!c.timed && c.timingVoice >= 0 && c.audibleVoice >= 0 && c.timingVoice != c.audibleVoice)
                fault += who + " is untimed with two voices; ";
            // A ring address of 0 is skipped, and the 64-bit sum cannot wrap round and pass the
            // limit.
            if (c.ringAddress != 0 &&
                (c.ringAddress < kStreamAreaStart ||
                 c.ringAddress + static_cast<std::uint64_t>(kStreamBlockBytes) * c.ringBlocks > kSampleMemoryBytes))
                fault += who + " has its ring outside sample memory; ";
        }
    }
    // No owner means the voice was lost to the free queue; two mean that it would be driven from
    // both sides.
    for (int v = 0; v < kSynthVoiceCount; ++v) {
        if (owners[v] != 1)
            fault += "voice " + std::to_string(v) + " has " + std::to_string(owners[v]) + " owners; ";
    }
    // Such a voice would start sounding with no owner to stop it.
    for (std::size_t i = 0; i < freeVoiceCount_; ++i) {
        if (keyOnPending_.test(freeVoices_[i]))
            fault += "free voice " + std::to_string(freeVoices_[i]) + " waits for a key-on; ";
    }
    return fault;
}

}  // namespace lyr
