#include "app/records/progress_channel.hpp"

#include <utility>

#include "core/util/assert.hpp"

namespace sondrel {

CancelFlag make_cancel_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

ChannelSink::ChannelSink(std::shared_ptr<ProgressChannel> channel, CancelFlag cancel)
    : m_channel(std::move(channel)), m_cancel(std::move(cancel)) {
    SONDREL_ASSERT(m_channel && m_cancel, "a progress sink has its channel and its cancel flag");
}

void ChannelSink::report(Progress progress) {
    // The page may have closed the channel; the job must not notice.
    (void)m_channel->send(progress_json(progress));
}

bool ChannelSink::cancelled() {
    return m_cancel->load(std::memory_order_relaxed);
}

}  // namespace sondrel
