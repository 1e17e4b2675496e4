#include "foundation/GAsyncDNS.h"

#include "foundation/GLingeringThreads.h"
#include "platform/SocketApi.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

GAsyncDNS::GAsyncDNS(platform::HostResolver& resolver)
    : m_resolver(resolver)
{
}

GAsyncDNS::~GAsyncDNS()
{
    // The pass stops before its next entry; the one in the resolver cannot
    // be interrupted, and it is not waited for here.
    if (m_worker.joinable())
        GLingeringThreads::Release(m_worker, std::shared_ptr<const std::atomic<bool>>(m_pTable, &m_pTable->idle));
}

int GAsyncDNS::Lookup(const char* host, uint32_t* address)
{
    std::vector<uint32_t> addresses;
    const int answer = address ? Lookup(host, &addresses) : -1;
    if (answer == 0)
        *address = addresses.front();
    return answer;
}

int GAsyncDNS::Lookup(const char* host, std::vector<uint32_t>* addresses)
{
    uint32_t dotted = 0;
    if (!host || !addresses)
        return -1;
    if (platform::ParseDottedIpv4(host, &dotted)) {
        *addresses = { dotted };
        return 0;
    }
    if (std::strlen(host) > kMaxName || *host == '\0')
        return -1;

    // Made on first use: most sockets (every accepted one) never look a
    // name up, and a server holds thousands of them.
    if (!m_pTable) {
        m_pTable.reset(new (std::nothrow) STable);
        if (!m_pTable)
            return -1;
        m_pTable->entries.resize(kEntryCount);
    }
    STable& table = *m_pTable;
    bool start = false;
    {
        std::lock_guard guard(table.lock);
        Entry* chosen = nullptr;
        for (Entry& e : table.entries) {
            if (e.lastUse != 0 && e.name == host) {
                e.lastUse = ++table.useClock;
                if (!e.done) {
                    start = true;
                } else if (e.addresses.empty()) {
                    return -1;
                } else {
                    *addresses = e.addresses;
                    return 0;
                }
                chosen = &e;
                break;
            }
        }
        if (!chosen) {
            for (Entry& e : table.entries) {
                if (e.lastUse == 0) {
                    chosen = &e;
                    break;
                }
                // Pending entries are never taken: the worker may be on them.
                if (e.done && (!chosen || e.lastUse < chosen->lastUse))
                    chosen = &e;
            }
            if (!chosen)
                return -1;
            chosen->name = host;
            chosen->addresses.clear();
            chosen->done = false;
            chosen->lastUse = ++table.useClock;
            start = true;
        }
    }
    if (start)
        StartLookupThread();
    return 1;
}

void GAsyncDNS::Unreachable(const char* host, uint32_t address)
{
    if (!host || !m_pTable)
        return;
    std::lock_guard guard(m_pTable->lock);
    for (Entry& e : m_pTable->entries) {
        // A pending entry is the worker's to write.
        if (e.lastUse == 0 || !e.done || e.name != host)
            continue;
        const auto it = std::find(e.addresses.begin(), e.addresses.end(), address);
        if (it != e.addresses.end())
            std::rotate(it, it + 1, e.addresses.end());
        return;
    }
}

void GAsyncDNS::StartLookupThread()
{
    STable& table = *m_pTable;
    // A running pass, or the next call of Lookup, picks the entry up.
    if (!table.idle.load())
        return;
    // The pass set idle as its last act: this join does not wait.
    if (m_worker.joinable())
        m_worker.join();
    table.idle.store(false);
    try {
        m_worker = std::jthread(
            [&resolver = m_resolver, pTable = m_pTable](std::stop_token stop) { RunPass(resolver, *pTable, stop); });
    } catch (const std::system_error&) {
        table.idle.store(true);
    }
}

// One pass over the table in index order; a name added behind the pass's
// position waits for the next pass.
void GAsyncDNS::RunPass(platform::HostResolver& resolver, STable& table, std::stop_token stop)
{
    for (int i = 0; i < kEntryCount && !stop.stop_requested(); ++i) {
        std::string name;
        {
            std::lock_guard guard(table.lock);
            const Entry& e = table.entries[static_cast<size_t>(i)];
            if (e.lastUse == 0 || e.done)
                continue;
            name = e.name;
        }
        std::vector<uint32_t> addresses;
        if (!resolver.ResolveIpv4(name, &addresses))
            addresses.clear();
        if (addresses.size() > platform::HostResolver::kMaxAddresses)
            addresses.resize(platform::HostResolver::kMaxAddresses);
        std::lock_guard guard(table.lock);
        // The owner never rewrites a pending entry, so it still holds name.
        Entry& e = table.entries[static_cast<size_t>(i)];
        e.addresses = std::move(addresses);
        e.done = true;
    }
    table.idle.store(true);
}
