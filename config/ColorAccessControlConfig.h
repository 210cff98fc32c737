#pragma once
// The configuration service's facade over the printer's colour access control.
#include "config/FacadeKinds.h"  // Winsock 2 before windows.h

#include <set>
#include <string>
#include <vector>

namespace KvDeviceModel {

class IColorAccessControlConfig : public virtual IDisposable {
public:
    virtual ~IColorAccessControlConfig() {}
    virtual HRESULT IsColorAccessControlSupported(bool& supported, KvUtils::IProgress* progress) = 0;
};

class CColorAccessControlConfig : public THttpAdaptorFacade<IColorAccessControlConfig> {
public:
    HRESULT IsColorAccessControlSupported(bool& supported, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CColorAccessControlConfig"; }
};

} // namespace KvDeviceModel
