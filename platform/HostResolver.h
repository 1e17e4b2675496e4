#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Thread: any; implementations are thread-safe.
// Blocking host-name lookup, IPv4 only. Callers that must not freeze run it
// on a worker (GAsyncDNS); tests inject a resolver that needs no DNS.
class HostResolver {
public:
    // A name with more addresses than this is one the connect could not
    // try in turn anyway: each unanswered address costs its own wait.
    static constexpr size_t kMaxAddresses = 8;

    virtual ~HostResolver() = default;
    // Every IPv4 address of host, in network byte order and in the order
    // the resolver gives them, without repeats, at most kMaxAddresses; false
    // (and none) when the name does not resolve.
    [[nodiscard]] virtual bool ResolveIpv4(const std::string& host, std::vector<uint32_t>* addresses) = 0;

    static HostResolver& System();
};

} // namespace platform
