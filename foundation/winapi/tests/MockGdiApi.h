// GoogleMock implementation of the GDI family, for tests that substitute it
// through g_pGdiApi (see ScopedApiOverride.h).
#pragma once

#include "foundation/winapi/GdiApi.h"

#include <gmock/gmock.h>

namespace KvWinApi {

// A call with no action answers 0 or null, which reads as failure for each operation here except
// GetDeviceCaps, where 0 is an ordinary capability value.
class CMockGdiApi : public IGdiApi
{
public:
    MOCK_METHOD(HDC, CreateDC, (LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm), (override));
    MOCK_METHOD(BOOL, DeleteDC, (HDC hdc), (override));
    // StartDoc's real success value is a print job ID greater than zero, so the default 0 is a
    // failure. StartPage, EndPage and EndDoc also report failure with 0 or less.
    MOCK_METHOD(int, StartDoc, (HDC hdc, const DOCINFOW* lpdi), (override));
    MOCK_METHOD(int, StartPage, (HDC hdc), (override));
    MOCK_METHOD(int, EndPage, (HDC hdc), (override));
    MOCK_METHOD(int, EndDoc, (HDC hdc), (override));
    MOCK_METHOD(int, GetDeviceCaps, (HDC hdc, int index), (override));
    MOCK_METHOD(HENHMETAFILE, SetEnhMetaFileBits, (UINT nSize, const BYTE* pb), (override));
    MOCK_METHOD(BOOL, PlayEnhMetaFile, (HDC hdc, HENHMETAFILE hmf, const RECT* lprect), (override));
    MOCK_METHOD(BOOL, DeleteEnhMetaFile, (HENHMETAFILE hmf), (override));
};

} // namespace KvWinApi
