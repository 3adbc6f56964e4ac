/*
 * Checks how list_input_devices turns the devices of a fake host into entries: their ids, order,
 * default flag and rates. Each test adds device models to a FakeHost and lists them through an
 * AudioSystem, with a null backend where only the shared ranges matter. With an exclusive backend,
 * the rates found by probing replace those from the shared ranges, which serve again when the
 * probe finds none.
 */
#include "player/input_devices.hpp"

#include <gtest/gtest.h>

#include "fake_exclusive.hpp"
#include "player/fake_host.hpp"

namespace sondrel {
namespace {

// Without an id, the listed entry is identified by its display name.
FakeDeviceModel device(std::string name, std::optional<std::string> id,
                      std::vector<ConfigRange> ranges) {
    FakeDeviceModel model;
    model.name = std::move(name);
    model.id = std::move(id);
    model.input_ranges = std::move(ranges);
    return model;
}

// A stereo range with both ends included: 44100 to 48000 lists both of those rates.
ConfigRange range(std::uint32_t min_rate, std::uint32_t max_rate, SampleFormat format) {
    return ConfigRange{2, min_rate, max_rate, std::nullopt, format};
}

TEST(InputDevices, DefaultFirstOthersInOrder) {
    auto host = std::make_shared<FakeHost>();
    host->add(device("First", "a", {range(44100, 48000, SampleFormat::I16)}));
    host->add(device("Second", std::nullopt, {range(44100, 192000, SampleFormat::F32)}));
    // An output only, which must not appear among the inputs.
    FakeDeviceModel output = device("Speakers", "out", {});
    output.input = false;
    output.output = true;
    host->add(output);
    auto last = host->add(device("Last", "c", {range(96000, 96000, SampleFormat::I32)}));
    host->set_default_input(last);
    std::vector<InputDevice> listed = list_input_devices(AudioSystem{host, nullptr});
    // The default moves to the front although it was added last, and the others keep the order
    // they were added in. An id gets the host's name as prefix ("fake:c"). The range 44100 to
    // 192000 expands to all six recorder rates.
    std::vector<InputDevice> expected = {
        {"fake:c", "Last", std::nullopt, true, {96000}},
        {"fake:a", "First", std::nullopt, false, {44100, 48000}},
        {"Second", "Second", std::nullopt, false, {44100, 48000, 88200, 96000, 176400, 192000}},
    };
    EXPECT_EQ(listed, expected);

    // With no default set, no entry may carry the flag.
    host->set_default_input(nullptr);
    for (const InputDevice& entry : list_input_devices(AudioSystem{host, nullptr})) {
        EXPECT_FALSE(entry.is_default);
        EXPECT_EQ(entry.direct, std::nullopt);
    }
}

TEST(InputDevices, ExclusiveRatesWinOverSharedRanges) {
    auto host = std::make_shared<FakeHost>();
    FakeDeviceModel direct = device("Direct", "d", {range(44100, 96000, SampleFormat::I16)});
    direct.exclusive_id = "hw:1";
    host->add(direct);
    FakeDeviceModel fallback =
        device("No exclusive formats", "n", {range(44100, 48000, SampleFormat::I16)});
    fallback.exclusive_id = "hw:2";
    host->add(fallback);
    test::FakeExclusiveScript script;
    // The shared range of the first device would also give 44100 and 88200, so their absence shows
    // that the probe won. The second tuple is mono: a rate counts if any channel layout takes it.
    script.accepted = {{2, 32, 24, 48000}, {1, 16, 16, 96000}};
    auto backend = std::make_shared<test::FakeExclusiveBackend>(script);
    auto listed = list_input_devices(AudioSystem{host, backend});
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].rates, (std::vector<std::uint32_t>{48000, 96000}));
    // The same fake accepts for every id; the second device's list comes from its shared ranges
    // only when the probe finds nothing, so check that path with an empty script.
    auto empty = std::make_shared<test::FakeExclusiveBackend>(test::FakeExclusiveScript{});
    listed = list_input_devices(AudioSystem{host, empty});
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[1].rates, (std::vector<std::uint32_t>{44100, 48000}));
    // Probing activates clients, and each must be released even when no format was found.
    EXPECT_EQ(empty->live_clients, 0);
}

TEST(InputDevices, LeavesOutDevicesWithoutRatesAndPlaceholders) {
    auto host = std::make_shared<FakeHost>("alsa");
    // The rates fit, but I24 is a format the recorder can't take, so no usable rate is left.
    host->add(device("Unusable", "u", {range(44100, 48000, SampleFormat::I24)}));
    // Range and format are both usable here, so only its being a placeholder can keep this entry
    // out.
    host->add(device("Discard all samples", "null", {range(44100, 192000, SampleFormat::I16)}));
    FakeDeviceModel broken = device("Broken", "b", {});
    // An error in place of a range list drops this device alone; the good one added after it is
    // still listed.
    broken.input_ranges = std::unexpected(std::string("gone"));
    host->add(broken);
    host->add(device("Good", "hw:CARD=X,DEV=0", {range(48000, 48000, SampleFormat::I16)}));
    auto listed = list_input_devices(AudioSystem{host, nullptr});
    ASSERT_EQ(listed.size(), 1U);
    // The host prefix goes in front of the whole id, whose own colon and comma are kept.
    EXPECT_EQ(listed[0].id, "alsa:hw:CARD=X,DEV=0");
}

TEST(InputDevices, EmptyWithoutInputsOrEnumeration) {
    auto host = std::make_shared<FakeHost>();
    EXPECT_TRUE(list_input_devices(AudioSystem{host, nullptr}).empty());
    // A usable input is present, so the empty list below can only come from the failed
    // enumeration, which is not reported as an error.
    host->add(device("Mic", "m", {range(44100, 48000, SampleFormat::I16)}));
    host->fail_enumeration("no host");
    EXPECT_TRUE(list_input_devices(AudioSystem{host, nullptr}).empty());
}

}  // namespace
}  // namespace sondrel
