#pragma once
// Moves and stretches the children of a resizable dialog when its size
// changes, in one deferred batch so that they repaint once.

#include <cstdint>

#include "platform/ui/AfxWnd.h"

// Anchor flags: the edges that stay where they are.
constexpr uint32_t AUTOSIZE_LEFT = 0x1;
constexpr uint32_t AUTOSIZE_TOP = 0x2;
constexpr uint32_t AUTOSIZE_RIGHT = 0x4;
constexpr uint32_t AUTOSIZE_BOTTOM = 0x8;

class CAutoSizer {
public:
    // lastSize holds the dialog's last client size (width low 16 bits, height
    // high 16 bits) and is replaced by the new size.
    CAutoSizer(CWnd* parent, uint32_t& lastSize, int newWidth, int newHeight);
    // Applies the batch and invalidates the whole parent with erasing.
    virtual ~CAutoSizer();
    CAutoSizer(const CAutoSizer&) = delete;
    CAutoSizer& operator=(const CAutoSizer&) = delete;

    // Schedules the child's new rectangle; edges whose flag is clear move.
    void Move(CWnd* child, uint32_t flags);

private:
    CWnd* m_pParent;
    int32_t m_dx;
    int32_t m_dy;
    HDWP m_hdwp;
};
