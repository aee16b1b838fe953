#pragma once
// The system's small image button.

class CQuorvelButton {
public:
    CQuorvelButton() = default;
    virtual ~CQuorvelButton() = default;
    CQuorvelButton(const CQuorvelButton&) = delete;
    CQuorvelButton& operator=(const CQuorvelButton&) = delete;

    // The window is not built yet; no button is made while meta rules add none.
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool IsVisible() const { return m_bVisible; }

private:
    bool m_bVisible = true;
};
