#pragma once
// A URI that a printer wrote into a document (a job's URL, a manifest's resource link) becomes the
// target of a later request. A control character or a blank in it would end the request line
// early or smuggle in a header line, so such a URI is refused before any request is made.
#include <winsock2.h>  // before windows.h, which would bring Winsock 1
#include <windows.h>

#include <string>

namespace KvDeviceModel {

// S_OK for a usable request target; E_INVALIDARG for an empty one or one that holds a control
// character (below 0x20, 0x7F, 0x80..0x9F), a blank (0x20, the no-break space and the other
// Unicode blanks) or a Unicode line break. The HTTP client refuses every other target that is not
// printable ASCII; this earlier check names the printer's document as the cause.
HRESULT CheckDeviceURI(const std::wstring& uri);

} // namespace KvDeviceModel
