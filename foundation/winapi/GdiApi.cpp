/*
 * Implements the GDI operations by forwarding each one unchanged, using the wide-character
 * variants for CreateDC and StartDoc. A print job runs CreateDC, StartDoc, then StartPage and
 * EndPage for each page, then EndDoc and DeleteDC. Metafile bytes become a handle through
 * SetEnhMetaFileBits, are drawn with PlayEnhMetaFile and are freed with DeleteEnhMetaFile.
 */
#include "foundation/winapi/GdiApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CGdiApi::CGdiApi() = default;

CGdiApi::~CGdiApi() = default;

HDC CGdiApi::CreateDC(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm)
{
    return ::CreateDCW(pwszDriver, pwszDevice, pszPort, pdm);
}

BOOL CGdiApi::DeleteDC(HDC hdc)
{
    return ::DeleteDC(hdc);
}

int CGdiApi::StartDoc(HDC hdc, const DOCINFOW* lpdi)
{
    return ::StartDocW(hdc, lpdi);
}

int CGdiApi::StartPage(HDC hdc)
{
    return ::StartPage(hdc);
}

int CGdiApi::EndPage(HDC hdc)
{
    return ::EndPage(hdc);
}

int CGdiApi::EndDoc(HDC hdc)
{
    return ::EndDoc(hdc);
}

int CGdiApi::GetDeviceCaps(HDC hdc, int index)
{
    return ::GetDeviceCaps(hdc, index);
}

HENHMETAFILE CGdiApi::SetEnhMetaFileBits(UINT nSize, const BYTE* pb)
{
    return ::SetEnhMetaFileBits(nSize, pb);
}

BOOL CGdiApi::PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect)
{
    return ::PlayEnhMetaFile(hdc, hmf, lprect);
}

BOOL CGdiApi::DeleteEnhMetaFile(HENHMETAFILE hmf)
{
    return ::DeleteEnhMetaFile(hmf);
}

} // namespace KvWinApi

namespace {
KvWinApi::CGdiApi s_gdiApi KV_WINAPI_INSTANCE;
}

KvWinApi::IGdiApi* g_pGdiApi = &s_gdiApi;
