// The stream half of the synthesizer engine: commands 400 to 415, the channel
// rings in sample memory and the per-control-step stream update.
#include "SynthEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lyr {

namespace {

// Each payload except that of kCmdStreamData begins with the stream id. Stream data is raw bytes,
// whose destination the preceding kCmdDataTarget has named.
enum StreamCommand : std::uint32_t {
    kCmdCreateStream = 400,
    kCmdChannelCore = 401,
    kCmdStartStream = 402,
    kCmdPauseStream = 403,
    kCmdDeleteStream = 404,
    kCmdChannelVolumePan = 405,
    kCmdChannelEffectSend = 406,
    kCmdStreamPitch = 407,
    kCmdDataTarget = 408,
    kCmdStreamData = 409,
    kCmdRequestsAgain = 410,
    kCmdResyncChannel = 411,
    kCmdStopAudible = 412,
    kCmdChannelSpeed = 413,
    kCmdLinkChannel = 414,
    kCmdChannelAdsr = 415,
};

// Fifteen rates of 4 bytes fill offsets 8 to 67 of the create payload; one flag byte per channel
// follows from 68.
constexpr std::size_t kRatesOffset = 8;
constexpr std::size_t kTimedFlagsOffset = 68;
constexpr std::uint32_t kUntimedRingBlocks = 2;
constexpr std::uint32_t kSamplesPerStreamBlock = kUnitsPerStreamBlock * kSamplesPerUnit;
constexpr std::uint32_t kBlockMsSamples = 1000 * kSamplesPerStreamBlock; // 3,584,000
constexpr std::uint8_t kStreamEndMark = 0x80;
constexpr std::uint32_t kLastUnitFlagOffset = kStreamBlockBytes - kAdpcmUnitBytes + 1;
// A channel asks for data, and counts as waiting for it, at or below this fill.
constexpr std::size_t kLowWater = 8191;

std::atomic<bool> duplicateStreamLogged{false};

// Offsets count from the start of the block, so `from` may lie inside a unit and the flag bytes
// still land at 1, 17, 33 and so on.
void fillSilentUnits(std::uint8_t* bytes, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t o = from; o < to; ++o)
        bytes[o] = (o % kAdpcmUnitBytes == 1) ? kUnitRepeat : 0;
}

// A channel that has seen its end mark does not hold the others back, since fillRingBlock can pad
// it with silence.
bool waitingForData(const SynthChannel& c)
{
    return c.state == ChannelState::Starved && c.queue.size() <= kLowWater && !c.ended;
}

}  // namespace

SynthStream* SynthEngine::streamById(std::uint32_t id)
{
    const auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
}

const SynthStream* SynthEngine::findStream(std::uint32_t id) const
{
    const auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
}

// The pointer holds until the stream is deleted, because createStream sizes the channel list once.
SynthChannel* SynthEngine::findChannel(std::uint32_t streamId, std::uint32_t index)
{
    SynthStream* stream = streamById(streamId);
    if (!stream || index >= stream->channels.size())
        return nullptr;
    return &stream->channels[index];
}

void SynthEngine::runStreamCommand(std::uint32_t code, const SynthPayload& p)
{
    const std::uint32_t id = p.u32(0);
    switch (code) {
    case kCmdCreateStream:
        createStream(p);
        break;
    case kCmdChannelCore:
        if (SynthChannel* c = findChannel(id, p.u16(4)))
            c->corePreference = p.s16(6);
        break;
    case kCmdStartStream:
    case kCmdPauseStream:
        if (SynthStream* stream = streamById(id)) {
            // startChannel acts only on Ready and Paused channels, pauseChannel only on Playing
            // and Starved ones. The stream's own state follows the command in either case.
            for (SynthChannel& c : stream->channels) {
                if (code == kCmdStartStream)
                    startChannel(c);
                else
                    pauseChannel(c);
            }
            stream->state = code == kCmdStartStream ? StreamState::Playing : StreamState::Paused;
        }
        break;
    case kCmdDeleteStream:
        deleteStream(id);
        break;
    case kCmdChannelVolumePan:
        if (SynthChannel* c = findChannel(id, p.u16(4))) {
            // Stored in any state; if the channel is not playing, startChannel, resumeChannel or
            // allocateChannelVoice applies the values later.
            c->volume = p.s16(6);
            c->pan = p.s16(8);
            if (c->state == ChannelState::Playing && c->audibleVoice >= 0)
                setVoiceVolumePan(c->audibleVoice, c->volume, c->pan);
        }
        break;
    case kCmdChannelEffectSend:
        if (SynthChannel* c = findChannel(id, p.u16(4))) {
            c->effectSend = p.s16(6) != 0;
            if (c->state == ChannelState::Playing && c->audibleVoice >= 0)
                mixer_.setVoiceEffectSend(c->audibleVoice, c->effectSend);
        }
        break;
    case kCmdStreamPitch:
        if (SynthStream* stream = streamById(id)) {
            for (SynthChannel& c : stream->channels) {
                c.pitchFactor = p.s16(4);
                setChannelPitch(c);
            }
        }
        break;
    case kCmdDataTarget:
        dataStreamId_ = static_cast<std::int32_t>(id);
        dataChannel_ = p.u16(4);
        break;
    case kCmdStreamData:
        appendStreamData(p);
        break;
    case kCmdRequestsAgain:
        if (SynthStream* stream = streamById(id))
            stream->requestsSent = false;
        break;
    case kCmdResyncChannel:
        if (SynthStream* stream = streamById(id); stream && p.u16(4) < stream->channels.size())
            resyncChannel(*stream, stream->channels[p.u16(4)], p.s32(8));
        break;
    case kCmdStopAudible:
        if (SynthChannel* c = findChannel(id, p.u32(4))) {
            // In an untimed channel both indices name the same voice, so both are forgotten. A
            // timed channel keeps its silent timing voice and with it its position.
            if (!c->timed)
                c->timingVoice = -1;
            releaseVoice(c->audibleVoice);
            c->audibleVoice = -1;
        }
        break;
    case kCmdChannelSpeed:
        if (SynthChannel* c = findChannel(id, p.u32(4))) {
            c->speedFactor = p.s32(8);
            setChannelPitch(*c);
        }
        break;
    case kCmdLinkChannel:
        if (SynthStream* stream = streamById(id)) {
            const std::uint32_t partner = p.u32(4);
            const std::uint32_t channel = p.u32(8);
            if (partner < stream->channels.size() && channel < stream->channels.size())
                stream->channels[channel].link = static_cast<std::int32_t>(partner);
        }
        break;
    case kCmdChannelAdsr:
        if (SynthChannel* c = findChannel(id, p.u16(4))) {
            c->adsr1 = p.u16(6);
            c->adsr2 = p.u16(8);
            if (c->audibleVoice >= 0)
                mixer_.setVoiceAdsr(c->audibleVoice, c->adsr1, c->adsr2);
        }
        break;
    default:
        break;
    }
}

// Takes the first run of free blocks that is long enough and marks it used; on failure `first` is
// left alone. With blocks 0 and 3 of 7 in use, a request for 3 skips the gap of two, reaches run 3
// at b = 6 and returns first = 4.
bool SynthEngine::takeBlockRun(std::uint32_t blocks, std::uint32_t& first)
{
    const std::size_t size = blockBitmap_.size();
    if (blocks == 0 || blocks > size)
        return false;
    std::size_t run = 0;
    for (std::size_t b = 0; b < size; ++b) {
        run = blockBitmap_[b] ? 0 : run + 1;
        if (run == blocks) {
            first = static_cast<std::uint32_t>(b + 1 - blocks);
            for (std::size_t i = first; i <= b; ++i)
                blockBitmap_[i] = true;
            return true;
        }
    }
    return false;
}

void SynthEngine::createStream(const SynthPayload& p)
{
    const std::uint32_t id = p.u32(0);
    if (streams_.count(id)) {
        if (!duplicateStreamLogged.exchange(true))
            std::fprintf(stderr, "[synth] stream id %u created twice; the first kept\n", id);
        return;
    }
    auto stream = std::make_unique<SynthStream>();
    stream->id = id;
    const std::uint32_t count = std::min<std::uint32_t>(p.u16(4), kMaxStreamChannels);
    stream->channels.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SynthChannel& c = stream->channels[i];
        c.index = i;
        c.sampleRate = p.u32(kRatesOffset + 4 * i);
        c.timed = p.u8(kTimedFlagsOffset + i) != 0;
        if (audioOffsetMs_ != 0) {
            const std::uint64_t ms = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(audioOffsetMs_)));
            // Converts the offset to units of 28 samples, rounded to the nearest. At 48,000 Hz,
            // 100 ms is 171.4 units, so 171: a positive offset puts that many silent units in
            // front, a negative one drops the first 2736 bytes.
            const std::uint64_t units = (static_cast<std::uint64_t>(c.sampleRate) * ms + 14000) / 28000;
            if (audioOffsetMs_ > 0)
                c.delayUnits = static_cast<std::uint32_t>(units);
            else
                c.skipBytes = static_cast<std::uint32_t>(16 * units);
        }
        // Twice the whole blocks that the buffer time needs, plus 4, so the number is even and
        // divides into halves. For 48,000 Hz and a buffer of 500 ms that is 6 * 2 + 4 = 16 blocks.
        c.ringBlocks = c.timed ? c.sampleRate * streamBufferMs_ / kBlockMsSamples * 2 + 4 : kUntimedRingBlocks;
        std::uint32_t first = 0;
        // Without a free run ringAddress stays 0. refillChannel then skips the channel, which
        // remains Filling and keeps the stream from reporting ready.
        if (takeBlockRun(c.ringBlocks, first)) {
            stream->blockRuns.push_back({first, c.ringBlocks});
            c.ringAddress = kStreamAreaStart + kStreamBlockBytes * first;
        }
    }
    streams_[id] = std::move(stream);
}

void SynthEngine::deleteStream(std::uint32_t id)
{
    SynthStream* stream = streamById(id);
    if (!stream)
        return;
    for (SynthChannel& c : stream->channels) {
        releaseVoice(c.audibleVoice);
        // An untimed channel's timing voice is the audible one, already released above.
        if (c.timed)
            releaseVoice(c.timingVoice);
    }
    // A command 0 since may have shortened the bitmap.
    for (const StreamBlockRun& run : stream->blockRuns) {
        for (std::uint64_t b = run.first; b < static_cast<std::uint64_t>(run.first) + run.count && b < blockBitmap_.size(); ++b)
            blockBitmap_[b] = false;
    }
    streams_.erase(id);
}

void SynthEngine::appendStreamData(const SynthPayload& p)
{
    const std::int32_t streamId = dataStreamId_;
    const std::int32_t channel = dataChannel_;
    // The target is used up before any check, so it serves one data command even if that command's
    // bytes are dropped.
    dataStreamId_ = -1;
    dataChannel_ = -1;
    if (streamId < 0 || channel < 0)
        return;
    SynthChannel* c = findChannel(static_cast<std::uint32_t>(streamId), static_cast<std::uint32_t>(channel));
    // A payload is taken whole or not at all: with 16,000 bytes queued, 512 more would make 16,512
    // and are dropped. StreamQueue::push does not check for room, so this test is what protects
    // unread bytes.
    if (!c || c->queue.size() + p.length() > kStreamQueueBytes)
        return;
    for (std::size_t i = 0; i < p.length(); ++i) {
        std::uint8_t byte = p.u8(i);
        if (i % kAdpcmUnitBytes == 1) {
            // Byte 1 of each unit holds its flags, so a payload has to start on a unit boundary.
            // The end mark is remembered, even from a unit that is about to be skipped, and the
            // flags are replaced because fillRingBlock sets the loop points of the ring itself.
            if (byte & kStreamEndMark)
                c->ended = true;
            byte = kUnitRepeat;
        }
        if (c->skipBytes > 0)
            --c->skipBytes;
        else
            c->queue.push(byte);
    }
}

// Only prepares the voice. The callers request the key-on through keyOnPending_, and must cope
// with -1 when no voice is free.
int SynthEngine::allocateChannelVoice(SynthChannel& c, std::uint32_t address)
{
    const int voice = allocateVoice(c.corePreference);
    if (voice < 0)
        return -1;
    setVoiceVolumePan(voice, c.volume, c.pan);
    setVoicePitch(voice, scaledPitch(c.sampleRate, c.pitchFactor));
    mixer_.setVoiceAdsr(voice, c.adsr1, c.adsr2);
    mixer_.setVoiceStartAddress(voice, address);
    mixer_.setVoiceEffectSend(voice, c.effectSend);
    return voice;
}

void SynthEngine::setChannelPitch(SynthChannel& c)
{
    if (c.state != ChannelState::Playing)
        return;
    if (c.audibleVoice >= 0) {
        // Factors count in thousandths: pitch 1200 with speed 500 gives 600. The timing voice
        // below follows the pitch alone, so a speed change makes the audible voice move against
        // it.
        const std::int64_t factor = static_cast<std::int64_t>(c.pitchFactor) * c.speedFactor / 1000;
        setVoicePitch(c.audibleVoice, scaledPitch(c.sampleRate, factor));
    }
    if (c.timed && c.timingVoice >= 0)
        setVoicePitch(c.timingVoice, scaledPitch(c.sampleRate, c.pitchFactor));
}

void SynthEngine::startChannel(SynthChannel& c)
{
    if (c.state == ChannelState::Paused) {
        c.state = ChannelState::Playing;
        if (c.audibleVoice >= 0) {
            const int v = c.audibleVoice;
            voiceControl_[v].muted = 0;
            mixer_.setVoicePitch(v, static_cast<std::uint16_t>(voiceControl_[v].savedPitch));
            setVoiceVolumePan(v, c.volume, c.pan);
            mixer_.setVoiceEffectSend(v, c.effectSend);
        }
        if (c.timed && c.timingVoice >= 0) {
            const int v = c.timingVoice;
            voiceControl_[v].muted = 0;
            mixer_.setVoicePitch(v, static_cast<std::uint16_t>(voiceControl_[v].savedPitch));
            voiceControl_[v].volume = 0;
            voiceControl_[v].pan = 0;
            mixer_.setVoiceVolume(v, 0, 0);
        }
        // Replaces the saved pitch with one from the current factors, which may have changed
        // during the pause. The state must already be Playing, or setChannelPitch does nothing.
        setChannelPitch(c);
    } else if (c.state == ChannelState::Ready) {
        c.state = ChannelState::Playing;
        if (c.timed) {
            // A timed channel starts with its silent timing voice alone; the audible voice comes
            // from a later resyncChannel.
            c.audibleVoice = -1;
            c.timingVoice = allocateChannelVoice(c, c.ringAddress);
            if (c.timingVoice >= 0) {
                voiceControl_[c.timingVoice].volume = 0;
                voiceControl_[c.timingVoice].pan = 0;
                mixer_.setVoiceVolume(c.timingVoice, 0, 0);
            }
        } else {
            c.audibleVoice = allocateChannelVoice(c, c.ringAddress);
            c.timingVoice = c.audibleVoice;
        }
        c.lastPlayAddress = c.ringAddress;
        if (c.timingVoice >= 0)
            keyOnPending_.set(c.timingVoice);
    }
}

void SynthEngine::pauseChannel(SynthChannel& c)
{
    if (c.state != ChannelState::Playing && c.state != ChannelState::Starved)
        return;
    c.state = ChannelState::Paused;
    if (c.audibleVoice >= 0)
        muteVoice(c.audibleVoice);
    // In an untimed channel both indices are the same voice, which is muted once.
    if (c.timingVoice >= 0 && c.timingVoice != c.audibleVoice)
        muteVoice(c.timingVoice);
}

// Pitch 0 holds the voices at their place in the ring without releasing them, so resumeChannel can
// go on from there. starveCount_ also counts channels that updateStream stops only to keep them in
// step with a starved one.
void SynthEngine::starveChannel(SynthChannel& c)
{
    c.state = ChannelState::Starved;
    ++starveCount_;
    if (c.audibleVoice >= 0)
        mixer_.setVoicePitch(c.audibleVoice, 0);
    if (c.timingVoice >= 0)
        mixer_.setVoicePitch(c.timingVoice, 0);
}

void SynthEngine::resumeChannel(SynthChannel& c)
{
    c.state = ChannelState::Playing;
    setChannelPitch(c);
    if (c.audibleVoice >= 0)
        setVoiceVolumePan(c.audibleVoice, c.volume, c.pan);
}

void SynthEngine::resyncChannel(SynthStream& stream, SynthChannel& c, std::int32_t advance)
{
    if (c.state != ChannelState::Playing)
        return;
    // The old voice goes before the position is checked, so a resync that fails below leaves the
    // channel without an audible voice.
    releaseVoice(c.audibleVoice);
    c.audibleVoice = -1;
    if (!c.timed)
        c.timingVoice = -1;
    const std::int64_t ringBytes = static_cast<std::int64_t>(kStreamBlockBytes) * c.ringBlocks;
    const std::int64_t at = c.lastPlayAddress & ~0xFu;
    if (ringBytes == 0 || at < c.ringAddress || at >= c.ringAddress + ringBytes)
        return;
    std::int64_t offset;
    // A linked channel takes the offset its partner got at the partner's latest resync, so the
    // partner has to be resynced first for the two to start alike. Otherwise `advance` is in
    // samples and is cut to whole units: 100 samples are 3 units or 48 bytes. From offset 8176 in
    // a ring of 8192 bytes that gives 8224, which wraps to 32.
    if (c.link >= 0 && static_cast<std::size_t>(c.link) < stream.channels.size())
        offset = stream.channels[c.link].resyncOffset;
    else
        offset = at + static_cast<std::int64_t>(advance / static_cast<std::int32_t>(kSamplesPerUnit)) * 16 - c.ringAddress;
    offset %= ringBytes;
    if (offset < 0)
        offset += ringBytes;
    c.resyncOffset = static_cast<std::uint32_t>(offset);
    const int voice = allocateChannelVoice(c, c.ringAddress + c.resyncOffset);
    c.audibleVoice = voice;
    if (voice >= 0) {
        // A voice that starts in mid-ring has not passed the loop-start flag in block 0, so the
        // loop address is given to it directly.
        mixer_.setVoiceLoopAddress(voice, c.ringAddress);
        keyOnPending_.set(voice);
    }
    if (!c.timed)
        c.timingVoice = voice;
}

// Builds one block from leading delay silence, then queued bytes, then padding. A delay of 171
// units fills the first block with 128 and leaves 43, or 688 bytes, for the next, which takes 1360
// bytes from the queue.
void SynthEngine::fillRingBlock(SynthChannel& c)
{
    std::array<std::uint8_t, kStreamBlockBytes> block;
    std::uint32_t filled = 0;
    if (c.delayUnits > 0) {
        const std::uint32_t units = std::min(c.delayUnits, kUnitsPerStreamBlock);
        filled = units * kAdpcmUnitBytes;
        fillSilentUnits(block.data(), 0, filled);
        c.delayUnits -= units;
    }
    filled += static_cast<std::uint32_t>(c.queue.take(block.data() + filled, kStreamBlockBytes - filled));
    if (filled < kStreamBlockBytes) {
        fillSilentUnits(block.data(), filled, kStreamBlockBytes);
        ++c.paddedBlocks;
    }
    // The end flag in the last unit and the start flag in the first make the voice run round the
    // ring. They are set again on each pass, because the new block overwrites the old flags.
    if (c.writeBlock == c.ringBlocks - 1)
        block[kLastUnitFlagOffset] |= kUnitLoopEnd;
    if (c.writeBlock == 0)
        block[1] |= kUnitLoopStart;
    mixer_.writeSampleMemory(c.ringAddress + kStreamBlockBytes * c.writeBlock, block.data(), block.size());
    c.writeBlock = (c.writeBlock + 1) % c.ringBlocks;
}

void SynthEngine::refillChannel(SynthChannel& c)
{
    if (c.ringAddress == 0 || c.ringBlocks == 0)
        return;
    if (c.state == ChannelState::Filling) {
        // The ring is filled completely before the channel becomes Ready; writeBlock back at 0
        // marks that. After the end mark a short queue is enough, as the rest is padded.
        while (c.queue.size() >= kStreamBlockBytes || c.ended) {
            fillRingBlock(c);
            if (c.writeBlock == 0) {
                c.state = ChannelState::Ready;
                break;
            }
        }
        return;
    }
    // Until a pending key-on is carried out, the voice's address does not yet tell where this
    // channel plays.
    if (c.state != ChannelState::Playing || c.timingVoice < 0 || keyOnPending_.test(c.timingVoice))
        return;
    for (;;) {
        const std::uint32_t at = mixer_.voiceAddress(c.timingVoice);
        c.lastPlayAddress = at;
        const std::uint32_t playBlock = ((at - c.ringAddress) / kStreamBlockBytes) % c.ringBlocks;
        // Counts the blocks already played. In a ring of 16 with writeBlock 0 and playback in
        // block 8 it is 8, so block 0 is refilled; then it is 7 and the loop ends. Waiting for
        // half a ring keeps writes off the block being played.
        const std::uint32_t free = (playBlock + c.ringBlocks - c.writeBlock) % c.ringBlocks;
        if (free < c.ringBlocks / 2)
            return;
        if (c.queue.size() < kStreamBlockBytes && !c.ended) {
            starveChannel(c);
            return;
        }
        // The write place is at half the ring, which at a distance of half a ring means playback
        // has entered block 0 again. updateStream turns these laps into the position.
        if ((c.writeBlock + c.ringBlocks / 2) % c.ringBlocks == 0)
            ++c.wraps;
        fillRingBlock(c);
        // After a whole ring's worth of padded blocks the channel counts as played out. Its voices
        // are not released here.
        if (c.paddedBlocks >= c.ringBlocks) {
            c.state = ChannelState::Ended;
            return;
        }
    }
}

// Keeps the channels in step: starved ones resume together, once none of them waits for data, and
// if a refill starves one, the playing ones stop too. Resuming comes before refilling because
// refillChannel passes over starved channels.
void SynthEngine::updateStream(SynthStream& stream)
{
    auto& channels = stream.channels;
    bool anyWaiting = false;
    for (const SynthChannel& c : channels)
        anyWaiting = anyWaiting || waitingForData(c);
    if (!anyWaiting) {
        for (SynthChannel& c : channels) {
            if (c.state == ChannelState::Starved)
                resumeChannel(c);
        }
    }

    for (SynthChannel& c : channels)
        refillChannel(c);

    bool anyStarved = false;
    for (const SynthChannel& c : channels)
        anyStarved = anyStarved || c.state == ChannelState::Starved;
    if (anyStarved) {
        for (SynthChannel& c : channels) {
            if (c.state == ChannelState::Playing)
                starveChannel(c);
        }
    }

    bool allReady = true;
    // A stream without channels must not count as ended, though it does count as ready.
    bool allEnded = !channels.empty();
    for (const SynthChannel& c : channels) {
        allReady = allReady && c.state == ChannelState::Ready;
        allEnded = allEnded && c.state == ChannelState::Ended;
    }
    if (stream.state == StreamState::Created && allReady) {
        stream.state = StreamState::Ready;
        pushReply(kReplyStreamReady, {stream.id});
    }

    if (stream.state == StreamState::Finished)
        return;
    if (allEnded) {
        stream.state = StreamState::Finished;
        pushReply(kReplyStreamFinished, {stream.id});
        return;
    }

    // One low queue is enough to ask for all channels that have room and have not ended; a queue
    // of 6000 bytes asks for 10,384. No further requests go out until kCmdRequestsAgain clears the
    // flag.
    if (!stream.requestsSent) {
        bool wanted = false;
        for (const SynthChannel& c : channels)
            wanted = wanted || (c.state != ChannelState::Ended && c.queue.size() <= kLowWater);
        if (wanted) {
            for (const SynthChannel& c : channels) {
                if (c.state != ChannelState::Ended && c.queue.size() != kStreamQueueBytes)
                    pushReply(kReplyDataRequest,
                              {stream.id, c.index, static_cast<std::uint32_t>(kStreamQueueBytes - c.queue.size())});
            }
            stream.requestsSent = true;
        }
    }

    if (stream.state == StreamState::Ready || stream.state == StreamState::Playing ||
        stream.state == StreamState::Paused) {
        std::uint32_t position = 0;
        if (!channels.empty() && channels[0].timingVoice >= 0) {
            const SynthChannel& first = channels[0];
            // The position counts 16-byte units since the start. In a ring of 2 blocks, or 256
            // units, 1600 bytes in after 3 laps is 100 + 768 = 868. An address outside the ring
            // adds 0 to the laps.
            const std::int32_t diff = static_cast<std::int32_t>(first.lastPlayAddress - first.ringAddress);
            const std::uint32_t units = kUnitsPerStreamBlock * first.ringBlocks;
            const bool outside = diff < -15 || static_cast<std::int64_t>(units) < diff / 16;
            position = (outside ? 0 : static_cast<std::uint32_t>(diff / 16)) + units * first.wraps;
        }
        pushReply(kReplyStreamPosition, {stream.id, position});

        for (SynthChannel& c : channels) {
            if (!c.timed || c.audibleVoice < 0 || c.timingVoice < 0)
                continue;
            const std::uint32_t at = mixer_.voiceAddress(c.audibleVoice);
            const std::uint64_t ringBytes = static_cast<std::uint64_t>(kStreamBlockBytes) * c.ringBlocks;
            // If the audible voice is outside the ring, the last known drift is reported again.
            if (at >= c.ringAddress && at < c.ringAddress + ringBytes) {
                // Measures the shorter way round the ring. With 32,768 bytes, the audible voice at
                // offset 32 and the timing voice at 32,736, d is -32,704 and becomes 64: the
                // audible voice is 112 samples ahead.
                std::int64_t d = static_cast<std::int64_t>(at) - mixer_.voiceAddress(c.timingVoice);
                const std::int64_t w = static_cast<std::int64_t>(ringBytes);
                if (d > w / 2)
                    d -= w;
                else if (d < -(w / 2))
                    d += w;
                c.drift = static_cast<std::int32_t>(d * 28 / 16);
            }
            pushReply(kReplyChannelDrift, {stream.id, c.index, static_cast<std::uint32_t>(c.drift)});
        }
    }
}

}  // namespace lyr
