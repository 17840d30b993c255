// Pictures per second of the movie path: the program stream fed sector by
// sector to the demultiplexer, decoded, converted to RGBA and copied to guest
// memory as the game's macroblock columns; beside it, libavcodec's parser and
// MPEG-2 decoder over the same elementary stream alone, the natural baseline.
#include "disc/IsoDirectoryRecord.h"
#include "stubs/GuestMemory.h"
#include "stubs/MpegPictures.h"
#include "stubs/MpegStream.h"
#include "common/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Guest addresses inside the plain byte vector that stands for guest RAM. kRecord is also the key
// under which the stream is looked up and fed.
constexpr uint32_t kRecord = 0x180000;
constexpr uint32_t kRing = 0x200000;
constexpr uint32_t kPictureOut = 0x300000;

// A file that can't be read comes back as an empty vector, and the feeding loop of BM_MoviePath
// then runs zero times.
std::vector<uint8_t> readFile(const char* path)
{
    return HostFile::readRegularAt<std::vector<uint8_t>>(HostFile::kCurrentFolder, path).value_or(
        std::vector<uint8_t>{});
}

void BM_MoviePath(benchmark::State& state)
{
    const std::vector<uint8_t> clip = readFile(MPEG_BENCH_CLIP);
    std::vector<uint8_t> ram(kGuestRamBytes);
    size_t pictures = 0;
    for (auto _ : state) {
        resetMpegState();
        // Held for the rest of the iteration, decodePendingStreams included. Its scope ends before
        // the next resetMpegState, which runs without it.
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& stream = findMpegStream(kRecord);
        std::vector<MpegStreamCallbackEvent> events;
        // Empties the picture queue. The order matters: the columns are written before the pixel
        // buffer is moved away, and the entry is popped last because p refers to it.
        const auto show = [&] {
            while (!stream.pictures.empty()) {
                MpegPicture& p = stream.pictures.front();
                writeMpegPictureColumns(ram.data(), kPictureOut, p.width, p.height, p.pixels.data());
                stream.recyclePixels(std::move(p.pixels));  // as sceMpegGetPicture does
                stream.pictures.pop_front();
                ++pictures;
            }
        };
        for (size_t at = 0; at < clip.size(); at += iso9660::kSectorBytes) {
            // The last piece may be short: with 2048-byte sectors, a clip of 5000 bytes is fed as
            // 2048, 2048 and 904.
            const size_t n = std::min<size_t>(iso9660::kSectorBytes, clip.size() - at);
            std::memcpy(ram.data() + kRing, clip.data() + at, n);
            stream.feedProgramStream(ram.data(), kRecord, kRing, uint32_t(n), events);
            // Events and audio are dropped after each sector, so they don't pile up over the clip;
            // only pictures are counted.
            events.clear();
            stream.audioBlocks.clear();
            show();
        }
        std::vector<uint32_t> keys;
        // Pictures that come out only once the input has ended are still shown and counted by the
        // second call of show.
        decodePendingStreams(keys);
        show();
    }
    resetMpegState();
    // The count runs over all iterations, so it is already the total that the item count and the
    // rate need.
    state.SetItemsProcessed(int64_t(pictures));
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void BM_PlainDecode(benchmark::State& state)
{
    const std::vector<uint8_t> es = readFile(MPEG_BENCH_CLIP_ES);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    size_t pictures = 0;
    // Parser and decoder are created and freed inside the timed loop, so each iteration decodes
    // from a fresh state and its time includes the setup.
    for (auto _ : state) {
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // Keeps libavcodec from spreading the decoding over several threads.
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto receive = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                ++pictures;
                av_frame_unref(frame);
            }
        };
        const uint8_t* bytes = es.data();
        size_t left = es.size();
        while (true) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, bytes, int(left), AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            bytes += used;
            left -= size_t(used);
            if (outSize > 0) {
                // The packet gets its own copy because av_new_packet adds the zeroed padding that
                // the decoder may read past the data.
                av_new_packet(packet, outSize);
                std::memcpy(packet->data, out, size_t(outSize));
                avcodec_send_packet(context, packet);
                av_packet_unref(packet);
                receive();
            }
            if (left == 0 && outSize == 0)
                break;
        }
        // A null packet starts draining: the decoder hands out the frames it held back for
        // reordering. It takes no more input after that, and the context is freed below.
        avcodec_send_packet(context, nullptr);
        receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        av_parser_close(parser);
    }
    state.SetItemsProcessed(int64_t(pictures));
    state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoviePath)->Unit(benchmark::kMillisecond);
