/*
 * Implements the system resolver over getaddrinfo. The lookup asks only for IPv4 stream results,
 * walks the returned list keeping each address not yet seen until kMaxAddresses are kept, frees
 * the list, and reports success only when at least one address was kept.
 */
#include "platform/HostResolver.h"

#include <algorithm>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

class GetAddrInfoResolver final : public HostResolver {
public:
    bool ResolveIpv4(const std::string& host, std::vector<uint32_t>* addresses) override
    {
        addresses->clear();
        addrinfo hints {};
        hints.ai_family = AF_INET;
        // Without a socket type, getaddrinfo lists each address once per socket type, which would
        // only fill the list with repeats.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
            return false;
        for (addrinfo* a = found; a && addresses->size() < kMaxAddresses; a = a->ai_next) {
            if (a->ai_family != AF_INET || !a->ai_addr)
                continue;
            const uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            if (std::find(addresses->begin(), addresses->end(), address) == addresses->end())
                addresses->push_back(address);
        }
        ::freeaddrinfo(found);
        return !addresses->empty();
    }
};

} // namespace

HostResolver& HostResolver::System()
{
    // A function-local static is constructed once, and that construction is thread-safe, so every
    // caller shares this one resolver.
    static GetAddrInfoResolver resolver;
    return resolver;
}

} // namespace platform
