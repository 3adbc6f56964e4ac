// The ALSA host against real libasound without hardware: a test configuration in a temporary HOME
// defines file-backed PCMs, an input reading a file and an output writing one.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/audio/decode.hpp"
#include "player/alsa_host.hpp"
#include "player/input_devices.hpp"
#include "player/open_input.hpp"
#include "player/playback.hpp"
#include "player/record_rates.hpp"
#include "recorder_fixture.hpp"
#include "support/audio_bytes.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;

// Points HOME at a folder holding `asoundrc` and makes ALSA read its configuration afresh.
class AlsaHome {
public:
    explicit AlsaHome(const std::string& asoundrc) {
        std::ofstream(m_dir / ".asoundrc") << asoundrc;
        if (const char* home = std::getenv("HOME")) m_old = home;
        setenv("HOME", m_dir.path().c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaHome() {
        if (m_old) {
            setenv("HOME", m_old->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        snd_config_update_free_global();
    }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }

private:
    test::TempDir m_dir;
    std::optional<std::string> m_old;
};

std::string file_pcms(const std::filesystem::path& infile, const std::filesystem::path& outfile) {
    return "pcm.testin {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" +
           infile.string() +
           "\"\n format \"raw\"\n hint { show on description \"Test Line (Fake CODEC)\" }\n}\n"
           "pcm.testout {\n type file\n slave.pcm \"null\"\n file \"" +
           outfile.string() +
           "\"\n format \"raw\"\n hint { show on description \"Test Speakers\" }\n}\n"
           "pcm.!default {\n type asym\n capture.pcm \"testin\"\n playback.pcm \"testout\"\n"
           " hint { show on description \"Test Default\" }\n}\n";
}

AudioSystem alsa_system() {
    return AudioSystem{make_alsa_host(), make_alsa_exclusive_backend()};
}

std::vector<std::int16_t> fixture(std::size_t frames) {
    std::vector<std::int16_t> out;
    for (std::size_t f = 0; f < frames; ++f) {
        out.push_back(static_cast<std::int16_t>(1 + (f * 7) % 30000));
        out.push_back(static_cast<std::int16_t>(-1 - static_cast<std::int64_t>((f * 13) % 30000)));
    }
    return out;
}

TEST(AlsaHost, ListsTheFileInputAndTheDefault) {
    AlsaHome home("");
    std::vector<std::int16_t> samples = fixture(4800);
    {
        std::ofstream raw(home / "in.raw", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * 2));
    }
    std::ofstream(home / ".asoundrc") << file_pcms(home / "in.raw", home / "out.raw");
    snd_config_update_free_global();
    std::vector<InputDevice> listed = list_input_devices(alsa_system());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().id, "alsa:default");
    EXPECT_TRUE(listed.front().is_default);
    auto line = std::ranges::find(listed, std::string("alsa:testin"), &InputDevice::id);
    ASSERT_NE(line, listed.end());
    EXPECT_EQ(line->name, "Test Line (Fake CODEC)");
    EXPECT_FALSE(line->is_default);
    EXPECT_EQ(line->rates, std::vector<std::uint32_t>(RECORD_RATES.begin(), RECORD_RATES.end()));
    EXPECT_EQ(std::ranges::count(listed, std::string("alsa:null"), &InputDevice::id), 0);
}

// Opens the FIFO for writing each time the input opens it, and writes the fixture on request.
class FifoFeeder {
public:
    explicit FifoFeeder(std::filesystem::path fifo) : m_fifo(std::move(fifo)) {
        m_thread = std::thread([this] {
            while (!m_done) {
                int fd = ::open(m_fifo.c_str(), O_WRONLY);
                if (fd < 0) break;
                std::lock_guard guard(m_lock);
                if (m_done) {
                    ::close(fd);
                    break;
                }
                // Room for the whole fixture, so the reader is woken once it is all there: the
                // file plugin does not retry a short read.
                (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
                m_fds.push_back(fd);
                m_opened.notify_all();
            }
        });
    }
    ~FifoFeeder() { close_all(); }

    // Writes to the newest opening, the one the running stream reads.
    void write(const std::vector<std::int16_t>& samples) {
        std::unique_lock guard(m_lock);
        // The stream has opened the FIFO, but on a busy machine this thread may not have woken
        // from its own opening yet.
        m_opened.wait_for(guard, std::chrono::seconds(10), [this] { return !m_fds.empty(); });
        ASSERT_FALSE(m_fds.empty());
        const char* data = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * 2;
        while (left > 0) {
            ssize_t n = ::write(m_fds.back(), data, left);
            ASSERT_GT(n, 0);
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    void close_all() {
        {
            std::lock_guard guard(m_lock);
            if (m_done) return;
            m_done = true;
            for (int fd : m_fds) ::close(fd);
        }
        // Releases the feeder's pending open.
        int fd = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
        m_thread.join();
        if (fd >= 0) ::close(fd);
    }

private:
    std::filesystem::path m_fifo;
    std::mutex m_lock;
    std::condition_variable m_opened;
    std::vector<int> m_fds;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST(AlsaHost, RecordsTheFileInputExactly) {
    AlsaHome home("");
    ASSERT_EQ(mkfifo((home / "in.fifo").c_str(), 0600), 0);
    std::ofstream(home / ".asoundrc") << file_pcms(home / "in.fifo", home / "out.raw");
    snd_config_update_free_global();
    FifoFeeder feeder(home / "in.fifo");
    const std::size_t frames = 48000;
    std::vector<std::int16_t> samples = fixture(frames);
    auto recording = home / "take.wav";
    {
        auto opened = open_input(alsa_system(), std::string("alsa:testin"), 48000, 16);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(opened->rate(), 48000U);
        EXPECT_EQ(opened->channels(), 2U);
        EXPECT_FALSE(opened->dither());
        ASSERT_TRUE(opened->start(recording));
        feeder.write(samples);
        test::wait_for_frames(*opened, frames);
        ASSERT_TRUE(opened->stop());
        feeder.close_all();  // lets the stream's blocked read end before the input closes
    }
    std::vector<std::uint8_t> bytes = test::file_bytes(recording);
    std::vector<std::int32_t> recorded = test::pcm_samples(bytes, 44, 2);
    // What follows the file's end in the last period is the plugin's own filling.
    ASSERT_GE(recorded.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(recorded[i], samples[i]) << "sample " << i;
    }
}

TEST(AlsaHost, PlaysARangeIntoTheFileOutput) {
    AlsaHome home("");
    std::ofstream(home / ".asoundrc") << file_pcms("/dev/null", home / "out.raw");
    snd_config_update_free_global();
    std::vector<std::int32_t> ints;
    for (std::int16_t v : fixture(9600)) ints.push_back(v);
    test::WavFmtFields fields;
    fields.sample_rate = 48000;
    auto path = home / "side.wav";
    test::wav_file(fields, test::int_samples(ints, 16, 2, test::Order::Little)).write_to(path);
    {
        AudioPlayer player({path}, make_alsa_host());
        ASSERT_TRUE(player.play(0, 1200, 8400));
        // The file sink takes samples as fast as they come: the range has played once its
        // playhead came and went (or, on a busy machine, a few seconds have passed).
        auto deadline = std::chrono::steady_clock::now() + 3s;
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            bool now = player.playhead().has_value();
            if (seen && !now) break;
            seen |= now;
            std::this_thread::sleep_for(1ms);
        }
    }
    auto decoded = decode_range(path, 1200, 8400);
    ASSERT_TRUE(decoded);
    std::ifstream raw(home / "out.raw", std::ios::binary);
    std::vector<float> played;
    float value = 0.0F;
    while (raw.read(reinterpret_cast<char*>(&value), sizeof value)) played.push_back(value);
    auto first = std::ranges::find_if(played, [](float v) { return v != 0.0F; });
    ASSERT_NE(first, played.end());
    std::size_t start = static_cast<std::size_t>(first - played.begin());
    ASSERT_EQ(start % 2, 0U);
    ASSERT_GE(played.size() - start, decoded->samples.size());
    for (std::size_t i = 0; i < played.size() - start; ++i) {
        ASSERT_EQ(played[start + i], i < decoded->samples.size() ? decoded->samples[i] : 0.0F)
            << "sample " << i;
    }
}

TEST(AlsaHost, NoDeviceGivesTheTextAndPrintsNothing) {
    AlsaHome home("");
    testing::internal::CaptureStderr();
    auto opened = open_input(alsa_system(), std::nullopt, 48000, 16);
    auto listed = list_input_devices(alsa_system());
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "no input device found: plug one in, or pick one in Settings");
    EXPECT_EQ(printed, "");
    for (const InputDevice& entry : listed) EXPECT_NE(entry.id, "alsa:null");
}

}  // namespace
}  // namespace sondrel
