#pragma once
// A mutex for state that an exception may leave half changed.

#include <mutex>

namespace sondrel {

// A mutex that remembers when a holder left it by an exception, so that later users do not work
// on state that was half changed. Locking it afterwards is a broken invariant named by `name`.
class PoisonableMutex {
public:
    explicit PoisonableMutex(const char* name) : m_name(name) {}

    class Guard {
    public:
        explicit Guard(PoisonableMutex& owner);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        PoisonableMutex& m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

private:
    const char* m_name;
    std::mutex m_mutex;
    bool m_poisoned = false;
};

}  // namespace sondrel
