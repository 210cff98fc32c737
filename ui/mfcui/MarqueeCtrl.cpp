/*
 * Cuts a strip bitmap into square icon frames once the static is attached to its window, and shows
 * the next frame each time NextFrame is called. The control owns the icons in m_frames.
 * DestroyFrames releases them in PostNcDestroy and again in the destructor; because it clears the
 * vector, the second call does nothing.
 */
#include "ui/mfcui/MarqueeCtrl.h"

#include <commctrl.h>

namespace KvMfcUi {

CMarqueeCtrl::CMarqueeCtrl(UINT bitmapId, int frameSize, COLORREF transparent)
    : m_bitmapId(bitmapId), m_frameSize(frameSize), m_transparent(transparent)
{
}

CMarqueeCtrl::~CMarqueeCtrl()
{
    DestroyFrames();
}

void CMarqueeCtrl::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // Frames load when the list is empty, so a control released by PostNcDestroy and then
    // subclassed again reloads them.
    if (m_frames.empty()) {
        LoadFrames();
    }
}

void CMarqueeCtrl::LoadFrames()
{
    HBITMAP strip = static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_bitmapId),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (strip == nullptr) {
        return;
    }
    // Each frame is m_frameSize wide, so with a size of 22 a 220-pixel strip gives 10 frames.
    HIMAGELIST images = ImageList_Create(m_frameSize, m_frameSize, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (images != nullptr) {
        // The strip is cut into square frames of the image list's size.
        ImageList_AddMasked(images, strip, m_transparent);
        const int count = ImageList_GetImageCount(images);
        for (int i = 0; i < count; ++i) {
            if (HICON frame = ImageList_GetIcon(images, i, ILD_NORMAL)) {
                m_frames.push_back(frame);
            }
        }
        ImageList_Destroy(images);
    }
    ::DeleteObject(strip);
}

void CMarqueeCtrl::NextFrame()
{
    if (m_frames.empty()) {
        return;
    }
    // With 4 frames, m_current runs 1, 2, 3, 0, so the first call shows frame 1 rather than frame
    // 0.
    m_current = (m_current + 1) % m_frames.size();
    if (m_hWnd != nullptr) {
        SetIcon(m_frames[m_current]);
    }
}

void CMarqueeCtrl::PostNcDestroy()
{
    DestroyFrames();
    CStatic::PostNcDestroy();
}

void CMarqueeCtrl::DestroyFrames()
{
    for (HICON frame : m_frames) {
        ::DestroyIcon(frame);
    }
    m_frames.clear();
    m_current = 0;
}

} // namespace KvMfcUi
