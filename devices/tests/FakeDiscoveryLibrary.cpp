/*
 * Implements the fake discovery library. The entry points keep a start count and the set of
 * servers they created under a recursive lock, and each entry call is wrapped in a CEntry that
 * counts calls overlapping another. A CServer keeps its registered clients and runs each search
 * synchronously. It asks the library's responder for the events, delivers them from a separate
 * thread that is joined before returning, then reports completion or failure on the caller's
 * thread. CLoopbackNetwork is a ready-made responder that identifies each candidate address by
 * fetching its product document over HTTP.
 */
#include "devices/tests/FakeDiscoveryLibrary.h"
#include "devices/tests/NetworkTestSupport.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <thread>

namespace KvFakeDiscovery
{

namespace
{

// Converts UTF-8 in two passes: the first call measures the wide length and the second fills a
// string of exactly that size. An empty text returns at once instead of asking for a zero-length
// conversion.
std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// Keeps only the low byte of each character, so only ASCII text such as a numeric address passes
// through unchanged.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// "&amp;" comes last so that an escaped entity stays one level deep: "&amp;lt;" becomes "&lt;",
// not "<". Advancing past the inserted text keeps a replacement from being matched again.
std::string Unescape(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#13;", "\r"}, {"&#10;", "\n"}, {"&amp;", "&"}};
    for (const auto& entity : entities)
    {
        size_t at = 0;
        while ((at = text.find(entity.first, at)) != std::string::npos)
        {
            text.replace(at, strlen(entity.first), entity.second);
            at += strlen(entity.second);
        }
    }
    return text;
}

// The text of the first element with this qualified name after `from`.
std::string ElementText(const std::string& document, const std::string& name, size_t from = 0)
{
    const std::string open = "<" + name + ">";
    const size_t begin = document.find(open, from);
    if (begin == std::string::npos)
        return std::string();
    // The closing tag is searched from the opening one, so a nested element of the same name would
    // end the text early; a missing open or close tag gives empty text.
    const size_t end = document.find("</" + name + ">", begin);
    if (end == std::string::npos)
        return std::string();
    return Unescape(document.substr(begin + open.size(), end - begin - open.size()));
}

// Strips "urn:" and then "uuid:", case-insensitively and at most once each per call. "urn:uuid:X"
// becomes "X" in one call, while "uuid:urn:X" becomes "urn:X" and needs a second call.
std::wstring BareIdentifier(std::wstring id)
{
    for (const wchar_t* prefix : {L"urn:", L"uuid:"})
        if (id.size() >= wcslen(prefix) && _wcsnicmp(id.c_str(), prefix, wcslen(prefix)) == 0)
            id.erase(0, wcslen(prefix));
    return id;
}

} // namespace

class CFakeDiscoveryLibrary::CServer : public KvDiscovery::IDiscoveryServer
{
public:
    explicit CServer(CFakeDiscoveryLibrary& library) : m_library(library) {}

    using KvDiscovery::IDiscoveryServer::SearchByType;

    KvDiscovery::DiscoveryResult RegisterClient(KvDiscovery::IDiscoveryClient* client) override
    {
        if (client == nullptr)
            return KvDiscovery::Discovery_InvalidArg;
        // A client already in the set is not added twice and gets AlreadyRegistered.
        return m_clients.insert(client).second ? KvDiscovery::Discovery_Success : KvDiscovery::Discovery_AlreadyRegistered;
    }
    KvDiscovery::DiscoveryResult UnregisterClient(KvDiscovery::IDiscoveryClient* client) override
    {
        if (client == nullptr)
            return KvDiscovery::Discovery_InvalidArg;
        return m_clients.erase(client) == 1 ? KvDiscovery::Discovery_Success : KvDiscovery::Discovery_NotRegistered;
    }
    KvDiscovery::DiscoveryResult SearchById(const wchar_t* id, void* context) override
    {
        if (id == nullptr || *id == L'\0')
            return KvDiscovery::Discovery_InvalidArg;
        return Search({KvDiscovery::SearchKind_ById, id}, context);
    }
    KvDiscovery::DiscoveryResult SearchByAddress(const wchar_t* address, void* context) override
    {
        if (address == nullptr || *address == L'\0')
            return KvDiscovery::Discovery_InvalidArg;
        return Search({KvDiscovery::SearchKind_ByAddress, address}, context);
    }
    // Unlike the searches by identifier or address, a null or empty type is accepted and searched
    // as empty text.
    KvDiscovery::DiscoveryResult SearchByType(const wchar_t* type, void* context) override
    {
        return Search({KvDiscovery::SearchKind_ByType, type != nullptr ? type : L""}, context);
    }

private:
    // The request is recorded under the library's lock, which is released before the responder
    // runs. The callbacks then run on their own thread under this server's lock, one event at a
    // time.
    KvDiscovery::DiscoveryResult Search(const SearchRequest& request, void* context)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(m_library.m_stateLock);
            m_library.searches.push_back(request);
        }
        const SearchAnswer answer = m_library.m_responder ? m_library.m_responder(request) : SearchAnswer();
        int added = 0;
        // The library's event thread: callbacks one at a time under the server's lock.
        std::thread events([&]() {
            std::lock_guard<std::mutex> guard(m_lock);
            bool goOn = true;
            for (const Event& event : answer.events)
            {
                if (!goOn)
                    break;
                if (event.before)
                    event.before();
                // The device object lives only for this event, so clients may use the pointer only
                // during the callback.
                CDevice device(event.device);
                for (KvDiscovery::IDiscoveryClient* client : m_clients)
                {
                    try
                    {
                        if (event.kind == Event::Add)
                        {
                            client->Add(&device, context);
                        }
                        else if (event.kind == Event::Remove)
                        {
                            client->Remove(&device, context);
                        }
                        else if (!client->SearchProgress(event.percent, context))
                        {
                            goOn = false;
                        }
                    }
                    catch (...)
                    {
                    }
                }
                // Adds are counted whether or not any client is registered.
                if (event.kind == Event::Add)
                    ++added;
            }
            // Every search ends with a 100% progress report, even one stopped by a client.
            for (KvDiscovery::IDiscoveryClient* client : m_clients)
                client->SearchProgress(100, context);
        });
        events.join();
        // Success needs at least one Add and a zero thread result. For example, two Adds with
        // threadResult 5 still call SearchFailed(5) and return 5, and no Adds with result 0 gives
        // NothingFound.
        if (added > 0 && answer.threadResult == 0)
        {
            for (KvDiscovery::IDiscoveryClient* client : m_clients)
                client->SearchComplete(context);
            return KvDiscovery::Discovery_Success;
        }
        const int code = answer.threadResult != 0 ? answer.threadResult : KvDiscovery::Discovery_NothingFound;
        for (KvDiscovery::IDiscoveryClient* client : m_clients)
            client->SearchFailed(code, context);
        return code;
    }

    CFakeDiscoveryLibrary& m_library;
    std::set<KvDiscovery::IDiscoveryClient*> m_clients;
    std::mutex m_lock;
};

// One entry-point call: counts a call that overlaps another.
class CFakeDiscoveryLibrary::CEntry
{
public:
    // m_entered is atomic because the library itself takes no lock here. Any count above one means
    // another entry call is still running.
    explicit CEntry(CFakeDiscoveryLibrary& library) : m_library(library)
    {
        if (++m_library.m_entered > 1)
            ++m_library.overlappingEntries;
        // A real entry point takes a while (Windows Sockets, the server's creation): give a second
        // caller the chance to come in meanwhile.
        for (int i = 0; i < 200; ++i)
            std::this_thread::yield();
    }
    ~CEntry() { --m_library.m_entered; }

private:
    CFakeDiscoveryLibrary& m_library;
};

CFakeDiscoveryLibrary::CFakeDiscoveryLibrary(Responder responder) : m_responder(std::move(responder)) {}

// Servers never destroyed or terminated are deleted here.
CFakeDiscoveryLibrary::~CFakeDiscoveryLibrary()
{
    for (KvDiscovery::IDiscoveryServer* server : m_servers)
        delete server;
}

KvDiscovery::DiscoveryResult CFakeDiscoveryLibrary::InitDiscoveryLib()
{
    CEntry entry(*this);
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    // A scripted failure leaves the start count unchanged, so no TermDiscoveryLib is owed.
    if (failInitWith != 0)
        return failInitWith;
    ++m_initCount;
    return KvDiscovery::Discovery_Success;
}

// Starts are counted: an unmatched term answers SystemCall, and only the last one deletes the
// remaining servers. onLastTerm runs after the lock is released.
KvDiscovery::DiscoveryResult CFakeDiscoveryLibrary::TermDiscoveryLib()
{
    CEntry entry(*this);
    {
        std::lock_guard<std::recursive_mutex> guard(m_stateLock);
        if (m_initCount == 0)
            return KvDiscovery::Discovery_SystemCall;
        if (--m_initCount != 0)
            return KvDiscovery::Discovery_Success;
        for (KvDiscovery::IDiscoveryServer* server : m_servers)
            delete server;
        m_servers.clear();
    }
    if (onLastTerm)
        onLastTerm();
    return KvDiscovery::Discovery_Success;
}

KvDiscovery::DiscoveryResult CFakeDiscoveryLibrary::CreateDiscoveryServer(int, KvDiscovery::IDiscoveryServer** server)
{
    CEntry entry(*this);
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    // Checks run in this order: library not started, null out-pointer, then the scripted failure.
    if (m_initCount == 0)
        return KvDiscovery::Discovery_SystemCall;
    if (server == nullptr)
        return KvDiscovery::Discovery_InvalidArg;
    if (failCreateWith != 0)
        return failCreateWith;
    *server = new CServer(*this);
    m_servers.insert(*server);
    return KvDiscovery::Discovery_Success;
}

KvDiscovery::DiscoveryResult CFakeDiscoveryLibrary::DestroyDiscoveryServer(KvDiscovery::IDiscoveryServer* server)
{
    CEntry entry(*this);
    std::lock_guard<std::recursive_mutex> guard(m_stateLock);
    if (m_initCount == 0)
        return KvDiscovery::Discovery_SystemCall;
    // An unknown or already destroyed server answers InvalidArg and is not deleted again.
    if (server == nullptr || m_servers.erase(server) == 0)
        return KvDiscovery::Discovery_InvalidArg;
    delete server;
    return KvDiscovery::Discovery_Success;
}

bool CLoopbackNetwork::Identify(const std::wstring& address, DeviceInfo& info) const
{
    std::string document;
    // The HTTP exchange sends an empty body; a failed exchange means no printer answers at this
    // address.
    if (!KvNetTest::HttpExchange(Narrow(address), m_httpPort, "/DevMgmt/ProductConfigDyn.xml", "", document))
        return false;
    const size_t manufacturer = document.find("Manufacturer>");
    info.uuid = L"urn:uuid:" + Widen(ElementText(document, "dd:UUID"));
    info.serial = Widen(ElementText(document, "dd:SerialNumber"));
    info.model = Widen(ElementText(document, "dd:MakeAndModel"));
    // The manufacturer's name is the first dd:Name after "Manufacturer>", so an earlier dd:Name
    // elsewhere in the document is not taken.
    info.manufacturer = manufacturer == std::string::npos ? std::wstring() : Widen(ElementText(document, "dd:Name", manufacturer));
    info.ipAddress = address;
    info.services = 0x01 | 0x10;  // raw printing and the management protocol
    info.adapterType = 1;
    // Each host-table entry naming this address overwrites the last, so the last name in map order
    // wins.
    for (const auto& host : hosts)
        if (host.second == address)
            info.hostName = host.first;
    // True only when the UUID element had text beyond the nine-character "urn:uuid:" prefix added
    // above.
    return info.uuid.size() > 9;
}

SearchAnswer CLoopbackNetwork::operator()(const SearchRequest& request) const
{
    SearchAnswer answer;
    std::vector<std::wstring> candidates = m_addresses;
    // A search by address first looks its text up as a host name, falling back to the text itself,
    // and probes only that one candidate.
    if (request.kind == KvDiscovery::SearchKind_ByAddress)
    {
        const auto host = hosts.find(request.text);
        candidates.assign(1, host != hosts.end() ? host->second : request.text);
    }
    unsigned index = 0;
    for (const std::wstring& address : candidates)
    {
        DeviceInfo info;
        // Searches by type report every identified printer; searches by identifier report only the
        // one whose bare UUID matches, case-insensitively.
        if (Identify(address, info) &&
            (request.kind != KvDiscovery::SearchKind_ById ||
             _wcsicmp(BareIdentifier(BareIdentifier(info.uuid)).c_str(), BareIdentifier(BareIdentifier(request.text)).c_str()) == 0))
            answer.events.push_back({Event::Add, info, 0});
        ++index;
        // Progress follows each candidate, even one that did not answer. With three candidates it
        // reports 33, 66 and 100.
        answer.events.push_back({Event::Progress, DeviceInfo(), static_cast<unsigned char>(index * 100 / candidates.size())});
    }
    return answer;
}

} // namespace KvFakeDiscovery
