#pragma once
// What a long job tells the page while it runs, and the sink it tells it through.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace sondrel {

// One progress message. Each variant goes out as a JSON object tagged "step" with its wire name.
struct Progress {
    // "reading": recording `file` (from 0) of `of`, `fraction` of it read so far.
    struct Reading {
        std::uint64_t file = 0;
        std::uint64_t of = 0;
        std::string name;
        double fraction = 0.0;
        bool operator==(const Reading&) const = default;
    };
    // "searching": a release search for the query labelled `what`.
    struct Searching {
        std::string what;
        bool operator==(const Searching&) const = default;
    };
    // "fetching": search hit `n` (from 1) of `of`.
    struct Fetching {
        std::uint64_t n = 0;
        std::uint64_t of = 0;
        bool operator==(const Fetching&) const = default;
    };
    // "filling_durations": part of the message format, sent by no job.
    struct FillingDurations {
        bool operator==(const FillingDurations&) const = default;
    };
    // "measuring": the album peak is being measured.
    struct Measuring {
        bool operator==(const Measuring&) const = default;
    };
    // "writing": track `track` (from 1) of `of`, written to the file named `name`.
    struct Writing {
        std::uint64_t track = 0;
        std::uint64_t of = 0;
        std::string name;
        bool operator==(const Writing&) const = default;
    };

    // "waiting": Discogs is asked again in `secs` seconds, because it limits how often we may ask
    // ("rate_limit") or because it did not answer ("failed").
    struct Waiting {
        enum class Reason { RateLimit, Failed };
        Reason reason = Reason::Failed;
        std::uint64_t secs = 0;
        bool operator==(const Waiting&) const = default;
    };

    using Value =
        std::variant<Reading, Searching, Fetching, FillingDurations, Measuring, Writing, Waiting>;

    template <typename Variant>
    requires std::is_constructible_v<Value, Variant&&> Progress(Variant&& variant)
        : value(std::forward<Variant>(variant)) {}  // NOLINT: implicit

    // The wire name: "reading", "searching", "fetching", "filling_durations", "measuring",
    // "writing", "waiting".
    std::string_view step() const;

    bool operator==(const Progress&) const = default;

    Value value;
};

// The message as the page receives it: no white space, "step" first, then the fields in order;
// {"step":"fetching","n":1,"of":10}, {"step":"waiting","reason":"rate_limit","secs":60}. A fraction
// is written shortest with ".0" on whole values
// ("1.0", "0.25"); a fraction that is not finite is written null.
std::string progress_json(const Progress& progress);

// What a long job reports through. One sink is shared by every thread of a job, so an
// implementation must allow both operations from several threads at once.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Hands one message on; a failure to deliver is the sink's own business.
    virtual void report(Progress progress) = 0;
    // True once the user has asked the running job to stop.
    virtual bool cancelled() = 0;
};

}  // namespace sondrel
