#pragma once

#include "foundation/GLingeringThreads.h"
#include "platform/HostResolver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Answers from a table; can hold every lookup until released, so tests see
// the pending state. Counts the lookups it was asked for.
class FakeHostResolver final : public platform::HostResolver {
public:
    // A cache that went before this lets its pass linger rather than wait
    // for it: the pass is let go and joined before the table it reads goes.
    ~FakeHostResolver() override
    {
        Hold(false);
        (void)GLingeringThreads::JoinEnded(kLingerMs);
    }

    void Add(const std::string& host, uint32_t address) { Add(host, std::vector<uint32_t> { address }); }
    void Add(const std::string& host, std::vector<uint32_t> addresses)
    {
        std::lock_guard guard(m_lock);
        m_table[host] = std::move(addresses);
    }
    void Hold(bool hold)
    {
        {
            std::lock_guard guard(m_lock);
            m_hold = hold;
        }
        m_released.notify_all();
    }
    int Calls() const { return m_calls.load(); }
    // True once `count` lookups wait on the hold; false when `limit` passed
    // first. A test ends its cache only after its worker is in the resolver.
    bool WaitUntilHeld(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock guard(m_lock);
        return m_heldChanged.wait_for(guard, limit, [&] { return m_held >= count; });
    }

    bool ResolveIpv4(const std::string& host, std::vector<uint32_t>* addresses) override
    {
        ++m_calls;
        std::unique_lock guard(m_lock);
        if (m_hold) {
            ++m_held;
            m_heldChanged.notify_all();
            m_released.wait(guard, [this] { return !m_hold; });
            --m_held;
        }
        auto it = m_table.find(host);
        if (it == m_table.end())
            return false;
        *addresses = it->second;
        return true;
    }

private:
    static constexpr uint32_t kLingerMs = 10000;
    std::atomic<int> m_calls { 0 };
    std::mutex m_lock; // guards: m_table, m_hold, m_held
    std::condition_variable m_released;
    std::condition_variable m_heldChanged;
    std::map<std::string, std::vector<uint32_t>> m_table;
    bool m_hold = false;
    int m_held = 0; // lookups waiting on the hold
};
