#pragma once
// What the maintenance jobs that talk to the printer share: the connection time-outs they raise
// for their life, the job path taken from a printer's Location, this printer's URI of a type, and
// the printer, cache, connection and job list a job holds with the command that starts it.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <memory>
#include <string>

#include "devices/Device.h"
#include "documents/FWJobs.h"
#include "documents/XmlDocumentFactory.h"
#include "foundation/utils/Progress.h"
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/ScopedTimeouts.h"

namespace KvDeviceModel {

// Keeps a reference on the given object (null stays null) in place of the stored one.
template <class T>
void KeepReference(T*& stored, T* given)
{
    if (given)
        given->AddRef();
    if (stored)
        stored->Dispose();
    stored = given;
}

template <class T>
void ReleaseReference(T*& stored)
{
    if (stored)
        stored->Dispose();
    stored = nullptr;
}

// A job raises the open, read and write time-outs of the client's connection below a floor for its
// life; the guard sets back only the ones it changed, on the connection the client then holds.
void RaiseJobTimeouts(KvIOStack::CScopedTimeouts& timeouts, KvIOStack::IHTTPClient* client, DWORD floorMs);

// The job path of a started job's Location: an absolute URL gives its path; a Location that
// already is a path ("/Jobs/JobList/7") is kept. A Location the printer could use to reach past
// the request line (control characters, blanks) is E_INVALIDARG; one with neither form E_FAIL.
HRESULT JobPathFromLocation(std::wstring& location);

// Closes the document-cache session a job holds (open is cleared first); a failure is logged only.
void CloseJobSession(IXmlDocumentCache* cache, bool& open);

// This printer's URI of a type, else the type's default.
std::wstring PrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type);

// Sends a job command to a printer-given URI (post: starts a job; else moves one on) with the
// given busy wait; a 503 past that wait is VedraError_DeviceBusy. location receives the job path
// of the printer's Location: empty when it gave none or the command failed; an unusable Location
// fails the command.
HRESULT SendJobCommand(KvIOStack::IHTTPClient* client, bool post, IXmlDocument* command, const std::wstring& uri,
                       DWORD busyWaitMs, std::wstring& location);

// The page jobs and the calibration jobs alike: the printer, its document factory, cache and
// HTTP client (references held for the job's life, its connection's time-outs raised), the
// printer's Print job list, the job started and the document-cache session the job holds.
class CDeviceJobBase {
public:
    CDeviceJobBase() = default;
    virtual ~CDeviceJobBase();
    CDeviceJobBase(const CDeviceJobBase&) = delete;
    CDeviceJobBase& operator=(const CDeviceJobBase&) = delete;

    const std::wstring& JobUrl() const { return m_wstrJobUrl; }
    void CallCloseSession();

protected:
    // Opens the document-cache session the job holds; one already open is kept.
    HRESULT CallOpenSession(KvUtils::CProgressAggregator* progress, DWORD flags);
    // Takes the printer's objects (the connection of a client given up gets its time-outs back)
    // and raises the connection's time-outs to the floor; E_OUTOFMEMORY without a job list.
    HRESULT AttachJob(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                      KvIOStack::IHTTPClient* client, DWORD timeoutFloorMs);

    KvDeviceManager::IDevice* m_pDevice = nullptr;
    IXmlDocumentFactory* m_pDocumentFactory = nullptr;
    IXmlDocumentCache* m_pDocumentCache = nullptr;
    KvIOStack::IHTTPClient* m_pHTTPClient = nullptr;
    std::unique_ptr<CFWJobsHelper> m_pJobsHelper;
    std::wstring m_wstrJobUrl;
    bool m_bSessionOpen = false;

private:
    KvIOStack::CScopedTimeouts m_Timeouts;
};

} // namespace KvDeviceModel
