// Message maps: commands and ranges, notifications, reflection to the child
// first, update-UI, the overridable command route and the traffic log.

#include "WindowTestUtil.h"

namespace {

// NMHDR keeps its code unsigned, so the negative code is converted once here. The map entries,
// SendNotify and the traffic comparison then hold equal values.
constexpr UINT kNotifyCode = UINT(-800);

class CRouteParent : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<std::string> got;
    afx_msg void OnCommand7() { got.push_back("cmd7"); }
    afx_msg void OnRange(UINT id) { got.push_back("range" + std::to_string(id)); }
    // The 5 stored in result comes back as the return value of the WM_NOTIFY message. It tells an
    // answer by the parent from the 9 given by CReflectChild.
    afx_msg void OnNotifyChild(NMHDR* hdr, LRESULT* result) {
        got.push_back("notify" + std::to_string(hdr->idFrom));
        *result = 5;
    }
    afx_msg void OnClickedChild() { got.push_back("clicked"); }
    // The entry is logged before the base call, so it appears even when a child supplies the
    // brush. The base call is also how that brush comes back, so dropping it would lose the
    // child's answer.
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        got.push_back("ctlcolor" + std::to_string(kind));
        return CLogWnd::OnCtlColor(dc, wnd, kind);
    }
    // Both parameters enter the sum, so 40 and 2 giving 42 shows that neither was lost on the way.
    afx_msg LRESULT OnPrivate(WPARAM w, LPARAM l) { return LRESULT(w + UINT_PTR(l)); }
    afx_msg void OnUpdate7(CCmdUI* ui) { ui->Enable(enable7); ui->SetCheck(1); }
    bool enable7 = false;
};

// The range includes both its ends, so 150 matches and 200 does not. Children 11 and 12 share one
// notification handler, which tells them apart by the idFrom in the header.
BEGIN_MESSAGE_MAP(CRouteParent, CLogWnd)
    ON_COMMAND(7, OnCommand7)
    ON_COMMAND_RANGE(100, 199, OnRange)
    ON_NOTIFY(kNotifyCode, 11, OnNotifyChild)
    ON_NOTIFY(kNotifyCode, 12, OnNotifyChild)
    ON_BN_CLICKED(11, OnClickedChild)
    ON_WM_CTLCOLOR()
    ON_MESSAGE(WM_APP + 3, OnPrivate)
    ON_UPDATE_COMMAND_UI(7, OnUpdate7)
END_MESSAGE_MAP()

// A child that takes its notifications itself.
class CReflectChild : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    int notified = 0;
    int clicked = 0;
    int drawn = 0;
    bool passOn = false;
    // Null means that the child declines to choose, and the parent's brush is used.
    HBRUSH brush = nullptr;
    afx_msg void OnReflectNotify(NMHDR*, LRESULT* result) {
        ++notified;
        *result = 9;
    }
    afx_msg void OnReflectClicked() { ++clicked; }
    afx_msg HBRUSH CtlColor(CDC*, UINT) { return brush; }
    void DrawItem(LPDRAWITEMSTRUCT) { ++drawn; }
};
// These entries have handlers without a yes-or-no answer, so a matching notification ends at the
// child and the parent's own entry for the same id is not run.
BEGIN_MESSAGE_MAP(CReflectChild, CLogWnd)
    ON_NOTIFY_REFLECT(kNotifyCode, OnReflectNotify)
    ON_CONTROL_REFLECT(BN_CLICKED, OnReflectClicked)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class CReflectExChild : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    int seen = 0;
    // TRUE keeps the notification at the child; FALSE lets it go on to the parent's map.
    BOOL answer = FALSE;
    // The result is left untouched here, so a 5 seen by the sender can only have come from the
    // parent's handler.
    afx_msg BOOL OnReflectNotify(NMHDR*, LRESULT*) {
        ++seen;
        return answer;
    }
};
BEGIN_MESSAGE_MAP(CReflectExChild, CLogWnd)
    ON_NOTIFY_REFLECT_EX(kNotifyCode, OnReflectNotify)
END_MESSAGE_MAP()

LRESULT SendNotify(CWnd& child, CWnd& parent, UINT code) {
    // The header may live on the stack because SendMessage returns only after the message has been
    // handled. Its idFrom comes from the child window, so it matches the id given to MakeChild.
    NMHDR hdr{child.m_hWnd, UINT_PTR(child.GetDlgCtrlID()), code};
    return parent.SendMessage(WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

using WindowRoutingTest = WindowFixture;

TEST_F(WindowRoutingTest, CommandsReachTheParentsMapByIdAndRange) {
    CRouteParent parent;
    CLogWnd button;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(button.MakeChild(&parent, CRect(0, 0, 10, 10), 7));
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
    // A zero lParam means no control sent the command, as with a menu item. The log then has a
    // null source for it.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(150, 0), 0);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(200, 0), 0);  // outside the range: nobody
    EXPECT_EQ(parent.got, (std::vector<std::string>{"cmd7", "range150"}));
    EXPECT_EQ(parent.SendMessage(WM_APP + 3, 40, 2), 42);
    // The traffic log keeps what came in, with its source.
    const auto traffic = GetTraffic(parent.m_hWnd);
    // Three commands were sent and all are logged, including id 200, which no handler took. The
    // private WM_APP message adds no entry.
    ASSERT_EQ(traffic.size(), 3u);
    EXPECT_EQ(traffic[0].id, 7u);
    EXPECT_EQ(traffic[0].from, button.m_hWnd);
    EXPECT_EQ(traffic[1].from, nullptr);
}

TEST_F(WindowRoutingTest, NotificationsReachTheParentUnlessTheChildTakesThem) {
    CRouteParent parent;
    CLogWnd plain;
    CReflectChild reflect;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(plain.MakeChild(&parent, CRect(0, 0, 10, 10), 12));
    ASSERT_TRUE(reflect.MakeChild(&parent, CRect(0, 0, 10, 10), 11));
    // The plain child has no reflection entry, so the parent's handler answers with 5.
    EXPECT_EQ(SendNotify(plain, parent, kNotifyCode), 5);
    EXPECT_EQ(SendNotify(reflect, parent, kNotifyCode), 9);
    EXPECT_EQ(reflect.notified, 1);
    EXPECT_EQ(parent.got, (std::vector<std::string>{"notify12"}));
    // A control notification by WM_COMMAND is reflected the same way.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), reinterpret_cast<LPARAM>(reflect.m_hWnd));
    EXPECT_EQ(reflect.clicked, 1);
    // The parent's map has a click entry for id 11, yet nothing was added: the child's reflected
    // handler came first and kept it.
    EXPECT_EQ(parent.got, (std::vector<std::string>{"notify12"}));
    const auto traffic = GetTraffic(parent.m_hWnd);
    // Two WM_NOTIFY messages and one WM_COMMAND. Entry 1 is the reflected one, so the log holds a
    // message even when the child takes it.
    ASSERT_EQ(traffic.size(), 3u);
    EXPECT_EQ(traffic[1].message, UINT(WM_NOTIFY));
    EXPECT_EQ(traffic[1].code, kNotifyCode);
    EXPECT_EQ(traffic[1].from, reflect.m_hWnd);
}

TEST_F(WindowRoutingTest, ReflectExAnsweringFalsePassesTheNotificationOn) {
    CRouteParent parent;
    CReflectExChild child;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&parent, CRect(0, 0, 10, 10), 11));
    EXPECT_EQ(SendNotify(child, parent, kNotifyCode), 5);
    EXPECT_EQ(child.seen, 1);
    EXPECT_EQ(parent.got, (std::vector<std::string>{"notify11"}));
    child.answer = TRUE;
    SendNotify(child, parent, kNotifyCode);
    EXPECT_EQ(child.seen, 2);
    // Still the single entry from the first round; the second notification stopped at the child.
    EXPECT_EQ(parent.got.size(), 1u);
}

TEST_F(WindowRoutingTest, ANullReflectedBrushFallsThroughToTheParent) {
    CRouteParent parent;
    CReflectChild child;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&parent, CRect(0, 0, 10, 10), 11));
    const HDC dc = CreateCompatibleDC(nullptr);
    // No brush from the child: the default of the parent's procedure.
    LRESULT r = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child.m_hWnd));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(r), GetSysColorBrush(COLOR_BTNFACE));
    const HBRUSH mine = CreateSolidBrush(RGB(1, 2, 3));
    child.brush = mine;
    r = parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child.m_hWnd));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(r), mine);
    // The kind is the message's distance from WM_CTLCOLORMSGBOX: static is 0x138 - 0x132 = 6 and
    // edit is 0x133 - 0x132 = 1. Both rounds pass through the parent's handler, whoever supplies
    // the brush.
    EXPECT_EQ(parent.got, (std::vector<std::string>{"ctlcolor6", "ctlcolor1"}));
    DeleteObject(mine);
    DeleteDC(dc);
}

TEST_F(WindowRoutingTest, DrawItemReachesTheChildsDrawItem) {
    // The parent has no map entries of its own, so the forwarding to the child comes from the base
    // class.
    CLogWnd parent;
    CReflectChild child;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&parent, CRect(0, 0, 10, 10), 11));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = 11;
    dis.hwndItem = child.m_hWnd;
    EXPECT_EQ(parent.SendMessage(WM_DRAWITEM, 11, reinterpret_cast<LPARAM>(&dis)), TRUE);
    EXPECT_EQ(child.drawn, 1);
}

TEST_F(WindowRoutingTest, UpdateUiSetsTheStateOfControls) {
    CRouteParent parent;
    CLogWnd control;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(control.MakeChild(&parent, CRect(0, 0, 10, 10), 7));
    // With TRUE as the second argument, controls that have no handler are disabled. Id 7 has an
    // update handler, so here enable7 decides.
    parent.UpdateDialogControls(&parent, TRUE);
    EXPECT_FALSE(control.IsWindowEnabled());
    EXPECT_EQ(control.Count(BM_SETCHECK), 1u);
    parent.enable7 = true;
    parent.UpdateDialogControls(&parent, TRUE);
    EXPECT_TRUE(control.IsWindowEnabled());
    // A control whose id has no handler of either kind is disabled when asked.
    CLogWnd orphan;
    ASSERT_TRUE(orphan.MakeChild(&parent, CRect(0, 0, 10, 10), 8));
    parent.UpdateDialogControls(&parent, TRUE);
    EXPECT_FALSE(orphan.IsWindowEnabled());
    // The probe asks about id 150 while acting on the orphan, whose own id stays 8. Id 150 has a
    // command handler but no update handler, and that is enough to enable the control again.
    CCmdUI probe;
    probe.m_nID = 150;
    probe.m_pOther = &orphan;
    probe.DoUpdate(&parent, TRUE);  // the range has a command handler
    EXPECT_TRUE(orphan.IsWindowEnabled());
}

namespace {
// A window whose command route offers one id to another target first.
class CRoutedWnd : public CLogWnd {
public:
    CCmdTarget* forward = nullptr;
    // If the other target does not handle id 7, the command still goes through this window's
    // normal route.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
        if (forward && id == 7 && forward->OnCmdMsg(id, code, extra, info)) return TRUE;
        return CLogWnd::OnCmdMsg(id, code, extra, info);
    }
};
}  // namespace

TEST_F(WindowRoutingTest, CommandsFollowTheOverriddenRoute) {
    CRoutedWnd w;
    CRouteParent handler;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100), WS_POPUP));
    ASSERT_TRUE(handler.MakeTop(CRect(0, 0, 100, 100), WS_POPUP));
    w.forward = &handler;
    w.SendMessage(WM_COMMAND, 7, 0);
    // The handler's range would accept 150, but only id 7 is forwarded, so its log keeps the one
    // entry.
    w.SendMessage(WM_COMMAND, 150, 0);
    EXPECT_EQ(handler.got, (std::vector<std::string>{"cmd7"}));
}
