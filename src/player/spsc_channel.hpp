#pragma once
// A bounded single-producer single-consumer channel that never blocks the producer: sending and
// polling are lock-free, only the consumer's `receive` may sleep. Each end knows when the other is
// gone. Moving a std::vector through it allocates nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sondrel {

namespace detail {
template <typename T>
struct SpscState {
    explicit SpscState(std::size_t capacity) : slots(capacity) {}

    std::vector<T> slots;
    alignas(64) std::atomic<std::uint64_t> head{0};  // next to receive
    alignas(64) std::atomic<std::uint64_t> tail{0};  // next to send
    std::atomic<bool> sender_alive{true};
    std::atomic<bool> receiver_alive{true};
    std::atomic<std::uint32_t> events{0};  // bumped on every send and on the sender's end
};
}  // namespace detail

enum class SendResult { Sent, Full, Closed };

template <typename T>
class SpscSender {
public:
    SpscSender() = default;
    explicit SpscSender(std::shared_ptr<detail::SpscState<T>> state) : m_state(std::move(state)) {}
    SpscSender(SpscSender&&) noexcept = default;
    SpscSender& operator=(SpscSender&& other) noexcept {
        if (this != &other) {
            close();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~SpscSender() { close(); }

    bool full() const {
        return m_state->tail.load(std::memory_order_relaxed) -
                   m_state->head.load(std::memory_order_acquire) >=
               m_state->slots.size();
    }

    // Moves `value` in when there is room and the receiver is alive; otherwise leaves it as it was.
    SendResult try_send(T& value) {
        if (!m_state->receiver_alive.load(std::memory_order_acquire)) return SendResult::Closed;
        if (full()) return SendResult::Full;
        std::uint64_t tail = m_state->tail.load(std::memory_order_relaxed);
        std::swap(m_state->slots[tail % m_state->slots.size()], value);
        m_state->tail.store(tail + 1, std::memory_order_release);
        m_state->events.fetch_add(1, std::memory_order_release);
        m_state->events.notify_one();
        return SendResult::Sent;
    }

private:
    void close() {
        if (!m_state) return;
        m_state->sender_alive.store(false, std::memory_order_release);
        m_state->events.fetch_add(1, std::memory_order_release);
        m_state->events.notify_one();
        m_state.reset();
    }

    std::shared_ptr<detail::SpscState<T>> m_state;
};

template <typename T>
class SpscReceiver {
public:
    SpscReceiver() = default;
    explicit SpscReceiver(std::shared_ptr<detail::SpscState<T>> state)
        : m_state(std::move(state)) {}
    SpscReceiver(SpscReceiver&&) noexcept = default;
    SpscReceiver& operator=(SpscReceiver&& other) noexcept {
        if (this != &other) {
            close();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~SpscReceiver() { close(); }

    // The oldest value, or none when the channel is empty right now.
    std::optional<T> try_receive() {
        std::uint64_t head = m_state->head.load(std::memory_order_relaxed);
        if (m_state->tail.load(std::memory_order_acquire) == head) return std::nullopt;
        T value{};
        std::swap(value, m_state->slots[head % m_state->slots.size()]);
        m_state->head.store(head + 1, std::memory_order_release);
        return value;
    }

    // Waits for the oldest value; none once the sender is gone and everything was received.
    std::optional<T> receive() {
        for (;;) {
            std::uint32_t seen = m_state->events.load(std::memory_order_acquire);
            if (auto value = try_receive()) return value;
            if (!m_state->sender_alive.load(std::memory_order_acquire)) return try_receive();
            m_state->events.wait(seen, std::memory_order_acquire);
        }
    }

private:
    void close() {
        if (!m_state) return;
        m_state->receiver_alive.store(false, std::memory_order_release);
        m_state.reset();
    }

    std::shared_ptr<detail::SpscState<T>> m_state;
};

template <typename T>
std::pair<SpscSender<T>, SpscReceiver<T>> make_spsc_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::SpscState<T>>(capacity);
    return {SpscSender<T>(state), SpscReceiver<T>(state)};
}

}  // namespace sondrel
