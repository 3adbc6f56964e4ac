// A sound card for the window tests on a machine without one: an ALSA PCM plugin that moves its
// frames at the rate it was set to, by the clock, hearing silence and playing into nothing. ALSA's
// own null PCM hands out and takes frames as fast as they are asked for, so a recording over it
// would write its whole side in a blink and then silence without end; put under ALSA's file plugin
// (which reads the heard frames from a file) this one makes a recording take as long as its side.
//
// In an .asoundrc:
//   pcm_type.sondrel_paced { lib "/path/to/libasound_module_pcm_sondrel_paced.so" }
//   pcm.paced { type sondrel_paced }

// Built as a module ALSA loads, whose version symbol differs from a static build's.
#ifndef PIC
#define PIC
#endif
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace {

struct Paced {
    snd_pcm_ioplug_t io{};
    int timer = -1;
    bool running = false;
    std::uint64_t started_ns = 0;
    std::uint64_t reported = 0;  // frames the hardware pointer has moved since the last prepare
};

std::uint64_t now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// Where the clock has taken the stream. A stream the application falls behind waits for it rather
// than running over: capture stays short of a buffer ahead of what was read, playback never passes
// what was written, and the pointer never moves a whole buffer between two looks.
std::uint64_t position(Paced& paced) {
    snd_pcm_ioplug_t& io = paced.io;
    if (!paced.running || io.rate == 0) return paced.reported;
    const std::uint64_t due = (now_ns() - paced.started_ns) * io.rate / 1000000000ULL;
    const std::uint64_t appl = io.appl_ptr;
    const std::uint64_t limit =
        io.stream == SND_PCM_STREAM_CAPTURE ? appl + io.buffer_size - io.period_size : appl;
    const std::uint64_t step = paced.reported + io.buffer_size - 1;
    paced.reported = std::max(paced.reported, std::min({due, limit, step}));
    return paced.reported;
}

int paced_start(snd_pcm_ioplug_t* io) {
    auto& paced = *static_cast<Paced*>(io->private_data);
    paced.started_ns = now_ns() - paced.reported * 1000000000ULL / std::max(io->rate, 1U);
    paced.running = true;
    const long period_ns = static_cast<long>(io->period_size * 1000000000ULL / io->rate);
    itimerspec every{};
    every.it_interval.tv_sec = period_ns / 1000000000L;
    every.it_interval.tv_nsec = period_ns % 1000000000L;
    every.it_value = every.it_interval;
    return timerfd_settime(paced.timer, 0, &every, nullptr) < 0 ? -errno : 0;
}

int paced_stop(snd_pcm_ioplug_t* io) {
    auto& paced = *static_cast<Paced*>(io->private_data);
    position(paced);
    paced.running = false;
    const itimerspec off{};
    return timerfd_settime(paced.timer, 0, &off, nullptr) < 0 ? -errno : 0;
}

int paced_prepare(snd_pcm_ioplug_t* io) {
    auto& paced = *static_cast<Paced*>(io->private_data);
    paced.running = false;
    paced.reported = 0;
    return 0;
}

snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t* io) {
    auto& paced = *static_cast<Paced*>(io->private_data);
    return static_cast<snd_pcm_sframes_t>(position(paced) % io->buffer_size);
}

// Capture hears silence (the file plugin above puts its file's frames in its place); playback's
// frames go nowhere.
snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                 snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    if (io->stream == SND_PCM_STREAM_CAPTURE) {
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    }
    return static_cast<snd_pcm_sframes_t>(size);
}

int paced_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int,
                       unsigned short* revents) {
    auto& paced = *static_cast<Paced*>(io->private_data);
    std::uint64_t expirations = 0;
    if ((fds[0].revents & POLLIN) != 0) {
        (void)!read(paced.timer, &expirations, sizeof expirations);
    }
    const std::uint64_t hw = position(paced);
    const std::uint64_t appl = io->appl_ptr;
    const std::uint64_t avail =
        io->stream == SND_PCM_STREAM_CAPTURE
            ? hw - std::min(hw, appl)
            : io->buffer_size - std::min<std::uint64_t>(appl - std::min(appl, hw), io->buffer_size);
    *revents =
        avail >= io->period_size ? (io->stream == SND_PCM_STREAM_CAPTURE ? POLLIN : POLLOUT) : 0;
    return 0;
}

int paced_close(snd_pcm_ioplug_t* io) {
    auto* paced = static_cast<Paced*>(io->private_data);
    if (paced->timer >= 0) close(paced->timer);
    delete paced;
    return 0;
}

snd_pcm_ioplug_callback_t callbacks() {
    snd_pcm_ioplug_callback_t table{};
    table.start = paced_start;
    table.stop = paced_stop;
    table.pointer = paced_pointer;
    table.transfer = paced_transfer;
    table.close = paced_close;
    table.prepare = paced_prepare;
    table.poll_revents = paced_poll_revents;
    return table;
}

const snd_pcm_ioplug_callback_t kCallbacks = callbacks();

int constrain(snd_pcm_ioplug_t* io) {
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE,
                                           SND_PCM_FORMAT_FLOAT_LE};
    int code = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (code >= 0) code = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 3, formats);
    if (code >= 0) code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    if (code >= 0) code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    if (code >= 0)
        code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (code >= 0) code = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return code;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(sondrel_paced) {
    (void)root;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) continue;
        const std::string_view key(id);
        if (key == "comment" || key == "type" || key == "hint") continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    auto* paced = new Paced;
    paced->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (paced->timer < 0) {
        const int code = -errno;
        delete paced;
        return code;
    }
    snd_pcm_ioplug_t& io = paced->io;
    io.version = SND_PCM_IOPLUG_VERSION;
    io.name = "Sondrel paced PCM";
    io.callback = &kCallbacks;
    io.private_data = paced;
    io.poll_fd = paced->timer;
    io.poll_events = POLLIN;
    io.mmap_rw = 0;
    int code = snd_pcm_ioplug_create(&io, name, stream, mode);
    if (code < 0) {
        close(paced->timer);
        delete paced;
        return code;
    }
    code = constrain(&io);
    if (code < 0) {
        snd_pcm_ioplug_delete(&io);
        return code;
    }
    *pcmp = io.pcm;
    return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(sondrel_paced);
}
