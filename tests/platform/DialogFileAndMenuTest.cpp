// File dialogs and popup menus answered by a script.

#include "WindowTestUtil.h"
#include "platform/ui/AfxFileDialog.h"
#include "platform/ui/AfxMenu.h"
#include "support/Support.h"

namespace {

// Plays file dialogs and popup menus without a person at the screen. Each test queues an answer
// with a script call, opens the dialog or menu, then compares the result with the log that the run
// left behind. The scripts are shared state outside the fixture, so they are emptied both before
// and after a test. The file tests look at path building, the overwrite question and cancelling;
// the menu tests share one five-item menu and watch what its owner window is told.
class FileAndMenuTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ClearFileDialogScript();
        ClearMenuScript();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an owner
        // that has no window.
        ASSERT_TRUE(owner.MakeTop(CRect(0, 0, 400, 300)));
    }
    void TearDown() override {
        ClearFileDialogScript();
        ClearMenuScript();
        WindowFixture::TearDown();
    }
    CLogWnd owner;
};

}  // namespace

TEST_F(FileAndMenuTest, FileDialogTakesTheScriptedPathAndAddsTheExtension) {
    ScriptFileDialog({false, L"/tmp/project", 2});
    CFileDialog dlg(TRUE, L"qzf", nullptr, OFN_HIDEREADONLY | OFN_ENABLESIZING, L"Project Files (*.qzf)|*.qzf||", &owner);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The scripted name has no extension, so the default one is joined on with a dot: "project"
    // becomes "project.qzf". GetFileTitle drops it again.
    EXPECT_EQ(dlg.GetPathName(), L"/tmp/project.qzf");
    EXPECT_EQ(dlg.GetFileName(), L"project.qzf");
    EXPECT_EQ(dlg.GetFileTitle(), L"project");
    EXPECT_EQ(dlg.GetFileExt(), L"qzf");
    EXPECT_EQ(dlg.GetFolderPath(), L"/tmp");
    // The scripted filter index comes back unchanged, although the filter string holds a single
    // pair.
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    // A name with an extension keeps it.
    ScriptFileDialog({false, L"/tmp/a.b/list.txt", 0});
    CFileDialog other(TRUE, L"qzf");
    EXPECT_EQ(other.DoModal(), IDOK);
    EXPECT_EQ(other.GetPathName(), L"/tmp/a.b/list.txt");
    // The log holds both runs, oldest first, so log[0] belongs to the dialog that was given a
    // filter and an owner.
    const auto log = TakeFileDialogLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].open);
    EXPECT_EQ(log[0].filter, L"Project Files (*.qzf)|*.qzf||");
    EXPECT_EQ(log[0].defaultExtension, L"qzf");
    EXPECT_EQ(log[0].owner, owner.m_hWnd);
}

TEST_F(FileAndMenuTest, OverwriteQuestionAnsweredNoCancels) {
    testsupport::TempDir dir;
    dir.Write("old.txt", "x");
    testsupport::MessageBoxRecorder boxes;
    boxes.Answer(IDNO);
    // Only "old.txt" exists, but the script says "old". The question can appear only if the
    // default extension is added before the check for an existing file.
    ScriptFileDialog({false, dir.WFile("old"), 0});
    CFileDialog save(FALSE, L"txt", nullptr, OFN_OVERWRITEPROMPT, L"Text (*.txt)|*.txt||", &owner);
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, dir.WFile("old.txt") + L" already exists.\nDo you want to replace it?");
    EXPECT_EQ(box.style, UINT(MB_YESNO | MB_ICONEXCLAMATION));
    // Yes replaces; a new file asks nothing.
    boxes.Answer(IDYES);
    ScriptFileDialog({false, dir.WFile("old.txt"), 0});
    EXPECT_EQ(save.DoModal(), IDOK);
    // Take also empties the recorder, so the count after the next run covers that run alone.
    EXPECT_EQ(boxes.Take().size(), 1u);
    ScriptFileDialog({false, dir.WFile("new.txt"), 0});
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FileAndMenuTest, UnscriptedOrCancelledFileDialogsCancel) {
    CFileDialog dlg(TRUE);
    // With nothing scripted the dialog cancels at once, yet the run is still logged. That is why
    // two entries are expected at the end.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ScriptFileDialog({true, L"", 0});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetPathName(), CString());
    EXPECT_EQ(TakeFileDialogLog().size(), 2u);
}

namespace {
// Records each popup announced to the window and each command id from 1 to 100, a range that
// covers the ids 10, 11, 12 and 20 used by BuildMenu.
class CMenuOwner : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<HMENU> inits;
    std::vector<UINT> commands;
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT, BOOL) { inits.push_back(popup->m_hMenu); }
    afx_msg void OnAny(UINT id) { commands.push_back(id); }
};
BEGIN_MESSAGE_MAP(CMenuOwner, CLogWnd)
    ON_WM_INITMENUPOPUP()
    ON_COMMAND_RANGE(1, 100, OnAny)
END_MESSAGE_MAP()

void BuildMenu(CMenu& menu, CMenu& sub) {
    // A failed ASSERT leaves only this helper; gtest allows it here because the function returns
    // void.
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, L"&Copy\tCtrl+C");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 11, L"Paste\tCtrl+V");
    menu.AppendMenu(MF_STRING | MF_CHECKED, 12, L"Show grid");
    sub.AppendMenu(MF_STRING, 20, L"Deeper");
    // Detach gives the sub-menu's handle to the parent menu. If sub kept it, two owners would
    // destroy the same menu.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"More");
}
}  // namespace

TEST_F(FileAndMenuTest, PopupMenuReturnsTheScriptedChoiceAndRecordsTheMenu) {
    CMenuOwner w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100)));
    CMenu menu, sub;
    BuildMenu(menu, sub);
    // The text names an item of the sub-menu, so both popups have to open on the way to it, and
    // the owner gets two notices, outer menu first.
    ScriptMenuChoice(L"Deeper");
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, &w), 20);
    ASSERT_EQ(w.inits.size(), 2u);
    EXPECT_EQ(w.inits[0], menu.m_hMenu);
    // Positions count the separator: Copy 0, separator 1, Paste 2, Show grid 3, More 4.
    EXPECT_EQ(w.inits[1], menu.GetSubMenu(4)->m_hMenu);
    const auto log = TakeMenuLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].at, CPoint(50, 60));
    ASSERT_EQ(log[0].items.size(), 5u);
    EXPECT_EQ(log[0].items[0].text, L"&Copy");
    EXPECT_EQ(log[0].items[0].shortcut, L"Ctrl+C");
    EXPECT_EQ(log[0].items[1].state, UINT(MF_SEPARATOR));
    EXPECT_EQ(log[0].items[2].state, UINT(MF_GRAYED));
    EXPECT_EQ(log[0].items[3].state, UINT(MF_CHECKED));
    EXPECT_EQ(log[0].items[4].state, UINT(MF_POPUP));
    ASSERT_EQ(log[0].items[4].items.size(), 1u);
    EXPECT_EQ(log[0].items[4].items[0].id, 20u);
    EXPECT_EQ(log[0].chosen, 20u);
    // A greyed item is never chosen; nothing scripted dismisses.
    ScriptMenuChoice(11u);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &w), 0);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &w), 0);
    // Without TPM_RETURNCMD the choice is posted to the owner.
    ScriptMenuChoice(L"Copy");
    // "Copy" finds the item appended as "&Copy\tCtrl+C", so a scripted text leaves out the
    // ampersand and the shortcut.
    EXPECT_TRUE(menu.TrackPopupMenu(0, 0, 0, &w));
    // Still empty before the pump, which tells a posted command from a sent one.
    EXPECT_TRUE(w.commands.empty());
    PumpMessages();
    EXPECT_EQ(w.commands, (std::vector<UINT>{10}));
}

TEST_F(FileAndMenuTest, OwnerMayChangeStatesWhenThePopupOpens) {
    class CGreyer : public CLogWnd {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // wParam carries the handle of the popup about to open. Greying item 10 here, before
            // the scripted choice is looked up, turns that choice into a result of 0.
            if (message == WM_INITMENUPOPUP) ::EnableMenuItem(reinterpret_cast<HMENU>(wParam), 10, MF_BYCOMMAND | MF_GRAYED);
            return CLogWnd::WindowProc(message, wParam, lParam);
        }
    } w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100)));
    CMenu menu, sub;
    BuildMenu(menu, sub);
    ScriptMenuChoice(10u);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &w), 0);
    EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    // A menu goes with its sub-menus.
    const HMENU subMenu = menu.GetSubMenu(4)->m_hMenu;
    // The sub-menu's handle has to be read before this call, since the parent can't be asked for
    // it afterwards.
    menu.DestroyMenu();
    EXPECT_FALSE(IsMenu(subMenu));
}
