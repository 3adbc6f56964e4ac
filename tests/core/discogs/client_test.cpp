/*
 * Runs DiscogsClient against a fake server and checks what it sends, how status codes become
 * errors, and how it retries, paces, cancels and is built from settings. Harness pairs a server
 * with a fake clock that records sleeps, so waits are compared as exact lists; the tests on
 * cancelling and on spacing between threads leave the clock unset and measure real time. Replies
 * must be set or scripted before the get that asks for them. After it, a test looks at the answer,
 * the requests the server saw and the recorded sleeps.
 */
#include "core/discogs/client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/fake_client_clock.hpp"
#include "support/fake_discogs.hpp"
#include "support/silent_resolver.hpp"
#include "support/temp_dir.hpp"

namespace sondrel {
namespace {

using namespace std::chrono_literals;
using test::FakeClientClock;
using test::FakeDiscogs;
using test::FakeReply;

constexpr std::string_view kToken = "secret-token";

struct Harness {
    FakeDiscogs server;
    // Shared with the clients made here, so their sleeps can still be read after a temporary
    // client is gone.
    std::shared_ptr<FakeClientClock> clock = std::make_shared<FakeClientClock>();

    // No pacing unless a test asks for it, so the clock's sleeps are the retry waits alone.
    DiscogsClient client(std::optional<std::string> token = std::string(kToken),
                         std::optional<std::chrono::nanoseconds> min_interval = 0ns) {
        ClientSettings settings;
        settings.base_url = server.base_url();
        settings.token = std::move(token);
        // An empty value leaves the choice to the client, which picks a longer interval without a
        // token than with one.
        settings.min_interval = min_interval;
        settings.clock = clock;
        return DiscogsClient(std::move(settings));
    }
    std::string url(std::string_view path) const { return server.base_url() + std::string(path); }
};

TEST(DiscogsClient, SendsTheTokenOnlyUnderTheApiBase) {
    Harness h;
    FakeDiscogs image_host;
    h.server.set("/api/releases/1", FakeReply::ok("{}"));
    // A sibling of the base /api, not a path under it. A bare comparison of leading characters
    // would match /apix as well and hand it the token.
    h.server.set("/apix/1", FakeReply::ok("{}"));
    image_host.set("/images/a.jpg", FakeReply::ok("jpeg"));
    ClientSettings settings;
    settings.base_url = h.server.base_url() + "/api";
    settings.token = std::string(kToken);
    settings.min_interval = 0ns;
    const DiscogsClient client(std::move(settings));
    ASSERT_TRUE(client.get(h.url("/api/releases/1")));
    ASSERT_TRUE(client.get(h.url("/apix/1")));
    ASSERT_TRUE(client.get(image_host.base_url() + "/images/a.jpg"));
    const auto requests = h.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Discogs token=secret-token");
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(kDiscogsUserAgent));
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(image_host.requests().at(0).header("Authorization"), std::nullopt);
}

TEST(DiscogsClient, StoresTheBaseWithoutTrailingSlashes) {
    Harness h;
    ClientSettings settings;
    settings.base_url = h.server.base_url() + "///";
    settings.token = std::string(kToken);
    const DiscogsClient client(std::move(settings));
    EXPECT_EQ(client.base_url(), h.server.base_url());
    // A base made of slashes alone shrinks to the empty string; no request is made with it.
    EXPECT_EQ(DiscogsClient(ClientSettings{.base_url = "///"}).base_url(), "");
}

TEST(DiscogsClient, SendsNoHeaderForATokenThatWouldBreakTheHeaderBlock) {
    // The first token would end its header line and start a header of its own, X-Injected. The
    // last needs its explicit length of 5, or the string would stop at the zero byte.
    for (std::string token :
         {std::string("bad\r\nX-Injected: 1"), std::string("bad\nx"), std::string("bad\0x", 5)}) {
        SCOPED_TRACE(token.size());
        Harness h;
        h.server.set("/releases/1", FakeReply::status_only(401));
        const DiscogsClient client = h.client(token);
        const auto answer = client.get(h.url("/releases/1"));
        // The request still goes out, just without the header, so the caller gets the server's 401
        // as the usual advice on setting a token.
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message(),
                  "Discogs rejected the token (HTTP 401). Set a valid one with `sondrel config set "
                  "discogs-token <token>`");
        const auto requests = h.server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
        EXPECT_EQ(requests[0].header("X-Injected"), std::nullopt);
    }
}

TEST(DiscogsClient, ReturnsClientErrorsAfterOneRequest) {
    struct Row {
        int status;
        std::string path;
        std::string message;
    };
    // The same body is sent for each status, but it shows up in the message for 418 alone: 404
    // names the path below the base and 401 gives advice instead.
    const std::vector<Row> rows = {
        {404, "/releases/5", "not found on Discogs: /releases/5"},
        {418, "/releases/6", "Discogs returned HTTP 418: short and stout"},
        {401, "/releases/7",
         "Discogs rejected the token (HTTP 401). Set a valid one with `sondrel config set "
         "discogs-token <token>`"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        Harness h;
        h.server.set(row.path, FakeReply::status_only(row.status, "short and stout"));
        const auto answer = h.client().get(h.url(row.path));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message(), row.message);
        EXPECT_EQ(h.server.request_count(), 1u);
        // These answers are final. A retry would show up both as a second request and as a
        // recorded sleep.
        EXPECT_TRUE(h.clock->sleeps().empty());
    }
}

TEST(DiscogsClient, NamesAWholeAddressOutsideTheBaseWhenNotFound) {
    Harness h;
    // No reply is set on this server, so it answers 404. As the address is not under the client's
    // base, the message keeps it whole instead of cutting it down to the path.
    FakeDiscogs other;
    const std::string url = other.base_url() + "/images/gone.jpg";
    const auto answer = h.client().get(url);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "not found on Discogs: " + url);
}

TEST(DiscogsClient, GivesUpOnTheRateLimitAfterThreeRetries) {
    Harness h;
    h.server.set("/releases/1", FakeReply::status_only(429));
    const auto answer = h.client().get(h.url("/releases/1"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "Discogs rate limit still exceeded after 3 retries");
    // One first try and three retries make four requests. The waits lie between them, so there are
    // three, doubling from 2s, and none after the last failure.
    EXPECT_EQ(h.server.request_count(), 4u);
    EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{2s, 4s, 8s}));
}

TEST(DiscogsClient, WaitsAsRetryAfterSaysWithinTheLongestWait) {
    struct Row {
        std::string retry_after;
        std::chrono::nanoseconds wait;
    };
    // Whole seconds are accepted with blanks around them or a plus sign in front, and are cut to
    // 60s, so 120 waits 60s. What does not parse falls back to the first backoff of 2s: dates,
    // fractions, negative numbers, a lone sign, nothing. The last row is the largest 64-bit
    // unsigned value, so it still parses and is cut to 60s, while the longer row of nines does not
    // fit and counts as unreadable.
    const std::vector<Row> rows = {
        {"120", 60s},
        {"+3", 3s},
        {" 7 ", 7s},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 2s},
        {"1.5", 2s},
        {"-1", 2s},
        {"+", 2s},
        {"", 2s},
        {"99999999999999999999999", 2s},
        {"18446744073709551615", 60s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.retry_after);
        Harness h;
        h.server.script("/releases/1",
                        {FakeReply::with_retry_after(429, row.retry_after), FakeReply::ok("{}")});
        const auto answer = h.client().get(h.url("/releases/1"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, "{}");
        EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{row.wait}));
    }
}

// Keeps the waits it is told of; cancels from a moment on, and notes when it first said so.
class CancelAfter final : public RequestControl {
public:
    // The time runs from construction, so the object is best made right before the request. With
    // zero it is cancelled from the first question on.
    explicit CancelAfter(std::chrono::steady_clock::duration after)
        : m_at(std::chrono::steady_clock::now() + after) {}
    bool cancelled() override { return std::chrono::steady_clock::now() >= m_at; }
    void waiting(const RetryWait& wait) override { waits.push_back(wait); }
    // Gives the moment fixed at construction, not the time of a call to cancelled. A duration
    // measured from it therefore includes the time the client takes to ask.
    std::chrono::steady_clock::time_point at() const { return m_at; }
    // In the order reported, so tests can compare the whole list.
    std::vector<RetryWait> waits;

private:
    std::chrono::steady_clock::time_point m_at;
};

TEST(DiscogsClient, TellsItsCallerOfEveryWaitBeforeARetry) {
    Harness h;
    h.server.script("/releases/1",
                    {FakeReply::with_retry_after(429, "60"), FakeReply::with_retry_after(429, "0"),
                     FakeReply::no_reply(), FakeReply::ok("{}")});
    // A day ahead, so it does not cancel during the test and merely records the waits.
    CancelAfter control(24h);
    ClientSettings settings;
    settings.base_url = h.server.base_url();
    settings.min_interval = 0ns;
    // Lower than the 60s the first reply asks for, so both the wait and the report of it come out
    // as 30s.
    settings.max_backoff = 30s;
    settings.clock = h.clock;
    const auto answer = DiscogsClient(std::move(settings)).get(h.url("/releases/1"), control);
    ASSERT_TRUE(answer);
    using enum RetryWait::Reason;
    // Capped like the wait itself; a wait of nothing is not worth a word.
    EXPECT_EQ(control.waits, (std::vector<RetryWait>{{RateLimited, 30s}, {Failed, 8s}}));
    // The zero wait reaches the clock although the caller is not told of it. The last wait is 8s
    // because the backoff doubled from 2s to 4s to 8s over the first two retries, though
    // Retry-After decided those waits.
    EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{30s, 0s, 8s}));
}

TEST(DiscogsClient, ACancelEndsTheTransferOrTheWaitAndSendsNothingMore) {
    struct Row {
        const char* name;
        FakeReply first;
    };
    const Row rows[] = {
        {"during a stalled answer", FakeReply::stall()},
        {"during the wait after a server error", FakeReply::status_only(503)},
        {"during the wait after no answer", FakeReply::no_reply()},
        {"during a Retry-After wait", FakeReply::with_retry_after(429, "60")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDiscogs server;
        // The second reply is a success, so a retry that slipped past the cancel would turn the
        // answer into a value.
        server.script("/releases/1", {row.first, FakeReply::ok("{}")});
        ClientSettings settings;
        settings.base_url = server.base_url();
        settings.min_interval = 0ns;
        // Much longer than the 300ms until the cancel, so the cancel falls inside the wait and not
        // after it.
        settings.initial_backoff = 30s;
        const DiscogsClient client(std::move(settings));  // the real clock
        CancelAfter control(300ms);
        const auto answer = client.get(server.base_url() + "/releases/1", control);
        const auto took = std::chrono::steady_clock::now() - control.at();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message(), "cancelled");
        // Half a second at most; the rest is room for a machine busy with other builds.
        EXPECT_LT(took, 1500ms);
        // Gives a retry that was wrongly sent time to arrive before the requests are counted.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(server.request_count(), 1u);
    }
    FakeDiscogs server;
    // Cancelled before get is even called, so the client has to ask before it sends: the server
    // must see no request.
    CancelAfter already(0s);
    EXPECT_EQ(DiscogsClient(ClientSettings{.base_url = server.base_url()})
                  .get(server.base_url() + "/releases/1", already)
                  .error()
                  .message(),
              "cancelled");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(DiscogsClient, ACancelEndsARequestWhileTheSystemStillLooksUpTheHost) {
    // The look-up would take five seconds; before, the cancel waited them out.
    auto text = test::run_with_silent_resolver(5s, [] {
        ClientSettings settings;
        // Nothing has to listen at this host, as the cancel comes 300ms into a look-up that takes
        // five seconds.
        settings.base_url = std::string("http://") + test::kSlowHost;
        settings.min_interval = 0ns;
        settings.initial_backoff = 30s;
        const DiscogsClient client(std::move(settings));
        CancelAfter control(300ms);
        const auto answer = client.get(client.base_url() + "/releases/1", control);
        const auto took = std::chrono::steady_clock::now() - control.at();
        // The lambda hands its outcome back as text, so the numbers are put into words here and
        // checked outside.
        const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        // A look-up that failed at once would end in a retry wait, and that is not what is tried.
        return fmt::format("{} after {} ms, {} waits",
                           answer ? "answered" : answer.error().message(), took_ms,
                           control.waits.size());
    });
    // No value means the test's surroundings could not be set up, which says nothing about the
    // client, so the test is skipped and not failed.
    if (!text) GTEST_SKIP() << "no isolated network here: " << text.error();
    const std::string_view said = "cancelled after ";
    // Checked before the number is read: stoi throws when no digits follow. It stops by itself at
    // the blank before ms.
    ASSERT_TRUE(text->starts_with(said) && text->ends_with(" ms, 0 waits")) << *text;
    const int took_ms = std::stoi(text->substr(said.size()));
    // Half a second at most; the rest is room for a machine busy with other builds.
    EXPECT_LT(took_ms, 1500) << *text;
}

TEST(DiscogsClient, DoublesTheDelayEvenAfterARetryAfterWait) {
    Harness h;
    h.server.script("/releases/1", {FakeReply::with_retry_after(429, "1"),
                                    FakeReply::status_only(500), FakeReply::ok("{}")});
    ASSERT_TRUE(h.client().get(h.url("/releases/1")));
    // The first wait is the 1s the server asked for, but the backoff moves on from 2s to 4s all
    // the same, so the 500 that follows waits 4s and not 2s.
    EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 4s}));
}

TEST(DiscogsClient, RetriesServerErrorsAndShowsTheFirstCharactersOfTheLastBody) {
    Harness h;
    std::string body;
    // Each é takes two bytes in UTF-8, which makes 300 characters and 600 bytes.
    for (int i = 0; i < 300; ++i) body += "é";
    h.server.set("/releases/1", FakeReply::status_only(503, body));
    const auto answer = h.client().get(h.url("/releases/1"));
    ASSERT_FALSE(answer);
    // The message keeps 200 characters, here 400 bytes. A limit counted in bytes would keep only
    // half as many of them.
    EXPECT_EQ(answer.error().message(), "Discogs returned HTTP 503: " + body.substr(0, 400));
    EXPECT_EQ(h.server.request_count(), 4u);
    EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{2s, 4s, 8s}));
}

TEST(DiscogsClient, CapsAnErrorBodyAndDropsOnlyTheCharacterTheCapCut) {
    Harness h;
    ClientSettings settings;
    settings.base_url = h.server.base_url();
    // For an error status, a body over the limit is shortened. For a successful answer the same
    // excess is an error of its own, as a later test shows.
    settings.max_response_bytes = 5;
    settings.min_interval = 0ns;
    settings.clock = h.clock;
    const DiscogsClient client(std::move(settings));
    // "abé" is 4 bytes; the cap keeps 5 of "abéé", cutting the second "é" in half.
    h.server.set("/a", FakeReply::status_only(400, "abééé"));
    // A byte that cannot occur in UTF-8. The body has three bytes and stays under the cap of 5, so
    // this is no character cut by the cap, and the whole text is dropped, the readable ab
    // included.
    h.server.set("/b", FakeReply::status_only(400, "ab\xFF"));
    const auto cut = client.get(h.url("/a"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "Discogs returned HTTP 400: abé");
    const auto not_text = client.get(h.url("/b"));
    ASSERT_FALSE(not_text);
    EXPECT_EQ(not_text.error().message(), "Discogs returned HTTP 400: ");
}

TEST(DiscogsClient, RetriesWhenNoAnswerCameAndFailsAtOnceWhenABodyBrokeOff) {
    {
        SCOPED_TRACE("connection refused");
        Harness h;
        ClientSettings settings;
        // Nothing accepts connections here, so each attempt fails before any answer and goes
        // through the full run of retries.
        settings.base_url = test::closed_loopback_url();
        settings.min_interval = 0ns;
        settings.clock = h.clock;
        const auto answer =
            DiscogsClient(std::move(settings)).get(test::closed_loopback_url() + "/x");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind(), DiscogsError::Kind::Network);
        EXPECT_TRUE(answer.error().message().starts_with("network error talking to Discogs: "));
        EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{2s, 4s, 8s}));
    }
    {
        SCOPED_TRACE("closed without an answer, then answered");
        Harness h;
        // The connection closes before any part of an answer, which counts as retryable, so the
        // second reply is reached.
        h.server.script("/releases/1", {FakeReply::no_reply(), FakeReply::ok("{}")});
        const auto answer = h.client().get(h.url("/releases/1"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(h.server.request_count(), 2u);
    }
    {
        SCOPED_TRACE("cut short");
        Harness h;
        // Once part of a body has come, a break is final. The good reply waiting behind it would
        // turn a wrong retry into a success and fail the check below.
        h.server.script("/releases/1", {FakeReply::cut_short("{\"id\":"), FakeReply::ok("{}")});
        const auto answer = h.client().get(h.url("/releases/1"));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind(), DiscogsError::Kind::Network);
        EXPECT_TRUE(answer.error().message().starts_with("network error talking to Discogs: "));
        EXPECT_EQ(h.server.request_count(), 1u);
        EXPECT_TRUE(h.clock->sleeps().empty());
    }
}

TEST(DiscogsClient, AcceptsABodyUpToTheLimitAndNoByteMore) {
    Harness h;
    const std::string limit(kDefaultMaxResponseBytes, 'x');
    h.server.set("/exact", FakeReply::ok(limit));
    h.server.set("/over", FakeReply::ok(limit + "x"));
    const DiscogsClient client = h.client();
    const auto exact = client.get(h.url("/exact"));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), kDefaultMaxResponseBytes);
    const auto over = client.get(h.url("/over"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), "Discogs response is too large (over 50 MB)");
    // One request for each address: a body that is too large is not asked for again.
    EXPECT_EQ(h.server.request_count(), 2u);
}

TEST(DiscogsClient, WaitsOutThePacingIntervalWithoutAToken) {
    Harness h;
    h.server.script("/releases/1", {FakeReply::status_only(500), FakeReply::ok("{}")});
    // Neither a token nor an interval is given, so the client uses its slower default of 2400ms.
    const DiscogsClient client = h.client(std::nullopt, std::nullopt);
    EXPECT_EQ(client.min_interval(), 2400ms);
    ASSERT_TRUE(client.get(h.url("/releases/1")));
    // The retry wait counts towards the pacing interval: after 2s of backoff, 400ms of the 2400ms
    // are left before the next request may start.
    EXPECT_EQ(h.clock->sleeps(), (std::vector<std::chrono::nanoseconds>{2s, 400ms}));
    EXPECT_EQ(h.client(std::string(kToken), std::nullopt).min_interval(), 1s);
}

TEST(DiscogsClient, SpacesRequestsFromSeveralThreads) {
    FakeDiscogs server;
    server.set("/releases/1", FakeReply::ok("{}"));
    ClientSettings settings;
    settings.base_url = server.base_url();
    settings.token = std::string(kToken);
    settings.min_interval = 150ms;
    // Both threads share this one client, since the spacing is kept per client. It runs on the
    // real clock, as the server's arrival times are what is measured.
    const DiscogsClient client(std::move(settings));
    auto three = [&] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(client.get(server.base_url() + "/releases/1"));
    };
    std::thread first(three);
    std::thread second(three);
    first.join();
    second.join();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    // Requests from two threads need not be recorded in the order they arrived, and the check
    // below compares the first with the last.
    std::ranges::sort(requests, {}, &test::FakeRequest::arrived);
    // Arrival lags the start of a request by a varying amount on a busy machine (the first one
    // most, while the server warms up), so the queue is judged over the whole run with one interval
    // of slack: six starts span at least five intervals, unpaced ones a few milliseconds.
    EXPECT_GE(requests.back().arrived - requests.front().arrived, 4 * 150ms);
}

// Cancelled when the test says so.
class CancelOnDemand final : public RequestControl {
public:
    bool cancelled() override { return flag.load(); }
    void waiting(const RetryWait&) override {}
    // The test sets this while a request on another thread asks for it, so it has to be atomic; a
    // plain bool would be a data race.
    std::atomic<bool> flag{false};
};

TEST(DiscogsClient, ACancelEndsARequestQueuedBehindAnotherAndTheOneBehindMovesUp) {
    FakeDiscogs server;
    for (const char* path : {"/releases/1", "/releases/2", "/releases/3", "/releases/4"})
        server.set(path, FakeReply::ok("{}"));
    ClientSettings settings;
    settings.base_url = server.base_url();
    // Turns are 2.5s apart: the first request goes at 0s, the second at 2.5s, the third at 5s and
    // the fourth at 7.5s. When the third gives up, the fourth moves forward to 5s.
    settings.min_interval = 2500ms;
    const DiscogsClient client(std::move(settings));
    auto asking = [&](const char* path) {
        return std::thread(
            [&client, &server, path] { EXPECT_TRUE(client.get(server.base_url() + path)); });
    };
    // The first goes at once; the others queue in the order they ask, an interval apart.
    std::thread first = asking("/releases/1");
    // Waits up to five seconds for the first request to reach the server, so that it holds the
    // first turn before the second asks.
    for (int i = 0; i < 500 && server.request_count() == 0; ++i) std::this_thread::sleep_for(10ms);
    std::thread second = asking("/releases/2");
    // Nothing tells when a thread has joined the queue, so a short pause stands in for it. The
    // order of the turns, and with it the checks at the end, rests on these pauses.
    std::this_thread::sleep_for(100ms);
    CancelOnDemand control;
    std::chrono::steady_clock::time_point returned_at;
    // Filled by the third thread and read after its join, so neither this nor returned_at needs a
    // lock. It stays empty until get returns.
    std::optional<std::expected<std::string, DiscogsError>> answer;
    std::thread third([&] {
        answer = client.get(server.base_url() + "/releases/3", control);
        returned_at = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(100ms);
    std::thread fourth = asking("/releases/4");
    std::this_thread::sleep_for(100ms);

    // Before, the third could not hear of it until the second's turn came, two seconds on.
    const auto cancelled_at = std::chrono::steady_clock::now();
    control.flag = true;
    third.join();
    // Two levels are checked: get has returned, and what it returned is an error.
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().message(), "cancelled");
    // Half a second at most; the rest is room for a machine busy with other builds.
    EXPECT_LT(returned_at - cancelled_at, 1500ms);

    for (std::thread* other : {&first, &second, &fourth}) other->join();
    auto requests = server.requests();
    std::ranges::sort(requests, {}, &test::FakeRequest::arrived);
    ASSERT_EQ(requests.size(), 3u) << "the cancelled request sent nothing";
    EXPECT_EQ(requests[1].target, "/releases/2");
    EXPECT_EQ(requests[2].target, "/releases/4");
    // The fourth took the given-up turn: one interval after the second, not two.
    const auto gap = requests[2].arrived - requests[1].arrived;
    // The expected gap is 2.5s, with room on both sides for late arrivals. Had the given-up turn
    // been left empty, the gap would be about 5s and break the upper bound.
    EXPECT_GE(gap, 2s);
    EXPECT_LT(gap, 4s);
}

TEST(DiscogsClient, BuildsFromSettingsAndEnvironmentValues) {
    test::TempDir dir;
    {
        SCOPED_TRACE("environment wins, cache kept");
        const DiscogsClient client =
            DiscogsClient::from_config({.environment_token = "env",
                                        .settings_token = "set",
                                        .cache_ttl_hours = 24,
                                        .cache_dir = dir.path(),
                                        .environment_base_url = "http://127.0.0.1:9/"},
                                       false);
        EXPECT_EQ(client.token(), "env");
        EXPECT_EQ(client.base_url(), "http://127.0.0.1:9");
        // Stops here when there is no cache, because the next lines look inside it.
        ASSERT_TRUE(client.cache());
        // The settings ask for 24 hours but the cache gets six: longer times are cut to that.
        EXPECT_EQ(client.cache()->ttl(), 6h);
        EXPECT_EQ(client.cache()->dir(), dir.path());
        EXPECT_EQ(client.min_interval(), 1s);
    }
    {
        SCOPED_TRACE("settings token trimmed, defaults");
        const DiscogsClient client = DiscogsClient::from_config(
            {.settings_token = "  set \t", .cache_ttl_hours = 0, .cache_dir = dir.path()}, false);
        // Blanks and tabs around the token are removed.
        EXPECT_EQ(client.token(), "set");
        EXPECT_EQ(client.base_url(), kDiscogsApiBase);
        // Zero is taken as given and not mistaken for an absent setting, which would give six
        // hours as in the last check of this test.
        EXPECT_EQ(client.cache()->ttl(), 0s);
    }
    {
        SCOPED_TRACE("blank token, base not UTF-8, no cache");
        const DiscogsClient client =
            DiscogsClient::from_config({.settings_token = "   ",
                                        .cache_dir = dir.path(),
                                        .environment_base_url = "http://\xFF"},
                                       true);
        // A token of nothing but blanks counts as none, so the slower interval applies too.
        EXPECT_EQ(client.token(), std::nullopt);
        EXPECT_EQ(client.min_interval(), 2400ms);
        // A base address that is not valid UTF-8 is passed over in favour of the default one.
        EXPECT_EQ(client.base_url(), kDiscogsApiBase);
        EXPECT_FALSE(client.cache());
    }
    EXPECT_EQ(DiscogsClient::from_config({.cache_dir = dir.path()}, false).cache()->ttl(), 6h);
}

TEST(DiscogsClient, CleansTheCacheWhenBuiltEvenWithoutACache) {
    test::TempDir dir;
    const auto stale = dir / "discogs_releases_1.json";
    { std::ofstream(stale) << "{}"; }
    // Seven hours old by the real clock, one hour past the default time-to-live of six. The stream
    // above is already closed, so no late write can renew the time.
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - 7h);
    (void)DiscogsClient::from_config({.cache_dir = dir.path()}, true);
    // The true passed above leaves the client without a cache of its own, yet building it has
    // still removed the stale entry from the folder.
    EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace
}  // namespace sondrel
