#pragma once
// A job's progress sink as the control of its Discogs requests: the job's cancel stops a request
// under way, and every wait before a retry is reported, so a rate limit never looks like a hang.

#include "core/discogs/request_control.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

class SinkRequestControl final : public RequestControl {
public:
    explicit SinkRequestControl(ProgressSink& sink) : m_sink(sink) {}
    bool cancelled() override { return m_sink.cancelled(); }
    // Reports "waiting" with the wait in whole seconds, rounded up.
    void waiting(const RetryWait& wait) override;

private:
    ProgressSink& m_sink;
};

}  // namespace sondrel
