#include "app/window/answer_stream.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sondrel {
namespace {

// Reads the way WebKit reads an answer: 8 KiB asked for at a time, the next read asked for from
// inside the callback of the last, the stream let go of inside the callback that sees its end.
struct Reader {
    GInputStream* stream = nullptr;
    GMainLoop* loop = nullptr;
    char buffer[8192];
    std::string got;
    std::size_t longest_read = 0;
    bool main_loop_ran = false;  // an idle source of the same priority ran before the end

    void read_next() {
        g_input_stream_read_async(stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr,
                                  &Reader::on_read, this);
    }

    static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Reader*>(data);
        GError* error = nullptr;
        gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        ASSERT_GE(count, 0) << error->message;
        if (count == 0) {
            g_clear_object(&self->stream);
            g_main_loop_quit(self->loop);
            return;
        }
        self->longest_read = std::max(self->longest_read, static_cast<std::size_t>(count));
        self->got.append(self->buffer, static_cast<std::size_t>(count));
        self->read_next();
    }
};

TEST(AnswerStream, DeliversEveryByteInOrderInReadsUnder4KiB) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3840}, std::size_t{3841},
                             std::size_t{5} << 20}) {
        SCOPED_TRACE(size);
        std::string answer(size, '\0');
        for (std::size_t i = 0; i < size; ++i) answer[i] = static_cast<char>(i * 7 + i / 251);
        GBytes* body = g_bytes_new(answer.data(), answer.size());

        Reader reader;
        reader.stream = answer_stream_new(body);
        g_bytes_unref(body);
        reader.loop = g_main_loop_new(nullptr, FALSE);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                auto* self = static_cast<Reader*>(data);
                if (self->stream) self->main_loop_ran = true;
                return G_SOURCE_REMOVE;
            },
            &reader, nullptr);
        // Started from a main loop turn, like WebKit's first read of an answer.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) {
                static_cast<Reader*>(data)->read_next();
                return G_SOURCE_REMOVE;
            },
            &reader, nullptr);
        g_main_loop_run(reader.loop);
        g_main_loop_unref(reader.loop);

        EXPECT_EQ(reader.stream, nullptr);
        EXPECT_TRUE(reader.got == answer);
        EXPECT_LE(reader.longest_read, 3840u);
        // A long answer leaves the main loop its turns; a short one goes out in one.
        EXPECT_EQ(reader.main_loop_ran, size > (std::size_t{4} << 20));
        // Results handed over at once still leave their tasks' own completion to the loop.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}

}  // namespace
}  // namespace sondrel
