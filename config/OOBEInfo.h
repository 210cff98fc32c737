#pragma once
// The configuration service's facade over the printer's first-use status document.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class IOOBEInfo : public virtual IDisposable {
public:
    virtual ~IOOBEInfo() {}
    virtual HRESULT GetOOBEStatusXMLData(std::wstring& text, KvUtils::IProgress* progress) = 0;
};

class COOBEInfo : public TDataAdaptorFacade<IOOBEInfo> {
public:
    HRESULT GetOOBEStatusXMLData(std::wstring& text, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::COOBEInfo"; }
};

} // namespace KvDeviceModel
