#pragma once
// Small owners of ALSA handles and the format names both ALSA files share.

#include <alsa/asoundlib.h>

#include <memory>
#include <optional>
#include <string>

#include "player/device.hpp"

namespace sondrel::alsa {

struct PcmClose {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmClose>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// The PCM, or ALSA's negative error code.
std::pair<Pcm, int> open(const std::string& name, snd_pcm_stream_t stream, int mode);
HwParams any_params(snd_pcm_t* pcm);

std::optional<snd_pcm_format_t> alsa_format(SampleFormat format);
std::string error_text(int code);

}  // namespace sondrel::alsa
