/*
 * Turns MPEG video bytes into RGBA pictures with FFmpeg and works out how long each picture stays
 * on screen. MpegStream::feedVideo is the way in: it scans for the frame rate, waits for a usable
 * sequence header, then hands the bytes to an MpegDecoder, which parses them into packets, decodes
 * those and appends scaled pictures to the stream's queue. A false result from open or decode
 * makes the stream drop its decoder and wait for the next sequence header, while a packet or frame
 * that FFmpeg merely rejects is skipped. Draining pushes out the pictures that the parser and
 * decoder still hold.
 */
#include "MpegDecoder.h"

#include "MpegStream.h"
#include "StubAbi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr size_t kHeaderWindowBytes = 4096;
constexpr size_t kResyncBufferLimit = 0x200000;
constexpr size_t kSequenceHeaderBytes = 8;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kSequenceExtensionId = 0x1;
constexpr int kDroppingLineLimit = 32;
constexpr size_t kSpareBufferLimit = 2;
// The most the scaler stores past the end of a row (a vector register's worth
// and more).
constexpr size_t kScalerBlock = 64;

// The program's V-blank runs at 60000/1001 Hz; V-blanks per picture = N / D.
struct FrameRateRatio {
    uint64_t n;
    uint64_t d;
};
constexpr FrameRateRatio kFrameRates[8] = {
    {60'060'000, 24'024'000}, {60'000, 24'024}, {60'000, 25'025}, {60'060'000, 30'030'000},
    {60'000, 30'030},         {60'000, 50'050}, {60'060'000, 60'060'000}, {60'000, 60'060},
};

// Reads four bytes, so the caller must make sure that they exist.
bool isStartCode(const uint8_t* p, uint8_t id) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == id; }

// The low half of byte 7 holds the rate code; the high half is the aspect ratio. Needs eight
// readable bytes.
int frameRateCodeAt(const uint8_t* header) { return header[7] & 0x0F; }

// Code 0 and codes above 8 have no entry in kFrameRates.
bool validFrameRateCode(int code) { return code >= 1 && code <= 8; }

// A sequence header the decoder can start from: a real size and frame rate.
bool isResyncPoint(const uint8_t* p)
{
    if (!isStartCode(p, kSequenceHeaderCode))
        return false;
    // Width and height are 12 bits each, packed in bytes 4 to 6. Bytes 28 01 C0 (hex) give 0x280 =
    // 640 across and 0x1C0 = 448 down.
    const int horizontal = (p[4] << 4) | (p[5] >> 4);
    const int vertical = ((p[5] & 0x0F) << 8) | p[6];
    return horizontal != 0 && vertical != 0 && validFrameRateCode(frameRateCodeAt(p));
}

// The counter belongs to the caller and is not reset here, so a damaged movie cannot flood the
// log: after 32 lines the rest are dropped silently.
void writeLimitedLine(int& count, const std::string& text)
{
    if (count >= kDroppingLineLimit)
        return;
    ++count;
    stub_abi::writeErrorLine(text);
}

}  // namespace

// Picture duration in ticks, where kMpegTickOne is one V-blank; 0 means that the rate code is
// invalid. The extension multiplies the rate by (n + 1) / (d + 1), so the duration is scaled by
// the inverse. Code 4 gives 2 V-blanks with n = d = 0, and 4 with d = 1.
uint64_t mpegPicturePeriod(int frameRateCode, int extensionN, int extensionD)
{
    if (!validFrameRateCode(frameRateCode))
        return 0;
    const FrameRateRatio& r = kFrameRates[frameRateCode - 1];
    const uint64_t divisor = uint64_t(extensionN + 1) * r.d;
    // Adding half the divisor rounds to the nearest tick instead of down.
    const uint64_t period = (uint64_t(extensionD + 1) * r.n * kMpegTickOne + divisor / 2) / divisor;
    // A picture lasts at least one V-blank. Code 8 comes to 60000 / 60060, slightly less than one,
    // and is raised to it.
    return std::max(period, kMpegTickOne);
}

std::string ffmpegErrorText(int code)
{
    char text[64];
    if (av_strerror(code, text, sizeof text) < 0)
        return "unknown FFmpeg error";
    return text;
}

bool MpegDecoder::open()
{
    static std::once_flag logLevelOnce;
    // FFmpeg's log level is global to the process, so it is set once, not per decoder.
    std::call_once(logLevelOnce, [] { av_log_set_level(AV_LOG_ERROR); });
    const AVCodec* mpeg2 = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!mpeg2) {
        stub_abi::writeErrorLine("[MPEG] FFmpeg MPEG-2 decoder not found.");
        return false;
    }
    parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    if (!parser) {
        stub_abi::writeErrorLine("[MPEG] FFmpeg MPEG-video parser not found.");
        return false;
    }
    codec = avcodec_alloc_context3(mpeg2);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!codec || !frame || !packet) {
        stub_abi::writeErrorLine("[MPEG] failed to allocate FFmpeg decoder state.");
        return false;
    }
    // One thread avoids the extra picture delay that frame threading brings.
    codec->thread_count = 1;
    // Timestamps count in MPEG's 90 kHz clock.
    codec->pkt_timebase = AVRational{1, 90000};
    codec->skip_frame = AVDISCARD_NONE;
    codec->err_recognition = 0;
    const int rc = avcodec_open2(codec, mpeg2, nullptr);
    if (rc < 0) {
        stub_abi::writeErrorLine("[MPEG] failed to open MPEG decoder: " + ffmpegErrorText(rc));
        return false;
    }
    // Set last, so that drain ignores a decoder whose set-up stopped halfway.
    opened = true;
    return true;
}

// Returns false on a parser failure or when sendPacket fails, and feedVideo then restarts
// decoding. A negative pts or dts means that there is none.
bool MpegDecoder::decode(const uint8_t* bytes, size_t length, int64_t pts, int64_t dts, std::deque<MpegPicture>& fifo)
{
    int64_t packetPts = pts < 0 ? AV_NOPTS_VALUE : pts;
    int64_t packetDts = dts < 0 ? AV_NOPTS_VALUE : dts;
    length = std::min<size_t>(length, std::numeric_limits<int32_t>::max() - AV_INPUT_BUFFER_PADDING_SIZE);
    // FFmpeg's parser may read past the end of its input, so the bytes are copied into a buffer
    // with zeroed padding behind them.
    parserInput.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(parserInput.data(), bytes, length);
    std::memset(parserInput.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    bytes = parserInput.data();
    while (true) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int input = int(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
        const int rc = av_parser_parse2(parser, codec, &out, &outSize, bytes, input, packetPts, packetDts, 0);
        if (rc < 0) {
            stub_abi::writeErrorLine("[MPEG] parser failed: " + ffmpegErrorText(rc));
            return false;
        }
        // Nothing consumed and nothing produced: another round would loop forever.
        if (rc == 0 && outSize == 0)
            return true;
        // The timestamps belong to the start of this input. Once bytes have been consumed they are
        // withdrawn, or later pictures from the same chunk would get them too.
        if (rc > 0)
            packetPts = packetDts = AV_NOPTS_VALUE;
        // The parser's own timestamps are used, because a finished picture may have begun in an
        // earlier chunk.
        if (outSize > 0 && !sendPacket(out, size_t(outSize), fifo, parser->pts, parser->dts))
            return false;
        bytes += rc;
        length -= size_t(rc);
        if (length == 0)
            return true;
    }
}

bool MpegDecoder::sendPacket(const uint8_t* bytes, size_t size, std::deque<MpegPicture>& fifo, int64_t pts,
                             int64_t dts)
{
    if (!bytes || size == 0)
        return true;
    av_packet_unref(packet);
    int rc = av_new_packet(packet, int(size));
    if (rc < 0) {
        stub_abi::writeErrorLine("[MPEG] failed to allocate packet: " + ffmpegErrorText(rc));
        return false;
    }
    std::memcpy(packet->data, bytes, size);
    packet->pts = pts;
    packet->dts = dts;
    rc = avcodec_send_packet(codec, packet);
    // EAGAIN means that the decoder's output must be read before it takes more input, so its
    // frames are collected and the same packet is sent again.
    if (rc == AVERROR(EAGAIN)) {
        if (!receiveFrames(fifo)) {
            av_packet_unref(packet);
            return false;
        }
        rc = avcodec_send_packet(codec, packet);
    }
    av_packet_unref(packet);
    if (rc >= 0 || rc == AVERROR(EAGAIN))
        return receiveFrames(fifo);
    // A rejected packet still counts as success: returning false would throw away the whole
    // decoder over one bad packet.
    writeLimitedLine(mpegLibraryState().rejectedPacketLines,
                     "[MPEG] decoder rejected packet, dropping: " + ffmpegErrorText(rc));
    return true;
}

bool MpegDecoder::receiveFrames(std::deque<MpegPicture>& fifo)
{
    while (true) {
        const int rc = avcodec_receive_frame(codec, frame);
        // The normal way out: the decoder needs more input, or has been flushed completely.
        if (rc == AVERROR_EOF || rc == AVERROR(EAGAIN))
            return true;
        if (rc < 0) {
            writeLimitedLine(mpegLibraryState().receiveFailureLines,
                             "[MPEG] decoder receive failed, dropping: " + ffmpegErrorText(rc));
            return true;
        }
        if (frame->width <= 0 || frame->height <= 0 || frame->format == -1) {
            av_frame_unref(frame);
            return false;
        }
        // The scaler is kept while size and pixel format stay the same. Input and output sizes
        // match, so it converts to RGBA without resizing.
        if (!scaler || frame->width != scalerWidth || frame->height != scalerHeight || frame->format != scalerFormat) {
            sws_freeContext(scaler);
            scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                    frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler) {
                // Forget the old geometry along with the scaler that failed.
                scalerWidth = scalerHeight = 0;
                scalerFormat = -1;
                stub_abi::writeErrorLine("[MPEG] failed to create FFmpeg scaler.");
                av_frame_unref(frame);
                return false;
            }
            scalerWidth = frame->width;
            scalerHeight = frame->height;
            scalerFormat = frame->format;
            ++scalerCount;
        }
        MpegPicture picture;
        picture.width = uint32_t(frame->width);
        picture.height = uint32_t(frame->height);
        picture.repeat = std::max(frame->repeat_pict, 0);
        // -1 marks a picture without a timestamp, matching the negative values that decode
        // accepts.
        picture.pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? -1 : frame->best_effort_timestamp;
        // Reusing a returned buffer saves an allocation for a picture of similar size.
        if (!spareBuffers.empty()) {
            picture.pixels = std::move(spareBuffers.back());
            spareBuffers.pop_back();
        }
        const size_t rowBytes = size_t(picture.width) * 4;
        // Rounds up to a multiple of 64 with at least 64 spare bytes per row. A width of 100 gives
        // 400 bytes, and (400 + 127) / 64 = 8 blocks, or 512.
        const size_t stride = (rowBytes + 2 * kScalerBlock - 1) / kScalerBlock * kScalerBlock;
        // One row more than the picture needs leaves room for stores beyond the last row.
        scaledRows.resize(stride * (size_t(picture.height) + 1));
        uint8_t* destination[1] = {scaledRows.data()};
        const int destinationStride[1] = {int(stride)};
        const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination,
                                   destinationStride);
        if (rows <= 0) {
            stub_abi::writeErrorLine("[MPEG] FFmpeg scaler produced no rows.");
            av_frame_unref(frame);
            return false;
        }
        picture.pixels.resize(rowBytes * picture.height);
        // Drops the spare bytes, so that rows in the picture lie directly one after another.
        for (uint32_t y = 0; y < picture.height; ++y)
            std::memcpy(picture.pixels.data() + y * rowBytes, scaledRows.data() + y * stride, rowBytes);
        fifo.push_back(std::move(picture));
        av_frame_unref(frame);
    }
}

// Takes back the pixels of a used picture for receiveFrames. At most two buffers are kept, which
// bounds the memory held.
void MpegDecoder::recycle(std::vector<uint8_t>&& pixels)
{
    if (spareBuffers.size() < kSpareBufferLimit && !pixels.empty())
        spareBuffers.push_back(std::move(pixels));
}

// Ends the stream in two stages: the parser gives up its last unfinished picture, then a null
// packet makes the decoder release the pictures that it held for reordering. Once that succeeds,
// further calls do nothing.
void MpegDecoder::drain(std::deque<MpegPicture>& fifo)
{
    if (!opened || drained)
        return;
    if (parser) {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, codec, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0 && !sendPacket(out, size_t(outSize), fifo, parser->pts, parser->dts))
            return;
    }
    const int rc = avcodec_send_packet(codec, nullptr);
    if (rc >= 0 || rc == AVERROR_EOF) {
        receiveFrames(fifo);
        drained = true;
        return;
    }
    stub_abi::writeErrorLine("[MPEG] decoder flush failed: " + ffmpegErrorText(rc));
}

// Copes with a partly opened decoder and with repeated calls, since each object is tested before
// it is freed and its pointer is null afterwards.
void MpegDecoder::close()
{
    if (scaler)
        sws_freeContext(scaler);
    if (frame)
        av_frame_free(&frame);
    if (packet)
        av_packet_free(&packet);
    if (codec)
        avcodec_free_context(&codec);
    if (parser)
        av_parser_close(parser);
    scaler = nullptr;
    parser = nullptr;
    scalerWidth = scalerHeight = 0;
    scalerFormat = -1;
    opened = drained = false;
}

// Keeps picturePeriod up to date from the last 4096 bytes of video. The window spans calls, so a
// header split between two chunks is still found. When there is no usable header, the previous
// period stays.
void MpegStream::watchSequenceHeaders(const uint8_t* bytes, size_t length)
{
    const size_t before = headerWindow.size();
    headerWindow.insert(headerWindow.end(), bytes, bytes + length);
    size_t fresh = headerWindow.size() - before;  // bytes not yet looked at
    if (headerWindow.size() > kHeaderWindowBytes) {
        headerWindow.erase(headerWindow.begin(), headerWindow.end() - kHeaderWindowBytes);
        fresh = std::min(fresh, kHeaderWindowBytes);
    }
    const size_t size = headerWindow.size();
    if (size < kSequenceHeaderBytes)
        return;
    const uint8_t* w = headerWindow.data();
    // Only a sequence header or extension reaching into the new bytes can
    // change the answer of the last scan: a header's frame rate sits in its
    // byte 7, an extension's factors in its byte 9.
    bool changed = false;
    // Starting nine bytes before the new data catches an extension whose byte 9 is the first new
    // byte.
    for (size_t i = size - std::min(size, fresh + 9); i + 4 <= size && !changed; ++i)
        changed = w[i] == 0 && w[i + 1] == 0 && w[i + 2] == 1 && (w[i + 3] == kSequenceHeaderCode ||
                                                                  w[i + 3] == kExtensionCode);
    if (!changed)
        return;
    size_t header = size;
    // Searches backwards so that the newest header with a valid rate wins. The first index tried
    // is size - 8, the last place where a whole header fits.
    for (size_t i = size - kSequenceHeaderBytes + 1; i-- > 0;) {
        if (isStartCode(w + i, kSequenceHeaderCode) && validFrameRateCode(frameRateCodeAt(w + i))) {
            header = i;
            break;
        }
    }
    if (header == size)
        return;
    const int code = frameRateCodeAt(w + header);
    // Set without extension factors first; if the extension arrives in a later chunk, the scan
    // runs again and corrects it.
    picturePeriod = mpegPicturePeriod(code, 0, 0);
    // The sequence extension of this header refines the rate: byte 9 holds
    // frame_rate_extension_n (2 bits) and _d (5 bits).
    for (size_t i = header + kSequenceHeaderBytes; i + 10 <= size; ++i) {
        // An extension after another sequence header does not belong to this one.
        if (isStartCode(w + i, kSequenceHeaderCode))
            break;
        if (isStartCode(w + i, kExtensionCode) && (w[i + 4] >> 4) == kSequenceExtensionId) {
            const uint8_t b = w[i + 9];
            picturePeriod = mpegPicturePeriod(code, (b >> 5) & 3, b & 0x1F);
            break;
        }
    }
}

// Pictures already queued stay until feedVideo finds the next resync point and clears them.
void MpegStream::restartDecoding()
{
    decoder.reset();
    awaitingSequenceHeader = true;
    resyncBuffer.clear();
}

void MpegStream::feedVideo(const uint8_t* bytes, size_t length, int64_t pts, int64_t dts)
{
    if (!bytes || length == 0)
        return;
    active = true;
    watchSequenceHeaders(bytes, length);

    const uint8_t* input = bytes;
    size_t inputLength = length;
    if (awaitingSequenceHeader) {
        resyncBuffer.insert(resyncBuffer.end(), bytes, bytes + length);
        if (resyncBuffer.size() > kResyncBufferLimit)
            resyncBuffer.erase(resyncBuffer.begin(), resyncBuffer.end() - 3);
        if (resyncBuffer.size() < kSequenceHeaderBytes)
            return;
        size_t p = 0;
        const size_t last = resyncBuffer.size() - kSequenceHeaderBytes;
        while (p <= last && !isResyncPoint(resyncBuffer.data() + p))
            ++p;
        if (p > last)
            return;
        // Decoding starts exactly at the header; the bytes before it are discarded.
        resyncBuffer.erase(resyncBuffer.begin(), resyncBuffer.begin() + p);
        // Timing from before the resync no longer applies, so the schedule and its timestamp base
        // start afresh.
        nextDueTick = displayEndTick = kMpegNoTick;
        basePts = -1;
        baseTick = 0;
        awaitingSequenceHeader = false;
        decoder.reset();
        pictures.clear();
        input = resyncBuffer.data();
        inputLength = resyncBuffer.size();
    }
    if (!decoder)
        decoder = std::make_unique<MpegDecoder>();
    if (!decoder->isOpened() && !decoder->open()) {
        restartDecoding();
        return;
    }
    if (!decoder->decode(input, inputLength, pts, dts, pictures)) {
        restartDecoding();
        return;
    }
    // Cleared only now, because input may point into this buffer until decode returns.
    resyncBuffer.clear();
    if (ended)
        drainDecoder();
}

void MpegStream::drainDecoder()
{
    if (decoder)
        decoder->drain(pictures);
}
