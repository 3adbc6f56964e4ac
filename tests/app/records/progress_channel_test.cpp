// Progress messages as the page receives them, sent through the call's channel.

#include "app/records/progress_channel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace sondrel {
namespace {

// A channel that keeps what it is sent, in order of arrival, for the tests to compare. Built with
// `open` false it refuses every message but still counts the attempts. The mutex guards the count
// and the list, because one test sends from several threads.
class RecordingChannel final : public ProgressChannel {
public:
    explicit RecordingChannel(bool open = true) : m_open(open) {}
    bool send(std::string json_message) override {
        std::lock_guard lock(m_mutex);
        // Counted before the open check, so a refused message is an attempt too.
        ++m_attempts;
        if (!m_open) return false;
        m_messages.push_back(std::move(json_message));
        return true;
    }
    // Returns a copy made under the lock, so the caller never reads the list while a sender adds
    // to it.
    std::vector<std::string> messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    int attempts() {
        std::lock_guard lock(m_mutex);
        return m_attempts;
    }

private:
    std::mutex m_mutex;
    bool m_open;
    int m_attempts = 0;
    std::vector<std::string> m_messages;
};

TEST(ChannelSink, SendsEachStepAsItsExactMessage) {
    auto channel = std::make_shared<RecordingChannel>();
    ChannelSink sink(channel, make_cancel_flag());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Progress progress;
        const char* json;
    };
    // Each kind of step has its own `step` text. A fraction of 1.0 keeps its decimal, and NaN and
    // infinity become null, as JSON has neither.
    const Case cases[] = {
        {Progress::Reading{0, 2, "side \"A\".wav", 0.25},
         R"({"step":"reading","file":0,"of":2,"name":"side \"A\".wav","fraction":0.25})"},
        {Progress::Reading{1, 2, "Seite B – é.aiff", 1.0},
         R"({"step":"reading","file":1,"of":2,"name":"Seite B – é.aiff","fraction":1.0})"},
        {Progress::Reading{0, 1, "a.wav", 0.5},
         R"({"step":"reading","file":0,"of":1,"name":"a.wav","fraction":0.5})"},
        {Progress::Reading{0, 1, "a.wav", nan},
         R"({"step":"reading","file":0,"of":1,"name":"a.wav","fraction":null})"},
        {Progress::Reading{0, 1, "a.wav", std::numeric_limits<double>::infinity()},
         R"({"step":"reading","file":0,"of":1,"name":"a.wav","fraction":null})"},
        {Progress::Searching{"“Artist - Title”"},
         R"({"step":"searching","what":"“Artist - Title”"})"},
        {Progress::Fetching{1, 10}, R"({"step":"fetching","n":1,"of":10})"},
        {Progress::FillingDurations{}, R"({"step":"filling_durations"})"},
        {Progress::Measuring{}, R"({"step":"measuring"})"},
        {Progress::Writing{3, 12, "03 Song.flac"},
         R"({"step":"writing","track":3,"of":12,"name":"03 Song.flac"})"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        sink.report(c.progress);
        expected.push_back(c.json);
    }
    // Comparing the whole lists also checks the order, and that each report sent exactly one
    // message.
    EXPECT_EQ(channel->messages(), expected);
}

TEST(ChannelSink, ClosedChannelIsIgnoredAndEveryMessageIsStillTried) {
    auto channel = std::make_shared<RecordingChannel>(false);
    ChannelSink sink(channel, make_cancel_flag());
    sink.report(Progress::Measuring{});
    sink.report(Progress::Fetching{1, 3});
    // The refusal of the first message must not stop the second from being tried. Nor does a
    // closed channel count as a cancel, as the next check shows.
    EXPECT_EQ(channel->attempts(), 2);
    EXPECT_FALSE(sink.cancelled());
}

TEST(ChannelSink, AnswersFromItsOwnJobsFlagOnly) {
    auto channel = std::make_shared<RecordingChannel>();
    CancelFlag first = make_cancel_flag();
    ChannelSink first_job(channel, first);
    CancelFlag second = make_cancel_flag();
    ChannelSink second_job(channel, second);

    // The flag is set after both sinks are built, so a sink must read the shared flag at each call
    // and not keep its first value. The channel is common to both, which leaves the flag as the
    // only difference.
    second->store(true);
    EXPECT_FALSE(first_job.cancelled());
    EXPECT_TRUE(second_job.cancelled());
}

TEST(ChannelSink, TakesMessagesFromSeveralThreadsAtOnce) {
    auto channel = std::make_shared<RecordingChannel>();
    ChannelSink sink(channel, make_cancel_flag());
    std::vector<std::thread> threads;
    for (std::uint64_t file = 0; file < 4; ++file) {
        // `file` is captured by value because the loop goes on changing it. The sink can be
        // captured by reference, as it outlives the threads joined below.
        threads.emplace_back([&sink, file] {
            for (int percent = 0; percent <= 100; ++percent)
                sink.report(Progress::Reading{file, 4, "x.wav", percent / 100.0});
        });
    }
    // The threads must finish before the messages are counted, and destroying a thread that is
    // still joinable would end the program.
    for (auto& thread : threads) thread.join();
    // Four threads send 101 messages each, for 0 to 100 inclusive, which makes 404. Only the
    // number is checked, since the order between threads is not fixed.
    EXPECT_EQ(channel->messages().size(), 4u * 101u);
}

}  // namespace
}  // namespace sondrel
