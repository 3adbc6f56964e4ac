#include "app/window/answer_stream.hpp"

#include <algorithm>

namespace sondrel {
namespace {

// Below WebKit's 4 KiB limit for a message sent inline, with room for the message's own header.
constexpr gsize kReadBytes = 3840;

// Reads answered in one go before the main loop gets a turn: about 3.75 MiB.
constexpr unsigned kReadsPerTurn = 1024;

struct PendingRead {
    void* buffer = nullptr;
    gsize count = 0;
    int priority = 0;
    GCancellable* cancellable = nullptr;
    GAsyncReadyCallback callback = nullptr;
    gpointer data = nullptr;
};

struct AnswerStream {
    GMemoryInputStream parent;
    bool answering;  // read_async is running a reader's callback
    bool queued;     // that callback asked for the next read
    PendingRead next;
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

void answer_stream_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                              GCancellable* cancellable, GAsyncReadyCallback callback,
                              gpointer data);

void answer_now(GInputStream* stream, const PendingRead& read) {
    // No callback of the task's own: it only carries the result to read_finish.
    GTask* task = g_task_new(stream, read.cancellable, nullptr, nullptr);
    g_task_set_source_tag(task, reinterpret_cast<gpointer>(answer_stream_read_async));
    GError* error = nullptr;
    gssize got = answer_stream_read(stream, read.buffer, read.count, read.cancellable, &error);
    if (got < 0) {
        g_task_return_error(task, error);
    } else {
        g_task_return_int(task, got);
    }
    read.callback(G_OBJECT(stream), G_ASYNC_RESULT(task), read.data);
    g_object_unref(task);
}

// A memory stream answers each asynchronous read in a later turn of the main loop, so that every
// few KiB of an answer would wait for one. Here the reader's callback runs at once, and the read
// it asks for from inside that callback is answered when the callback has returned: a loop, not
// a recursion, however long the answer.
void answer_stream_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                              GCancellable* cancellable, GAsyncReadyCallback callback,
                              gpointer data) {
    auto* self = reinterpret_cast<AnswerStream*>(stream);
    PendingRead read{buffer, count, priority, cancellable, callback, data};
    if (self->answering) {
        self->next = read;
        self->queued = true;
        return;
    }
    g_object_ref(stream);  // the last callback may drop the reader's reference
    self->answering = true;
    for (unsigned served = 0;; ++served) {
        if (served == kReadsPerTurn) {
            self->answering = false;
            G_INPUT_STREAM_CLASS(answer_stream_parent_class)
                ->read_async(stream, read.buffer, read.count, read.priority, read.cancellable,
                             read.callback, read.data);
            break;
        }
        answer_now(stream, read);
        if (!self->queued) {
            self->answering = false;
            break;
        }
        read = self->next;
        self->queued = false;
    }
    g_object_unref(stream);
}

gssize answer_stream_read_finish(GInputStream* stream, GAsyncResult* result, GError** error) {
    if (g_async_result_is_tagged(result, reinterpret_cast<gpointer>(answer_stream_read_async))) {
        return g_task_propagate_int(G_TASK(result), error);
    }
    return G_INPUT_STREAM_CLASS(answer_stream_parent_class)->read_finish(stream, result, error);
}

void answer_stream_class_init(AnswerStreamClass* type) {
    G_INPUT_STREAM_CLASS(type)->read_fn = answer_stream_read;
    G_INPUT_STREAM_CLASS(type)->read_async = answer_stream_read_async;
    G_INPUT_STREAM_CLASS(type)->read_finish = answer_stream_read_finish;
}

void answer_stream_init(AnswerStream*) {}

}  // namespace

GInputStream* answer_stream_new(GBytes* body) {
    auto* stream = G_INPUT_STREAM(g_object_new(answer_stream_get_type(), nullptr));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), body);
    return stream;
}

}  // namespace sondrel
