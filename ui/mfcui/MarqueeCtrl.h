// CMarqueeCtrl: an icon static that shows one square frame of a strip bitmap at a time and moves on
// to the next frame each time its owner asks.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/mfc/Mfc.h"

namespace KvMfcUi {

class CMarqueeCtrl : public CStatic {
public:
    CMarqueeCtrl(UINT bitmapId, int frameSize, COLORREF transparent);
    ~CMarqueeCtrl() override;

    void NextFrame();
    size_t GetFrameCount() const { return m_frames.size(); }
    size_t GetCurrentFrame() const { return m_current; }

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;

private:
    void LoadFrames();
    void DestroyFrames();

    UINT m_bitmapId;
    int m_frameSize;
    COLORREF m_transparent;
    std::vector<HICON> m_frames;
    size_t m_current = 0;
};

} // namespace KvMfcUi
