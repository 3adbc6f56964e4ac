#pragma once
// The desktop program's progress sink: each message goes to the page on the channel the page
// opened for the call, and the job's cancel flag answers whether it should stop.

#include <atomic>
#include <memory>
#include <string>

#include "app/command_port.hpp"
#include "core/progress/progress.hpp"

namespace sondrel {

// One long job's cancel flag: shared by the App, which sets it, and the job's sink, which reads
// it. Once set it stays set; every job starts with a fresh one.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

CancelFlag make_cancel_flag();

class ChannelSink final : public ProgressSink {
public:
    ChannelSink(std::shared_ptr<ProgressChannel> channel, CancelFlag cancel);

    // Sends the message at once; a failed send is dropped, the job goes on.
    void report(Progress progress) override;
    bool cancelled() override;

private:
    std::shared_ptr<ProgressChannel> m_channel;
    CancelFlag m_cancel;
};

}  // namespace sondrel
