#pragma once
// What the maintenance jobs that talk to the printer share: the connection time-outs they raise
// for their life, the job path taken from a printer's Location, and this printer's URI of a type.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <string>

#include "io/httpclient/HttpClient.h"
#include "io/iostack/ScopedTimeouts.h"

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

// A job raises the connection's open, read and write time-outs below a floor for its life; the
// guard sets back only the ones it changed. Its owner restores it before it lets the client go.
void RaiseJobTimeouts(KvIOStack::CScopedTimeouts& timeouts, KvIOStack::IHTTPClient* client, DWORD floorMs);

// The job path of a started job's Location: an absolute URL gives its path; a Location that
// already is a path ("/Jobs/JobList/7") is kept. A Location the printer could use to reach past
// the request line (control characters, blanks) is E_INVALIDARG; one with neither form E_FAIL.
HRESULT JobPathFromLocation(std::wstring& location);

// Closes the document-cache session a job holds (open is cleared first); a failure is logged only.
void CloseJobSession(IXmlDocumentCache* cache, bool& open);

// This printer's URI of a type, else the type's default.
std::wstring PrinterResourceURI(IXmlDocumentCache* cache, const std::wstring& type);

} // namespace KvDeviceModel
