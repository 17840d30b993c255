// The MPEG-2 video decoder of one movie stream: FFmpeg's MPEG-video parser
// cuts the elementary stream into coded pictures, its MPEG-2 decoder decodes
// them and libswscale turns every frame into RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct MpegPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t repeat = 0;  // the frame's repeat_pict, at least 0
    int64_t pts = -1;    // 90 kHz
    std::vector<uint8_t> pixels;  // RGBA rows, width x 4 bytes each
};

// V-blanks per picture in 32.32 for an MPEG-2 frame_rate_code and its
// sequence-extension factors; 0 for a code outside 1..8.
uint64_t mpegPicturePeriod(int frameRateCode, int extensionN, int extensionD);

std::string ffmpegErrorText(int code);

class MpegDecoder {
public:
    MpegDecoder() = default;
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;
    ~MpegDecoder() { close(); }

    // False with a message line when FFmpeg cannot give the decoder.
    bool open();
    // Parses and decodes one run of elementary stream; false means the decoder
    // must be restarted.
    bool decode(const uint8_t* bytes, size_t length, int64_t pts, int64_t dts, std::deque<MpegPicture>& fifo);
    bool sendPacket(const uint8_t* bytes, size_t size, std::deque<MpegPicture>& fifo, int64_t pts, int64_t dts);
    bool receiveFrames(std::deque<MpegPicture>& fifo);
    // Flushes parser and decoder once, at the end of the stream.
    void drain(std::deque<MpegPicture>& fifo);
    void close();

    bool isOpened() const { return opened; }
    // How often a scaler was made (a new one per decoded size or format).
    uint32_t scalersMade() const { return scalerCount; }
    // A shown picture's pixel buffer, reused for a later picture.
    void recycle(std::vector<uint8_t>&& pixels);

private:
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int32_t scalerWidth = 0;
    int32_t scalerHeight = 0;
    int32_t scalerFormat = -1;
    bool opened = false;
    bool drained = false;
    uint32_t scalerCount = 0;
    std::vector<std::vector<uint8_t>> spareBuffers;
    // The parser reads past the end of its input by up to the codec padding,
    // so guest data is copied into a zero-padded buffer first.
    std::vector<uint8_t> parserInput;
    // The scaler's vector code stores whole blocks past the end of a row, so
    // it writes into rows padded to a block and a spare row, and each picture
    // takes its rows from there.
    std::vector<uint8_t> scaledRows;
};
