/*
 * Builds one fake AudioSystem from a host with two inputs and an output, plus an exclusive backend
 * that decides by endpoint id. The opener and the device list both go through scripted_devices(),
 * so what the page lists is what it can open. The ids tie the two halves together: the string
 * given to a host device is the one the backend compares.
 */
#include "scripted_devices.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/record/record_job.hpp"
#include "player/fake_exclusive.hpp"
#include "player/fake_host.hpp"

namespace sondrel::test {
namespace {

const std::string kHeldId = "hw:CARD=CODEC,DEV=0";
const std::string kMicId = "hw:CARD=Audio,DEV=0";

// Exclusive use: the held device is refused as in use; the microphone takes 32-bit containers of
// 24 bits at 96 kHz.
class ScriptedExclusive final : public ExclusiveBackend {
public:
    ScriptedExclusive() {
        FakeExclusiveScript script;
        script.accepted = {{2, 32, 24, 96000}};
        m_mic = std::make_shared<FakeExclusiveBackend>(std::move(script));
    }

    std::expected<std::unique_ptr<ExclusiveClient>, ResultCode> activate(
        const std::string& endpoint_id) override {
        // Only this id is refused; any other goes on to the microphone's backend, so a further
        // input added here would share its one accepted format.
        if (endpoint_id == kHeldId) return std::unexpected(kDeviceInUse);
        return m_mic->activate(endpoint_id);
    }
    std::string system_message(ResultCode code) override { return m_mic->system_message(code); }

private:
    std::shared_ptr<FakeExclusiveBackend> m_mic;
};

FakeDeviceModel input(std::string name, const std::string& id) {
    FakeDeviceModel model;
    model.name = std::move(name);
    model.id = id;
    model.exclusive_id = id;
    // Shared use covers 44.1 to 48 kHz in 16 bits, so the microphone's 96 kHz is found only in the
    // exclusive script.
    model.input_ranges =
        std::vector<ConfigRange>{{2, 44100, 48000, std::nullopt, SampleFormat::I16}};
    model.default_input = SupportedConfig{2, 48000, std::nullopt, SampleFormat::I16};
    return model;
}

AudioSystem make_devices() {
    auto host = std::make_shared<FakeHost>("alsa");
    host->add(input("Line (USB CODEC)", kHeldId));
    FakeDeviceModel speakers;
    speakers.name = std::string("Speakers (USB CODEC)");
    speakers.id = "hw:CARD=CODEC,DEV=1";
    speakers.input = false;
    speakers.output = true;
    speakers.default_output = SupportedConfig{2, 44100, std::nullopt, SampleFormat::F32};
    host->add(speakers);
    host->add(input("Mic (USB Audio)", kMicId));
    return AudioSystem{std::move(host), std::make_shared<ScriptedExclusive>()};
}

}  // namespace

// Built on the first call and kept for the whole run; C++ makes that first call safe from several
// threads, and the returned reference stays valid between calls.
const AudioSystem& scripted_devices() {
    static const AudioSystem devices = make_devices();
    return devices;
}

InputOpener scripted_device_opener() {
    // Captures nothing and fetches the devices at each call, so the opener can be copied freely
    // and may be the first to build them.
    return [](const std::optional<std::string>& device, std::uint32_t rate, std::uint16_t bits) {
        return open_input(scripted_devices(), device, rate, bits);
    };
}

std::vector<InputDeviceDto> scripted_device_list() {
    return input_devices_job(scripted_devices());
}

}  // namespace sondrel::test
