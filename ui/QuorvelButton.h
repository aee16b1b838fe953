#pragma once
// The system's small image button: a light object that knows its rectangle in
// its owner view's logical coordinates, its images, label and tooltip. Views
// lay buttons out and (later) paint and hit-test them.

#include <cstdint>

#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFont;
class CImageList;
class CWnd;

// Style bits of a button.
constexpr uint32_t QBS_PLAIN = 0x1;
constexpr uint32_t QBS_CHECKBOX = 0x2;
constexpr uint32_t QBS_RADIO = 0x4;
constexpr uint32_t QBS_HAND_CURSOR = 0x8;
constexpr uint32_t QBS_VISIBLE = 0x100;
constexpr uint32_t QBS_LABEL_MEASURED = 0x200;

// Image states; bit 0 set means checked.
enum ButtonImageState : int32_t {
    BIS_NORMAL = 0,
    BIS_CHECKED = 1,
    BIS_HOT = 2,
    BIS_HOT_CHECKED = 3,
    BIS_PRESSED = 4,
    BIS_PRESSED_CHECKED = 5,
    BIS_DISABLED = 6,
    BIS_DISABLED_CHECKED = 7,
};
constexpr int kButtonImageStates = 8;

class CQuorvelButton : public CObject {
public:
    // A plain button: flags | 0x1, every state showing image, the hot state
    // hotImage when that is not 0; a default-size square at the origin.
    CQuorvelButton(CWnd* owner, uint32_t flags, int32_t image, int32_t hotImage);
    CQuorvelButton(const CQuorvelButton&) = default;
    CQuorvelButton& operator=(const CQuorvelButton&) = delete;
    ~CQuorvelButton() override = default;

    void SetVisible(bool visible);
    bool IsVisible() const { return (m_dwFlags & QBS_VISIBLE) != 0; }
    bool IsChecked() const { return (m_nState & 1) != 0; }
    void SetChecked(bool checked);
    // An enabled mark only until the buttons paint and take clicks.
    void EnableWindow(bool enable) { m_bEnabled = enable; }
    bool IsWindowEnabled() const { return m_bEnabled; }
    void SetLabel(const CString& text) { m_strLabel = text; }
    void SetToolTipText(const CString& text) { m_strToolTip = text; }
    // Moves the top-left corner keeping the size; a text width other than -1
    // stretches the hit area over image and label. Returns the right edge.
    int32_t MoveTo(int32_t x, int32_t y, int32_t textWidth);
    // A plain button showing one of the narrow status images, which a row of
    // buttons spaces at half the usual width.
    bool IsHalfWidthImage() const;

    CRect m_rect;
    CString m_strLabel;
    CString m_strToolTip;
    uint32_t m_dwFlags = 0;
    int32_t m_images[kButtonImageStates] = {};
    int32_t m_nState = BIS_NORMAL;
    int32_t m_nKey = 0;                    // owner's grouping value, 0 none
    CFont* m_pFont = nullptr;              // not owned
    CWnd* m_pOwner = nullptr;              // not owned
    CImageList* m_pImageList = nullptr;    // not owned; null the default list
    int32_t m_nLabelOffset = 0;
    bool m_bEnabled = true;
};
