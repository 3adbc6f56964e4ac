#include "app/window/answer_stream.hpp"

#include <algorithm>

namespace sondrel {
namespace {

// Below WebKit's 4 KiB limit for a message sent inline, with room for the message's own header.
constexpr gsize kReadBytes = 3840;

struct AnswerStream {
    GMemoryInputStream parent;
};

struct AnswerStreamClass {
    GMemoryInputStreamClass parent;
};

G_DEFINE_TYPE(AnswerStream, answer_stream, G_TYPE_MEMORY_INPUT_STREAM)

// The memory stream's blocking, non-blocking and asynchronous reads all come through here.
gssize answer_stream_read(GInputStream* stream, void* buffer, gsize count,
                          GCancellable* cancellable, GError** error) {
    return G_INPUT_STREAM_CLASS(answer_stream_parent_class)
        ->read_fn(stream, buffer, std::min(count, kReadBytes), cancellable, error);
}

void answer_stream_class_init(AnswerStreamClass* type) {
    G_INPUT_STREAM_CLASS(type)->read_fn = answer_stream_read;
}

void answer_stream_init(AnswerStream*) {}

}  // namespace

GInputStream* answer_stream_new(GBytes* body) {
    auto* stream = G_INPUT_STREAM(g_object_new(answer_stream_get_type(), nullptr));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), body);
    return stream;
}

}  // namespace sondrel
