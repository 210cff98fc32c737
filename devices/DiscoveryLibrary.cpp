/*
 * Forwards each of the four discovery entry points to the linked discovery library's free
 * functions, and points the global g_pDiscoveryLibrary at one file-scope instance of that
 * forwarder until a test assigns another.
 */
#include "devices/DiscoveryLibrary.h"

namespace KvDeviceManager
{

namespace
{

class CLinkedDiscoveryLibrary : public IDiscoveryLibrary
{
public:
    KvDiscovery::DiscoveryResult InitDiscoveryLib() override { return KvDiscovery::InitDiscoveryLib(); }
    KvDiscovery::DiscoveryResult TermDiscoveryLib() override { return KvDiscovery::TermDiscoveryLib(); }
    KvDiscovery::DiscoveryResult CreateDiscoveryServer(int reserved, KvDiscovery::IDiscoveryServer** server) override
    {
        return KvDiscovery::CreateDiscoveryServer(reserved, server);
    }
    KvDiscovery::DiscoveryResult DestroyDiscoveryServer(KvDiscovery::IDiscoveryServer* server) override
    {
        return KvDiscovery::DestroyDiscoveryServer(server);
    }
};

// Static storage, so the default pointer below always has an object to point at for the program's
// whole life.
CLinkedDiscoveryLibrary g_linkedDiscoveryLibrary;

} // namespace

IDiscoveryLibrary* g_pDiscoveryLibrary = &g_linkedDiscoveryLibrary;

} // namespace KvDeviceManager
