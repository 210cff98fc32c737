/*
 * Names the IoMgmt resource types and four fixed int32_t positions for CIoMgmtDataAdaptorHelper,
 * and defines the template ReadDocument that its readers share. ReadDocument fetches one document
 * through GetXmlDocument with the caller's timeout and progress, then hands it to
 * NetHelpers::WalkDocument together with the caller's walk.
 */
#pragma once
// The resource types and the read pattern of CIoMgmtDataAdaptorHelper; included by the helper's
// source files only.
#include "confighelpers/IoMgmtDataAdaptorHelper.h"  // Winsock 2 before windows.h

#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/NetHelpersInternal.h"

namespace KvDeviceModel {

namespace IoMgmt {
const wchar_t kAdapters[] = L"io:IoMgmtResourceType/Adapters";
const wchar_t kWifiAdapter[] = L"io:IoMgmtResourceType/WifiAdapter";
const wchar_t kActiveProfile[] = L"io:IoMgmtResourceType/ActiveProfile";
const wchar_t kProfile[] = L"io:IoMgmtResourceType/Profile";
const wchar_t kProfiles[] = L"io:IoMgmtResourceType/Profiles";
const wchar_t kProtocols[] = L"io:IoMgmtResourceType/Protocols";
const wchar_t kWifiNetworks[] = L"io:IoMgmtResourceType/WifiNetworks";
const wchar_t kVsaCodes[] = L"io:IoMgmtResourceType/VsaCodes";

enum : int32_t {
    Position_WifiAdapter = 5,
    Position_ActiveProfile = 7,
    Position_WifiNetworks = 11,
    Position_AccessPointAdapter = 18,
};
} // namespace IoMgmt

template <class TWalk>
HRESULT CIoMgmtDataAdaptorHelper::ReadDocument(const std::wstring& type, const std::wstring& uri, DWORD readMs,
                                               KvUtils::CProgressAggregator* progress, TWalk walk)
{
    KvUtils::TDisposablePtr<IXmlDocument> document;
    const HRESULT hr = GetXmlDocument(type, uri, document.Receive(), readMs, 0, progress);
    // A fetch that succeeds but leaves no document becomes E_POINTER, so walk never runs without
    // one; a fetch that fails but still produced a document is walked anyway.
    if (!document)
        return FAILED(hr) ? hr : E_POINTER;
    return NetHelpers::WalkDocument(document.Get(), walk);
}

} // namespace KvDeviceModel
