/*
 * Feeds GIF packets into `m` by direct submission, VIF1 codes and DMA register writes, then
 * compares two records of what came out. `hooked` holds whole-qword packets with their path in the
 * order the hook got them. `device` holds what the batch delivered, which can be in another order.
 * A test that checks both therefore shows where the two views part.
 */
#include "GraphicsFixture.h"

#include "graphics/DmaRegisters.h"

using namespace lyr_test;

namespace {

class GifPathTest : public GraphicsTest {};

}  // namespace

TEST_F(GifPathTest, HookTakesWholeQwordsOnly)
{
    const Bytes bytes(47, 0x5A);
    callGifPacketHook(3, bytes.data(), 15);
    callGifPacketHook(3, nullptr, 32);
    EXPECT_TRUE(hooked.empty());
    // 47 bytes hold two whole qwords, so the hook gets 32 bytes and the last 15 are dropped.
    callGifPacketHook(3, bytes.data(), 47);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].data.size(), 32u);
    setGifHookSuppressed(true);
    callGifPacketHook(3, bytes.data(), 32);
    // Suppression has to end here, since the submissions below count on the hook recording again.
    setGifHookSuppressed(false);
    EXPECT_EQ(hooked.size(), 1u);

    // submitGifPacket: 15 bytes reach nobody; 40 reach the hook as 32 and
    // the device as 40.
    m->submitGifPacket(GifPathId::PATH3, bytes.data(), 15, true, false);
    m->submitGifPacket(GifPathId::PATH3, bytes.data(), 40, true, false);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[1].data.size(), 32u);
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].data.size(), 40u);
}

TEST_F(GifPathTest, MaskedPath3IsHeldUntilReleased)
{
    const Bytes held = gifPacket(0, 0, 1), later = gifPacket(0, 0, 2), path2 = gifPacket(0, 0, 3);
    Bytes vif;
    put32(vif, vifCode(0x06, 0, 0x8000));  // MSKPATH3 on
    m->processVif1Data(vif.data(), uint32_t(vif.size()));
    EXPECT_TRUE(m->path3Masked.load());
    // Bit 1 of GIF_STAT is M3P, the PATH3 mask set through VIF1; bit 0 would report the mask set
    // through GIF_MODE.
    EXPECT_EQ(m->readIORegister(kGifStat) & 2, 2u);

    m->submitGifPacket(GifPathId::PATH3, held.data(), 16, false, false);
    m->submitGifPacket(GifPathId::PATH2, path2.data(), 16, true, false);
    // A masked packet reaches the hook on release, not on submission, so PATH2 is the only record
    // so far although it was submitted second.
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].path, 2u);

    vif.clear();
    put32(vif, vifCode(0x06, 0, 0));  // MSKPATH3 off releases the held packet
    m->processVif1Data(vif.data(), uint32_t(vif.size()));
    m->submitGifPacket(GifPathId::PATH3, later.data(), 16, true, false);
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[1], (RecordedPacket{3, held}));
    EXPECT_EQ(hooked[2], (RecordedPacket{3, later}));
    ASSERT_EQ(device.size(), 3u);
    EXPECT_EQ(device[1].data, held);
    EXPECT_EQ(device[2].data, later);
}

TEST_F(GifPathTest, BatchOrderPlacesEachMix)
{
    // Marker bytes name the records; 'I' marks PATH3 IMAGE, 'P' PATH3
    // PACKED, '1' PATH1, '2' PATH2, 'H' DIRECTHL.
    struct Case {
        const char* arrival;
        const char* delivered;
    };
    // PATH1 and PATH2 go ahead of all waiting PATH3 records. DIRECTHL passes PACKED but not IMAGE,
    // so it lands right after the last 'I': in "PIPH" it overtakes only the second 'P'.
    const Case cases[] = {
        {"PP2", "2PP"},
        {"PP1", "1PP"},
        {"IH", "IH"},
        {"PIPH", "PIHP"},
        {"IPH", "IHP"},
        {"PH", "HP"},
        {"IPI2H", "2IPIH"},
        {"H", "H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrival);
        device.clear();
        for (const char* a = c.arrival; *a; ++a) {
            const char kind = *a;
            const uint32_t path = kind == '1' ? 1 : (kind == '2' || kind == 'H') ? 2 : 3;
            Bytes packet = gifPacket(1, kind == 'I' ? 2 : 0, uint8_t(kind));
            packet[1] = uint8_t(kind);  // NLOOP stays small; the kind is readable
            // '2' and 'H' both travel as path 2; only this last argument tells the batch which one
            // is DIRECTHL.
            batch.append(path, packet.data(), uint32_t(packet.size()), kind == 'H');
        }
        batch.flush();
        std::string order;
        for (const RecordedPacket& p : device)
            order += char(p.data[1]);
        EXPECT_EQ(order, c.delivered);
    }
}

TEST_F(GifPathTest, DeviceSeesDirectBeforeTheGifDmaOfTheSameDelivery)
{
    // GIF records wait while no consumer is bound; the VIF1 delivery that
    // follows carries a DIRECT. The hook sees arrival order, the device the
    // batch order.
    m->gifPacketBatch = nullptr;
    const Bytes gifData = gifPacket(1, 0, 0x33);
    store(0x2000, gifData.data(), gifData.size());
    m->writeIORegister(dma::kGif + dma::kMadr, 0x2000);
    m->writeIORegister(dma::kGif + dma::kQwc, 2);
    // The STR bit starts the transfer, so MADR and QWC must be written first. QWC 2 covers the
    // GIFtag and one qword of data.
    m->writeIORegister(dma::kGif, dma::kChcrStr);
    m->gifPacketBatch = &batch;

    Bytes vif;
    // Three NOPs and the DIRECT code fill one qword, so the payload starts on a qword boundary: 16
    // + 32 bytes make QWC 3.
    put32(vif, 0);
    put32(vif, 0);
    put32(vif, 0);
    put32(vif, vifCode(0x50, 0, 2));
    append(vif, gifPacket(1, 0, 0x44));
    store(0x3000, vif.data(), vif.size());
    m->writeIORegister(dma::kVif1 + dma::kMadr, 0x3000);
    m->writeIORegister(dma::kVif1 + dma::kQwc, 3);
    m->writeIORegister(dma::kVif1, dma::kChcrStr);

    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0].path, 3u);
    EXPECT_EQ(hooked[1].path, 2u);
    ASSERT_EQ(device.size(), 2u);
    // Byte 16 is the first after the GIFtag, where the fill value tells the two packets apart.
    EXPECT_EQ(device[0].data[16], 0x44);
    EXPECT_EQ(device[1].data, gifData);
    // Interrupts keep the order of the transfers, GIF (channel 2) before VIF1 (channel 1), even
    // though the device got the packets the other way round.
    EXPECT_EQ(m->takePendingDmaInterrupts(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(GifPathTest, PlainConsumerWithoutABatch)
{
    m->gifPacketBatch = nullptr;
    std::vector<uint32_t> sizes;
    m->gifPacketConsumer = [&](const uint8_t*, uint32_t n) { sizes.push_back(n); };
    const Bytes p = gifPacket(2, 0, 1);
    m->submitGifPacket(GifPathId::PATH1, p.data(), uint32_t(p.size()), true, false);
    // One GIFtag and two data qwords arrive as a single call of 48 bytes.
    EXPECT_EQ(sizes, std::vector<uint32_t>{48});
}
