/*
 * Drives open_input against fake devices, from finding the input to a finished recording. The
 * opener looks the device up, tries exclusive mode when there is a backend and the device has an
 * exclusive id, and otherwise or after a failure goes through the shared mixer. Rates, formats and
 * dither are checked together with the full texts the user sees. Several tests compare thread
 * counts before and after, so an open that fails or ends must leave no thread running.
 */
#include "player/open_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "fake_exclusive.hpp"
#include "player/fake_host.hpp"
#include "recorder_fixture.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using test::FakeExclusiveBackend;
using test::FakeExclusiveScript;

// The advice the opened input reports, word for word as the record screen shows it.
const std::string kSharedAdviceText =
    "For a bit-exact recording, set this input's level to 100 and turn off any effects on it, and "
    "set the sound server's rate to the rate you record at (or pick the input's hw: device in "
    "Settings).";
// Written out in full, while exclusive_test.cpp compares with the kExclusiveAdvice constant, so a
// change of wording shows up here.
const std::string kExclusiveAdviceText =
    "Sondrel has this input to itself (its ALSA hw device, opened directly), so the system's mixer "
    "and its effects are left out and the samples arrive as the converter made them. Other "
    "programs can't use it until you leave this screen. Keep its capture level at 100 in "
    "alsamixer, as some devices apply it.";

// Both rates are included in the range; the empty option leaves the buffer size unstated.
ConfigRange range(std::uint16_t channels, std::uint32_t min_rate, std::uint32_t max_rate,
                  SampleFormat format) {
    return ConfigRange{channels, min_rate, max_rate, std::nullopt, format};
}

FakeDeviceModel input_model(std::string name, std::vector<ConfigRange> ranges) {
    FakeDeviceModel model;
    model.name = std::move(name);
    model.input_ranges = std::move(ranges);
    model.paced = false;
    model.total_frames = 0;  // a silent input unless a test gives it a signal
    return model;
}

// Linux lists one directory per thread of the process here. The count includes the test's own
// threads, so only a comparison of two counts means anything.
std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The null backend leaves only the shared path, so these tests can't reach exclusive mode.
struct FakeSetup {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    AudioSystem audio() const { return AudioSystem{host, nullptr}; }
};

TEST(OpenInput, RefusesWithTheTextsOfEachFailure) {
    // build prepares a fresh host for the row. An empty name asks for the default input, while a
    // given name must match a device.
    struct Row {
        const char* what;
        std::function<void(FakeHost&)> build;
        std::optional<std::string> name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"no default input", [](FakeHost&) {}, std::nullopt,
         "no input device found: plug one in, or pick one in Settings"},
        {"unknown name", [](FakeHost& host) { host.add(input_model("Mic", {})); }, "Line",
         "the input device 'Line' isn't connected: plug it in, or pick another in Settings"},
        {"enumeration fails", [](FakeHost& host) { host.fail_enumeration("the host is gone"); },
         "Line", "the host is gone"},
        {"configurations fail",
         [](FakeHost& host) {
             FakeDeviceModel model = input_model("Mic", {});
             // An error instead of a list; its text must follow the device's name in the message.
             model.input_ranges = std::unexpected(std::string("device busy"));
             host.set_default_input(host.add(model));
         },
         std::nullopt, "Mic can't record: device busy"},
        {"only unusable formats",
         [](FakeHost& host) {
             // Both ranges cover recorder rates, so only the formats I24 and F64 can be the reason
             // for the refusal.
             host.set_default_input(
                 host.add(input_model("Mic", {range(2, 44100, 48000, SampleFormat::I24),
                                              range(2, 44100, 96000, SampleFormat::F64)})));
         },
         std::nullopt,
         "Mic offers only sample formats Sondrel can't take: pick another input in Settings"},
        {"no recorder rate",
         [](FakeHost& host) {
             // The format is usable, but the range ends at 22050, below the lowest recorder rate
             // of 44100.
             host.set_default_input(
                 host.add(input_model("Mic", {range(2, 8000, 22050, SampleFormat::I16)})));
         },
         std::nullopt, "Mic can't record at any rate Sondrel uses (44.1 to 192 kHz)"},
        {"build fails",
         [](FakeHost& host) {
             FakeDeviceModel model =
                 input_model("Mic", {range(2, 44100, 48000, SampleFormat::I16)});
             // A returned string refuses the build. The range itself is fine, so the failure comes
             // only once the stream is being built.
             model.build_check = [](auto, auto, auto) {
                 return std::optional<std::string>("no way");
             };
             host.set_default_input(host.add(model));
         },
         std::nullopt, "couldn't open Mic: no way"},
        {"start fails",
         [](FakeHost& host) {
             FakeDeviceModel model =
                 input_model("Mic", {range(2, 44100, 48000, SampleFormat::I16)});
             // The stream builds and then fails to start, so the opener has something to take down
             // again before it reports the error.
             model.start_error = "won't run";
             host.set_default_input(host.add(model));
         },
         std::nullopt, "couldn't start Mic: won't run"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeSetup setup;
        row.build(*setup.host);
        // Taken after the host is prepared, so the comparison covers only threads started by
        // open_input. The check at the end allows no delay: a failed open must have joined its
        // threads before it returns.
        std::size_t threads = thread_count();
        auto opened = open_input(setup.audio(), row.name, 48000, 16);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), row.text);
        EXPECT_EQ(thread_count(), threads);
    }
}

TEST(OpenInput, FindsADeviceByLabelOrDisplayName) {
    FakeSetup setup;
    FakeDeviceModel model = input_model("Line In", {range(2, 44100, 48000, SampleFormat::I16)});
    model.id = "card1";
    // Added first, so a search that just returned the first device would fail.
    setup.host->add(input_model("Other", {range(2, 44100, 48000, SampleFormat::I16)}));
    auto device = setup.host->add(model);
    for (const char* name : {"fake:card1", "Line In"}) {
        SCOPED_TRACE(name);
        auto found = find_input_device(*setup.host, std::string(name));
        ASSERT_TRUE(found);
        // Compares addresses: the lookup must give back the host's own device, not an equal copy.
        EXPECT_EQ(found->get(), device.get());
    }
    EXPECT_EQ(device_label(*setup.host, *device), "fake:card1");
    // Without an id there is nothing to prefix, and the label is the plain display name.
    EXPECT_EQ(device_label(*setup.host, *setup.host->add(input_model("Bare", {}))), "Bare");
}

TEST(OpenInput, ChoosesRateFormatAndChannels) {
    // The first three values are the request and what the device offers; the rest is what the
    // opened input and the stream built on the device must show.
    struct Row {
        const char* what;
        std::vector<ConfigRange> ranges;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint32_t opened_rate;
        SampleFormat format;
        // How many channels the device stream is opened with, against how many are recorded below.
        // They differ when a device has more than two: the last row streams 8 and records 2.
        std::uint16_t stream_channels;
        std::uint16_t channels;
        // True only when a 16-bit recording is fed by a deeper format, here F32 or I32. A 24-bit
        // request through I16 loses nothing and must not dither.
        bool dither;
        std::optional<std::string> note;
    };
    // When the requested rate is missing, the note names both rates. For 44.1 kHz with 48 and 96
    // kHz on offer the pick is 96, although 48 is nearer. Channel count outranks format: stereo
    // F32 beats mono I32, and mono F32 beats four channels of I32.
    const std::vector<Row> rows = {
        {"96k from 44.1-48k",
         {range(2, 44100, 48000, SampleFormat::I16)},
         96000,
         16,
         48000,
         SampleFormat::I16,
         2,
         2,
         false,
         "Mic can't record at 96 kHz; recording at 48 kHz"},
        {"44.1k from 48k and 96k",
         {range(2, 48000, 48000, SampleFormat::I16), range(2, 96000, 96000, SampleFormat::I16)},
         44100,
         16,
         96000,
         SampleFormat::I16,
         2,
         2,
         false,
         "Mic can't record at 44.1 kHz; recording at 96 kHz"},
        {"24-bit prefers i32 over f32",
         {range(2, 44100, 192000, SampleFormat::F32), range(2, 44100, 192000, SampleFormat::I32),
          range(2, 44100, 192000, SampleFormat::I16)},
         96000,
         24,
         96000,
         SampleFormat::I32,
         2,
         2,
         false,
         std::nullopt},
        {"16-bit prefers i16",
         {range(2, 44100, 192000, SampleFormat::F32), range(2, 44100, 192000, SampleFormat::I16)},
         44100,
         16,
         44100,
         SampleFormat::I16,
         2,
         2,
         false,
         std::nullopt},
        {"16-bit through float dithers",
         {range(2, 44100, 48000, SampleFormat::F32)},
         48000,
         16,
         48000,
         SampleFormat::F32,
         2,
         2,
         true,
         std::nullopt},
        {"16-bit through i32 dithers",
         {range(2, 44100, 48000, SampleFormat::I32)},
         48000,
         16,
         48000,
         SampleFormat::I32,
         2,
         2,
         true,
         std::nullopt},
        {"24-bit through i16 never dithers",
         {range(2, 44100, 48000, SampleFormat::I16)},
         48000,
         24,
         48000,
         SampleFormat::I16,
         2,
         2,
         false,
         std::nullopt},
        {"stereo before a better mono",
         {range(1, 44100, 48000, SampleFormat::I32), range(2, 44100, 48000, SampleFormat::F32)},
         48000,
         24,
         48000,
         SampleFormat::F32,
         2,
         2,
         false,
         std::nullopt},
        {"mono before four channels",
         {range(4, 44100, 48000, SampleFormat::I32), range(1, 44100, 48000, SampleFormat::F32)},
         48000,
         24,
         48000,
         SampleFormat::F32,
         1,
         1,
         false,
         std::nullopt},
        {"eight channels record two",
         {range(8, 44100, 48000, SampleFormat::I32)},
         48000,
         24,
         48000,
         SampleFormat::I32,
         8,
         2,
         false,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeSetup setup;
        auto device = setup.host->add(input_model("Mic", row.ranges));
        setup.host->set_default_input(device);
        auto opened = open_input(setup.audio(), std::nullopt, row.rate, row.bits);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->rate(), row.opened_rate);
        EXPECT_EQ(opened->channels(), row.channels);
        // The recording keeps the requested depth whatever the stream delivers: 24 bits stay 24
        // even through I16.
        EXPECT_EQ(opened->bits(), row.bits);
        EXPECT_EQ(opened->dither(), row.dither);
        EXPECT_EQ(opened->note(), row.note);
        EXPECT_EQ(opened->advice(), kSharedAdviceText);
        EXPECT_EQ(opened->device(), "Mic");
        // Exactly one stream may be built, so the choice has to be made from the ranges and not by
        // trying formats out.
        ASSERT_EQ(device->built().size(), 1U);
        EXPECT_EQ(device->built()[0].format, row.format);
        EXPECT_EQ(device->built()[0].channels, row.stream_channels);
        EXPECT_EQ(device->built()[0].rate, row.opened_rate);
    }
}

TEST(OpenInput, FallsBackToTheDefaultConfiguration) {
    FakeSetup setup;
    FakeDeviceModel model = input_model("Mic", {range(2, 44100, 48000, SampleFormat::I16)});
    // Refuses I16, the only format in the listed range, so the first choice must fail and the
    // device's default configuration is the only way left.
    model.build_check = [](std::uint16_t, std::uint32_t,
                           SampleFormat format) -> std::optional<std::string> {
        if (format == SampleFormat::I16) return "refused";
        return std::nullopt;
    };
    model.default_input = SupportedConfig{2, 48000, std::nullopt, SampleFormat::F32};
    auto device = setup.host->add(model);
    setup.host->set_default_input(device);
    auto opened = open_input(setup.audio(), std::nullopt, 48000, 16);
    ASSERT_TRUE(opened) << opened.error();
    // The fallback delivers float for a 16-bit recording, so dither has to be decided again from
    // the format actually opened.
    EXPECT_TRUE(opened->dither());
    // A refused build is not in this list, so its single entry is the fallback stream.
    ASSERT_EQ(device->built().size(), 1U);
    EXPECT_EQ(device->built()[0].format, SampleFormat::F32);

    // A default equal to the refused configuration, or of an unusable format, is no fallback.
    SupportedConfig tried{2, 48000, std::nullopt, SampleFormat::I16};
    // Trying the refused configuration a second time would only fail again, so an equal default
    // gives nothing.
    EXPECT_EQ(default_config_fallback(tried, tried), std::nullopt);
    EXPECT_EQ(
        default_config_fallback(SupportedConfig{2, 48000, std::nullopt, SampleFormat::I24}, tried),
        std::nullopt);
    // A difference in buffer size alone makes it another configuration, which is worth a try.
    SupportedConfig other_buffer = tried;
    other_buffer.buffer_size = BufferSizeRange{64, 4096};
    EXPECT_EQ(default_config_fallback(other_buffer, tried), other_buffer);
}

// A host with one USB device seen as two: an input and an output whose names share the part in
// parentheses. The input has an exclusive id and a scripted backend, so open_input can take either
// path.
struct ExclusiveSetup {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeExclusiveBackend> backend;
    std::shared_ptr<FakeDevice> input;

    // The default output rate of 44100 disagrees with the input's 48000, which is what brings up
    // the rate advice; pass 48000 to make them agree.
    explicit ExclusiveSetup(FakeExclusiveScript script, std::vector<ConfigRange> shared_ranges,
                            std::uint32_t output_rate = 44100) {
        backend = std::make_shared<FakeExclusiveBackend>(std::move(script));
        FakeDeviceModel line = input_model("Line (USB CODEC)", std::move(shared_ranges));
        line.id = "usb-line";
        // Kept apart from the ordinary id: this is the string the backend must be activated with.
        line.exclusive_id = "hw:USB,0";
        // The 48000 here is the rate the advice quotes for the input.
        line.default_input = SupportedConfig{2, 48000, std::nullopt, SampleFormat::I16};
        input = host->add(line);
        FakeDeviceModel speakers;
        speakers.name = std::string("Speakers (USB CODEC)");
        speakers.input = false;
        speakers.output = true;
        speakers.default_output = SupportedConfig{2, output_rate, std::nullopt, SampleFormat::F32};
        host->add(speakers);
        host->set_default_input(input);
    }
    AudioSystem audio() const { return AudioSystem{host, backend}; }
};

// Accepts 16-bit stereo at a single rate, so a request for another rate has to move to this one.
FakeExclusiveScript exclusive_at(std::uint32_t rate) {
    FakeExclusiveScript script;
    script.accepted = {{2, 16, 16, rate}};
    return script;
}

// The device's name is the text both names carry in parentheses, and the rate to set is the
// requested one. It has no full stop at its end because the opener adds ". " when another sentence
// follows.
const std::string kRateAdvice =
    "USB CODEC runs its input and output at one rate, and the system has Speakers (USB CODEC) at "
    "44.1 kHz and Line (USB CODEC) at 48 kHz: set both to 48 kHz (in the sound server's settings, "
    "such as PipeWire's default.clock.rate)";

TEST(OpenInput, ExclusiveFirstWithTheRateAdvice) {
    ExclusiveSetup setup(exclusive_at(44100), {range(2, 44100, 48000, SampleFormat::I16)});
    std::size_t threads = thread_count();
    {
        auto opened = open_input(setup.audio(), std::nullopt, 48000, 16);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->rate(), 44100U);
        EXPECT_EQ(opened->advice(), kExclusiveAdviceText);
        // Two notes in one: the advice about the differing system rates comes first, then the
        // change from the requested 48 to 44.1 kHz.
        EXPECT_EQ(opened->note(),
                  kRateAdvice + ". Line (USB CODEC) can't record at 48 kHz; recording at 44.1 kHz");
        // No shared stream was built, so the mixer path was not touched.
        EXPECT_TRUE(setup.input->built().empty());
        EXPECT_EQ(setup.backend->activated_ids.front(), "hw:USB,0");
    }
    EXPECT_EQ(setup.backend->live_clients, 0);
    EXPECT_EQ(thread_count(), threads);

    // Output and input defaults agreeing with the requested rate: no advice.
    ExclusiveSetup agreeing(exclusive_at(48000), {range(2, 44100, 48000, SampleFormat::I16)},
                            48000);
    // Output, input and request are all at 48000, so there is nothing to advise.
    EXPECT_EQ(rate_mismatch_note(*agreeing.host, "Line (USB CODEC)", 48000), std::nullopt);
    // This host does have differing rates, so an empty result comes from the name alone. The
    // advice needs a name that ends in a filled pair of parentheses: none at all, text after them,
    // or nothing inside gives no note.
    EXPECT_EQ(rate_mismatch_note(*setup.host, "Line USB CODEC", 48000), std::nullopt);
    EXPECT_EQ(rate_mismatch_note(*setup.host, "Line (USB CODEC) 2", 48000), std::nullopt);
    EXPECT_EQ(rate_mismatch_note(*setup.host, "Line ()", 48000), std::nullopt);
}

TEST(OpenInput, BusyExclusiveFallsBackToTheMixer) {
    FakeExclusiveScript busy = exclusive_at(48000);
    // Only one refusal is queued and a second activation would succeed, so landing on the mixer
    // shows that a busy device is not tried again.
    busy.activate_failures = {kDeviceInUse};
    ExclusiveSetup setup(busy, {range(2, 44100, 48000, SampleFormat::I16)});
    auto opened = open_input(setup.audio(), std::nullopt, 48000, 24);
    ASSERT_TRUE(opened) << opened.error();
    // Names the reason for the fallback and nothing more: the rate advice is left out although
    // this setup's rates differ.
    EXPECT_EQ(opened->note(),
              "Line (USB CODEC) is in use by another program (or the sound server holds it), so it "
              "records through the system's mixer");
    EXPECT_EQ(opened->advice(), kSharedAdviceText);
    EXPECT_EQ(setup.input->built().size(), 1U);
}

TEST(OpenInput, BothPathsFailingNamesBoth) {
    FakeExclusiveScript broken = exclusive_at(48000);
    // Not a busy code, so the refusal carries a text, which has to survive into the final error.
    broken.activate_failures = {kDeviceInvalidated};
    // Exclusive mode fails on activation and this range lies below every recorder rate, so the
    // mixer path has nothing to open either.
    ExclusiveSetup setup(broken, {range(2, 8000, 22050, SampleFormat::I16)});
    std::size_t threads = thread_count();
    auto opened = open_input(setup.audio(), std::nullopt, 48000, 16);
    ASSERT_FALSE(opened);
    // The exclusive failure comes first, then the mixer's after a semicolon, and the rate advice
    // closes the message as a sentence of its own.
    EXPECT_EQ(opened.error(),
              "couldn't open Line (USB CODEC) in exclusive mode: the device was unplugged or "
              "changed (0x88890004); recording through the system's mixer failed too: Line "
              "(USB CODEC) can't record at any rate Sondrel uses (44.1 to 192 kHz). " +
                  kRateAdvice);
    EXPECT_EQ(thread_count(), threads);
}

TEST(OpenInput, PacedSineRecordsBitForBit) {
    test::TempDir dir;
    FakeSetup setup;
    auto gate = std::make_shared<std::atomic<bool>>(false);
    // Depends on nothing but frame and channel, so the check at the end can compute the same
    // values again. The channel is added to the phase, which makes left and right differ and would
    // reveal swapped channels.
    auto sine = [](std::uint64_t frame, std::uint16_t channel) {
        // Rounded to a whole 16-bit step before the division by 32768. That division is exact in
        // binary floating point, so multiplying back gives the same integer and the comparison
        // needs no tolerance.
        double v = std::round(
            0.7 * 32767.0 *
            std::sin(2.0 * M_PI * 997.0 * static_cast<double>(frame) / 48000.0 + channel));
        return v / 32768.0;
    };
    FakeDeviceModel model = input_model("Mic", {range(2, 44100, 48000, SampleFormat::I16)});
    model.signal = sine;
    model.paced = true;
    // Three seconds at 48000, so 144000 frames.
    model.total_frames = 3 * 48000;
    // Set to true only after start has been called, so that the recording holds the signal from
    // frame 0 on.
    model.gate = gate;
    setup.host->set_default_input(setup.host->add(model));
    auto opened = open_input(setup.audio(), std::nullopt, 48000, 16);
    ASSERT_TRUE(opened) << opened.error();
    // Dither would add noise to the samples and make an exact comparison impossible.
    ASSERT_FALSE(opened->dither());
    ASSERT_TRUE(opened->start(dir / "sine.wav"));
    *gate = true;
    // Stopping earlier could cut off the tail, and the frame count below would come up short.
    test::wait_for_frames(*opened, 3 * 48000);
    auto finished = opened->stop();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->frames_written, 3U * 48000);
    std::vector<std::uint8_t> bytes = test::file_bytes(dir / "sine.wav");
    // The samples begin at byte 44, behind the WAV header, and take two bytes each.
    std::vector<std::int32_t> samples = test::pcm_samples(bytes, 44, 2);
    ASSERT_EQ(samples.size(), 2U * 3 * 48000);
    for (std::uint64_t f = 0; f < 3 * 48000; ++f) {
        for (std::uint16_t c = 0; c < 2; ++c) {
            // Channels are interleaved, so frame f and channel c sit at f * 2 + c: the right
            // sample of frame 1 is at index 3.
            ASSERT_EQ(samples[f * 2 + c], static_cast<std::int32_t>(sine(f, c) * 32768.0))
                << "frame " << f;
        }
    }
}

}  // namespace
}  // namespace sondrel
