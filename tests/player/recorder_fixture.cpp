#include "recorder_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace sondrel::test {

InputInfo input_info(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
    return InputInfo{"Test input", std::nullopt, std::nullopt, rate, channels, bits};
}

void wait_for_frames(const Recorder& recorder, std::uint64_t frames) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder.status().frames_written < frames) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "writer never reached " << frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int32_t> pcm_samples(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      unsigned bytes_per_sample) {
    std::vector<std::int32_t> out;
    for (std::size_t at = offset; at + bytes_per_sample <= bytes.size(); at += bytes_per_sample) {
        std::uint32_t value = 0;
        for (unsigned b = 0; b < bytes_per_sample; ++b)
            value |= std::uint32_t{bytes[at + b]} << (8 * b);
        unsigned shift = 32 - 8 * bytes_per_sample;
        out.push_back(static_cast<std::int32_t>(value << shift) >> shift);
    }
    return out;
}

std::string run_in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("child threw: ") + e.what();
        }
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " [child ended abnormally]";
    return text;
}

}  // namespace sondrel::test
