/*
 * Runs the exclusive-mode path from format probing through opening, retrying and error texts to
 * sample conversion and the capture loop, against a scripted backend instead of a device. A test
 * fills a FakeExclusiveScript, builds a FakeExclusiveBackend from it, and then checks both the
 * result and what the backend recorded. The backend keeps its own copy of the script, so what it
 * accepts and how it fails is settled before the call under test. Live client counts show whether
 * failed and finished opens let go of what they activated.
 */
#include "player/exclusive.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_exclusive.hpp"
#include "player/recorder.hpp"

namespace sondrel {
namespace {

using test::FakeExclusiveBackend;
using test::FakeExclusiveScript;

using Accepted = decltype(FakeExclusiveScript::accepted);

// Builds the tuples in the order the fake looks them up: channels, container, valid bits, rate.
// The lookup is exact, so a format missing from the set is refused; one call gives six tuples, one
// for each rate in the loop.
Accepted at_all_rates(std::uint16_t channels, std::uint16_t container, std::uint16_t valid) {
    Accepted out;
    for (std::uint32_t rate : {44100U, 48000U, 88200U, 96000U, 176400U, 192000U}) {
        out.insert({channels, container, valid, rate});
    }
    return out;
}

// Leaves the rest of the script at its defaults: no queued failures, 4416 buffer frames and no
// packets.
FakeExclusiveScript accepting(Accepted formats) {
    FakeExclusiveScript script;
    script.accepted = std::move(formats);
    return script;
}

// An empty accepted set refuses every probe, so the search has to walk its whole list and
// backend.probed shows the order. For 16 bits that is eight questions, from stereo 16/16 down to
// mono 32/32.
TEST(Exclusive, ProbesStereoCandidatesThenMonoInTableOrder) {
    for (std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{24}}) {
        SCOPED_TRACE(bits);
        FakeExclusiveBackend backend(FakeExclusiveScript{});
        auto client = backend.activate("hw:0");
        ASSERT_TRUE(client);
        EXPECT_EQ(probe_exclusive_format(**client, 48000, bits), std::nullopt);
        std::vector<std::tuple<int, int, int, unsigned>> asked;
        for (const WaveFormat& f : backend.probed) {
            asked.emplace_back(f.channels, f.container_bits, f.valid_bits, f.channel_mask);
            // The frame size counts container bits, not valid bits: stereo 24-in-32 takes 2 * 32 /
            // 8 = 8 bytes, while packed stereo 24-bit takes 6.
            EXPECT_EQ(f.block_align(), f.channels * f.container_bits / 8);
        }
        std::vector<std::tuple<int, int, int, unsigned>> expected;
        for (int channels : {2, 1}) {
            for (auto [container, valid] : exclusive_candidates(bits)) {
                expected.emplace_back(channels, container, valid, channels == 2 ? 3U : 4U);
            }
        }
        EXPECT_EQ(asked, expected);
    }
    // The loop above takes its expectation from exclusive_candidates itself, so a changed table
    // would still pass there. These literals pin the order: the requested depth decides which pair
    // is tried first.
    EXPECT_EQ(exclusive_candidates(16), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                                            {16, 16}, {32, 24}, {24, 24}, {32, 32}}));
    EXPECT_EQ(exclusive_candidates(24), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                                            {32, 24}, {24, 24}, {32, 32}, {16, 16}}));
}

// One row: what the device accepts and what is asked for, then the rate, channels and depth the
// open must report.
struct OpenCase {
    const char* what;
    Accepted accepted;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint32_t opened_rate;
    std::uint16_t channels;
    std::uint16_t reported_bits;
    // Checked as reported bits > requested bits, so it is true only where a 16-bit request lands
    // on a deeper format.
    bool dither;
};

TEST(Exclusive, ChoosesFormatRateAndDither) {
    // Twelve tuples: both stereo formats at all six rates. A 16-bit request must then take 16/16,
    // the first pair in its table, and so needs no dither.
    Accepted both = at_all_rates(2, 32, 24);
    for (auto f : at_all_rates(2, 16, 16)) both.insert(f);
    // The rows at 48k only show the rate moving both ways, 96000 down and 44100 up to 48000. A
    // 32/32 device reports 24 bits although its container and valid size are both 32.
    const std::vector<OpenCase> cases = {
        {"32/24 only, 24-bit", at_all_rates(2, 32, 24), 96000, 24, 96000, 2, 24, false},
        {"32/24 only, 16-bit dithers", at_all_rates(2, 32, 24), 96000, 16, 96000, 2, 24, true},
        {"16/16 too, 16-bit", both, 44100, 16, 44100, 2, 16, false},
        {"16/16 at 48k only, 24-bit", {{2, 16, 16, 48000}}, 96000, 24, 48000, 2, 16, false},
        {"16/16 at 48k only, 16-bit", {{2, 16, 16, 48000}}, 44100, 16, 48000, 2, 16, false},
        {"mono only", at_all_rates(1, 24, 24), 48000, 24, 48000, 1, 24, false},
        {"32/32 reports 24", at_all_rates(2, 32, 32), 48000, 24, 48000, 2, 24, false},
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.what);
        FakeExclusiveBackend backend(accepting(row.accepted));
        auto opened = open_exclusive(backend, "hw:1", "Line (USB CODEC)", row.rate, row.bits);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->info.rate, row.opened_rate);
        EXPECT_EQ(opened->info.channels, row.channels);
        EXPECT_EQ(opened->info.bits, row.reported_bits);
        EXPECT_EQ(opened->info.device, "Line (USB CODEC)");
        EXPECT_EQ(opened->info.advice, std::string(kExclusiveAdvice));
        // Stays empty even where the rate changed, as from 96000 to 48000; at this level the
        // change shows only in info.rate.
        EXPECT_EQ(opened->info.note, std::nullopt);
        // A 16-bit request on 32/24 gives 24 > 16 and dithers; a 24-bit request on 16/16 gives 16
        // > 24, which is false, so nothing is reduced.
        EXPECT_EQ(opened->info.bits > row.bits, row.dither);
        EXPECT_EQ(backend.live_clients, 1);  // the probing client is released
    }
}

// Durations are in units of 100 ns. The first try asks for 1,000,000 (100 ms); after the alignment
// error the buffer size gives the second: 4416 frames / 44100 Hz * 10,000,000 = 1,001,360.5,
// rounded to 1,001,361.
TEST(Exclusive, RetriesOnceWithTheAlignedBufferDuration) {
    FakeExclusiveScript script = accepting(at_all_rates(2, 16, 16));
    // One entry is used up per initialise call: the first call gets the alignment error, and the 0
    // lets the second succeed.
    script.initialize_failures = {kBufferSizeNotAligned, 0};
    script.buffer_frames = 4416;
    FakeExclusiveBackend backend(script);
    auto opened = open_exclusive(backend, "hw:1", "Dev", 44100, 16);
    ASSERT_TRUE(opened);
    EXPECT_EQ(backend.initialize_durations, (std::vector<std::int64_t>{1'000'000, 1'001'361}));

    script.initialize_failures = {kBufferSizeNotAligned, kBufferSizeNotAligned};
    // The first backend was given a copy, so the local script still holds its accepted formats and
    // only the failure queue had to be set again.
    FakeExclusiveBackend twice(script);
    auto refused = open_exclusive(twice, "hw:1", "Dev", 44100, 16);
    ASSERT_FALSE(refused);
    // Only two failures are queued and an empty queue means success, so a third try would have
    // opened. The refusal therefore shows that the retry happens just once.
    EXPECT_EQ(std::get<std::string>(refused.error()),
              "couldn't open Dev in exclusive mode: The system says no. (0x88890019)");
    EXPECT_EQ(twice.live_clients, 0);
}

// Both result codes must give ExclusiveBusy, whether activation or initialisation returns them,
// since the caller tells a busy device from other failures by the variant's type rather than by
// text.
TEST(Exclusive, BusyAnywhereInTheOpenIsBusy) {
    for (ResultCode code : {kDeviceInUse, kExclusiveModeNotAllowed}) {
        FakeExclusiveScript at_activation = accepting(at_all_rates(2, 16, 16));
        at_activation.activate_failures = {code};
        FakeExclusiveBackend first(at_activation);
        auto refused = open_exclusive(first, "hw:1", "Dev", 48000, 16);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(std::holds_alternative<ExclusiveBusy>(refused.error()));

        FakeExclusiveScript at_init = accepting(at_all_rates(2, 16, 16));
        at_init.initialize_failures = {code};
        FakeExclusiveBackend second(at_init);
        refused = open_exclusive(second, "hw:1", "Dev", 48000, 16);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(std::holds_alternative<ExclusiveBusy>(refused.error()));
        // Here activation succeeded before initialisation failed, so a client did exist and has to
        // be released on the error path.
        EXPECT_EQ(second.live_clients, 0);
    }
}

TEST(Exclusive, TextsFromResultCodes) {
    FakeExclusiveBackend backend(FakeExclusiveScript{});
    struct Row {
        ResultCode code;
        std::string text;
    };
    // The first three codes have wording of their own. The last has none, so the system's message
    // is used with the spaces and line break around it trimmed off.
    const std::vector<Row> rows = {
        {0x88890004,
         "couldn't open Dev in exclusive mode: the device was unplugged or changed (0x88890004)"},
        {0x88890010,
         "couldn't open Dev in exclusive mode: the system's audio service isn't running "
         "(0x88890010)"},
        {0x88890008,
         "couldn't open Dev in exclusive mode: the device won't take that format now (0x88890008)"},
        {0x80070005, "couldn't open Dev in exclusive mode: The system says no. (0x80070005)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(std::get<std::string>(hresult_text(backend, "Dev", row.code)), row.text);
    }
    // A message of nothing but whitespace trims to empty, and the text then falls back to the bare
    // code, padded to eight hex digits.
    backend.m_script.message = " \n";
    EXPECT_EQ(std::get<std::string>(hresult_text(backend, "Dev", 0)),
              "couldn't open Dev in exclusive mode: error 0x00000000");
    EXPECT_TRUE(std::holds_alternative<ExclusiveBusy>(hresult_text(backend, "Dev", 0x8889000A)));
}

// With no format accepted at any rate the open fails as plain text, not as busy, and the client
// used for probing must still be released.
TEST(Exclusive, NoRateOrNoFormatTexts) {
    FakeExclusiveBackend none(FakeExclusiveScript{});
    auto refused = open_exclusive(none, "hw:1", "Dev", 48000, 16);
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<std::string>(refused.error()),
              "Dev can't record at any rate Sondrel uses (44.1 to 192 kHz)");
    EXPECT_EQ(none.live_clients, 0);
}

TEST(Exclusive, ConvertsContainerSamplesAtTheirEdges) {
    std::vector<float> out;
    // Samples are little-endian and signed, scaled by the container's full range: 00 00 80 is
    // -8388608 / 8388608 = -1, and FF FF 7F is 8388607 / 8388608. The same vector is passed to
    // each call, so a call must replace its contents, not append.
    convert_exclusive_samples(std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, 24,
                              out);
    EXPECT_EQ(out, (std::vector<float>{-1.0F, 0.99999988F}));
    convert_exclusive_samples(std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}, 16,
                              out);
    EXPECT_EQ(out, (std::vector<float>{-1.0F, 32767.0F / 32768.0F, 1.0F / 32768.0F}));
    // 00 00 00 80 is the lowest 32-bit value and gives -1; 00 01 00 00 is 256. The ninth byte
    // starts a sample that never completes.
    convert_exclusive_samples(
        std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x7F}, 32, out);
    EXPECT_EQ(out,
              (std::vector<float>{-1.0F, 256.0F / 2147483648.0F}));  // a partial sample is dropped
}

TEST(Exclusive, CaptureLoopHandlesSilenceAndDiscontinuities) {
    FakeExclusiveScript script;
    // Read as 16-bit stereo, 00 40 is 16384 / 32768 = 0.5 and 00 C0 is -0.5. The third and fourth
    // packets each count as a dropout, the silent flag making no difference, which gives the
    // expected 2.
    script.packets = {
        {{0x00, 0x40, 0x00, 0xC0}, 1, kPacketDiscontinuity},  // first packet: not a dropout
        {{}, 3, kPacketSilent},
        {{0x01, 0x00, 0x02, 0x00}, 1, kPacketSilent | kPacketDiscontinuity},
        {{0x00, 0x20, 0x00, 0x20}, 1, kPacketDiscontinuity},
    };
    // Ends the loop, which runs on the test's own thread while nothing here asks it to stop.
    script.fail_after_packets = 0x80070013;
    FakeExclusiveBackend backend(script);
    RecorderShared shared;
    // The sender half stays alive in this local during the loop, because dropping it would count
    // as a stop request.
    StopChannel stop = make_stop_channel();
    ExclusiveCapture* capture = nullptr;
    auto client = backend.activate("hw:0");
    auto service = (*client)->capture_service();
    // A borrowed pointer: service owns the capture and has to outlive the loop.
    capture = service->get();
    exclusive_capture_loop(backend, *capture, 16, 2, shared, stop.receiver);
    EXPECT_EQ(shared.dropouts, 2U);
    EXPECT_EQ(shared.error, "the input device stopped: The system says no.");
    // The loudest sample went to the meter: 0.5 on the left, |-0.5| on the right.
    EXPECT_EQ(std::bit_cast<float>(shared.peaks[0].load()), 0.5F);
    // The meter keeps the float's bit pattern in an atomic, hence the bit_cast. A peak is an
    // absolute value, so -0.5 reads as 0.5.
    EXPECT_EQ(std::bit_cast<float>(shared.peaks[1].load()), 0.5F);
}

// The script has no packets and no failure after them, so the capture side idles until it is
// released.
TEST(Exclusive, SpawnedInputRunsAndReleasesItsClients) {
    FakeExclusiveScript script = accepting(at_all_rates(2, 16, 16));
    auto backend = std::make_shared<FakeExclusiveBackend>(script);
    auto shared = std::make_shared<RecorderShared>();
    auto spawned = spawn_exclusive_input(backend, "hw:2", "Dev", 48000, 16, shared);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->info.rate, 48000U);
    EXPECT_EQ(backend->live_clients, 1);
    // Release joins the input's thread, so the counters below can be read at once without waiting.
    spawned->handle.release();
    EXPECT_EQ(backend->live_clients, 0);
    EXPECT_EQ(backend->stops, 1);

    auto refused =
        spawn_exclusive_input(std::make_shared<FakeExclusiveBackend>(FakeExclusiveScript{}), "hw:2",
                              "Dev", 48000, 16, shared);
    ASSERT_FALSE(refused);
}

}  // namespace
}  // namespace sondrel
