#pragma once
// The device manager's one road into the network discovery library: its four entry points behind
// an assignable global pointer, so a test can put a discovery library of its own in their place
// (the same pattern as the KvWinApi wrapper pointers).
#include "discovery/DiscoveryLib.h"

namespace KvDeviceManager
{

class IDiscoveryLibrary
{
public:
    virtual KvDiscovery::DiscoveryResult InitDiscoveryLib() = 0;
    virtual KvDiscovery::DiscoveryResult TermDiscoveryLib() = 0;
    virtual KvDiscovery::DiscoveryResult CreateDiscoveryServer(int reserved, KvDiscovery::IDiscoveryServer** server) = 0;
    virtual KvDiscovery::DiscoveryResult DestroyDiscoveryServer(KvDiscovery::IDiscoveryServer* server) = 0;
    virtual ~IDiscoveryLibrary() {}
};

// The library linked into the program; never null.
extern IDiscoveryLibrary* g_pDiscoveryLibrary;

} // namespace KvDeviceManager
