// GDI functions: printer device contexts, documents and pages, and enhanced metafiles. Printing
// goes through this family so that a printer queue can be replaced where none exists.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IGdiApi
{
public:
    virtual HDC CreateDC(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) = 0;
    virtual BOOL DeleteDC(HDC hdc) = 0;
    virtual int StartDoc(HDC hdc, const DOCINFOW* lpdi) = 0;
    virtual int StartPage(HDC hdc) = 0;
    virtual int EndPage(HDC hdc) = 0;
    virtual int EndDoc(HDC hdc) = 0;
    virtual int GetDeviceCaps(HDC hdc, int index) = 0;
    virtual HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb) = 0;
    virtual BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) = 0;
    virtual BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) = 0;

    virtual ~IGdiApi() {}
};

class CGdiApi : public IGdiApi
{
public:
    CGdiApi();
    CGdiApi(const CGdiApi&) = delete;
    CGdiApi& operator=(const CGdiApi&) = delete;
    ~CGdiApi() override;

    HDC CreateDC(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) override;
    BOOL DeleteDC(HDC hdc) override;
    int StartDoc(HDC hdc, const DOCINFOW* lpdi) override;
    int StartPage(HDC hdc) override;
    int EndPage(HDC hdc) override;
    int EndDoc(HDC hdc) override;
    int GetDeviceCaps(HDC hdc, int index) override;
    HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb) override;
    BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) override;
    BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) override;
};

} // namespace KvWinApi

extern KvWinApi::IGdiApi* g_pGdiApi;
