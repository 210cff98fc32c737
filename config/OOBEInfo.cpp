/*
 * Implements the one COOBEInfo query as a forward that hands its out string to KV_FACADE_FORWARD.
 */
#include "config/OOBEInfo.h"  // Winsock 2 before windows.h

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT COOBEInfo::GetOOBEStatusXMLData(std::wstring& text, KvUtils::IProgress* progress)
{
    KV_FACADE_FORWARD(COOBEInfo, GetOOBEStatusXMLData, GetOOBEStatusXMLData, text);
}

} // namespace KvDeviceModel
