/*
 * Keeps menus as plain data in one process-wide table keyed by handle, and answers popup tracking
 * from a per-thread script of choices instead of from a user. The public functions take the
 * table's mutex and then use the lookup helpers, which expect it to be held already. The mutex is
 * not recursive, so no public menu function may be called under it, and it is let go before a
 * message is sent to a window. TrackPopupMenu ties the parts together: it notifies the owner,
 * resolves the next scripted choice, logs a snapshot of the menu and delivers the command. CMenu
 * is a thin owner of a handle on top.
 */
#include "platform/ui/AfxMenu.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// flags holds the MF_ state and type bits without MF_BYPOSITION, which InsertMenu and ModifyMenu
// strip. text is kept raw, with its ampersands and any tab-separated shortcut.
struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;  // the sub-menu's handle for MF_POPUP
    CString text;
};

struct MenuData {
    std::vector<Item> items;
};

struct Menus {
    std::mutex lock;
    std::map<uintptr_t, MenuData> menus;
    // Handles are handed out in steps of 4: the first menu is 0x9000, the next 0x9004. They are
    // not reused, so a stale handle finds nothing.
    std::atomic<uintptr_t> next{0x9000};
};

Menus& All() {
    // Allocated once and not deleted, so menus can still be destroyed by static destructors at
    // exit.
    static auto* all = new Menus();
    return *all;
}

// The caller must hold the lock. The pointer leads into a std::map node, so it survives the
// insertion and removal of other menus but not of this one.
MenuData* FindMenu(HMENU menu) {
    auto it = All().menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == All().menus.end() ? nullptr : &it->second;
}

// The item by command (searched through sub-menus) or by position.
Item* FindItem(HMENU menu, UINT item, UINT flags, int depth = 0) {
    MenuData* m = FindMenu(menu);
    // The depth limit ends the recursion if sub-menus are nested in a loop.
    if (!m || depth > 16) return nullptr;
    // A position counts only this menu's own items and may land on a separator or a sub-menu. A
    // negative int cast to UINT is past the end and gives null.
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (Item& i : m->items) {
        // A popup's id is a handle and a separator has no command, so neither may match a command
        // number by accident.
        if (!(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item) return &i;
        if (i.flags & MF_POPUP)
            if (Item* sub = FindItem(reinterpret_cast<HMENU>(i.id), item, flags, depth + 1)) return sub;
    }
    return nullptr;
}

// A scripted choice: an item id, or an item text when byText is set.
struct Choice {
    bool byText = false;
    UINT id = 0;
    CString text;
};
std::deque<Choice>& Script() {
    // Each thread has its own script, so a choice answers only menus tracked on the thread that
    // queued it, in first-in, first-out order.
    static thread_local std::deque<Choice> script;
    return script;
}
std::vector<MenuRecord>& Log() {
    static thread_local std::vector<MenuRecord> log;
    return log;
}

// Drops the mnemonic marks so that texts can be compared: "&Save && Exit" becomes "Save & Exit".
CString Plain(const CString& text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L'&' && i + 1 < text.GetLength() && text[i + 1] != L'&') continue;
        if (text[i] == L'&') ++i;
        out += text[i];
    }
    return out;
}

// Copies the menu and its sub-menus into records that stay valid after the menu changes or dies.
// The lock must be held.
std::vector<MenuItemRecord> Record(HMENU menu, int depth = 0) {
    std::vector<MenuItemRecord> out;
    MenuData* m = FindMenu(menu);
    if (!m || depth > 16) return out;
    for (const Item& i : m->items) {
        MenuItemRecord r;
        r.state = i.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
        if (!(i.flags & MF_SEPARATOR)) {
            // "Open\tCtrl+O" is split into the text "Open" and the shortcut "Ctrl+O". Mnemonic
            // ampersands stay in the text.
            const int tab = i.text.Find(L'\t');
            r.text = tab < 0 ? i.text : i.text.Left(tab);
            r.shortcut = tab < 0 ? CString() : i.text.Mid(tab + 1);
        }
        if (i.flags & MF_POPUP) r.items = Record(reinterpret_cast<HMENU>(i.id), depth + 1);
        else if (!(i.flags & MF_SEPARATOR)) r.id = UINT(i.id);
        out.push_back(std::move(r));
    }
    return out;
}

// The path of sub-menus to the item the choice names; empty when none is choosable.
bool Resolve(HMENU menu, const Choice& choice, std::vector<HMENU>& path, UINT& id, bool& greyed, int depth = 0) {
    MenuData* m = FindMenu(menu);
    if (!m || depth > 16) return false;
    for (const Item& i : m->items) {
        if (i.flags & MF_SEPARATOR) continue;
        if (i.flags & MF_POPUP) {
            // Pushed before the descent and popped if nothing is found there, so on success path
            // runs from the outermost sub-menu to the innermost.
            path.push_back(reinterpret_cast<HMENU>(i.id));
            if (Resolve(reinterpret_cast<HMENU>(i.id), choice, path, id, greyed, depth + 1)) return true;
            path.pop_back();
            continue;
        }
        const int tab = i.text.Find(L'\t');
        // Text is compared without mnemonics on either side and without the item's shortcut, so
        // the script can say "Open" for "&Open\tCtrl+O".
        const bool match = !choice.byText ? i.id == choice.id
                                          : Plain(tab < 0 ? i.text : i.text.Left(tab)) == Plain(choice.text);
        if (match) {
            id = UINT(i.id);
            // A greyed item still ends the search as found; the caller decides that it can't be
            // chosen.
            greyed = (i.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            return true;
        }
    }
    return false;
}

}  // namespace

HMENU CreatePopupMenu() {
    Menus& all = All();
    std::lock_guard<std::mutex> guard(all.lock);
    const uintptr_t h = all.next.fetch_add(4);
    all.menus[h] = MenuData();
    return reinterpret_cast<HMENU>(h);
}

HMENU CreateMenu() { return CreatePopupMenu(); }

// Needs the lock held, which is why it exists apart from DestroyMenu. Children go first, while
// their handles can still be read from m.
static void DestroyLocked(HMENU menu, int depth) {
    MenuData* m = FindMenu(menu);
    if (!m || depth > 16) return;
    for (const Item& i : m->items)
        if (i.flags & MF_POPUP) DestroyLocked(reinterpret_cast<HMENU>(i.id), depth + 1);
    All().menus.erase(reinterpret_cast<uintptr_t>(menu));
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(All().lock);
    if (!FindMenu(menu)) return FALSE;
    // Sub-menus go with their menu.
    DestroyLocked(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(All().lock);
    return FindMenu(menu) ? TRUE : FALSE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    std::lock_guard<std::mutex> guard(All().lock);
    MenuData* m = FindMenu(menu);
    if (!m) return FALSE;
    // A sub-menu must have been created before it can be inserted.
    if ((flags & MF_POPUP) && !FindMenu(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
    // MF_BYPOSITION says how to read the position argument and is no property of the item, so it
    // is not stored.
    Item item{flags & ~UINT(MF_BYPOSITION), idOrPopup, text ? text : L""};
    size_t at = m->items.size();
    // 0xFFFFFFFF appends whatever the flags say. A position past the end is clamped to the end; a
    // command is looked for among this menu's own items, and the new item goes before it, or last
    // if there is none.
    if (position != 0xFFFFFFFF) {
        if (flags & MF_BYPOSITION) at = std::min<size_t>(position, m->items.size());
        else
            for (size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].id == position && !(m->items[i].flags & MF_POPUP)) { at = i; break; }
    }
    m->items.insert(m->items.begin() + long(at), item);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    return InsertMenu(menu, 0xFFFFFFFF, flags & ~UINT(MF_BYPOSITION), idOrPopup, text);
}

// Replaces the whole item, so a check mark or greying not repeated in flags is lost.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, position, flags);
    if (!i) return FALSE;
    *i = Item{flags & ~UINT(MF_BYPOSITION), idOrPopup, text ? text : L""};
    return TRUE;
}

// Searches this menu's own items only. Without destroy, a removed sub-menu stays in the table and
// its handle remains usable.
static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    std::lock_guard<std::mutex> guard(All().lock);
    MenuData* m = FindMenu(menu);
    if (!m) return FALSE;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        const bool match = (flags & MF_BYPOSITION) ? i == position : (!(it.flags & MF_POPUP) && it.id == position);
        if (!match) continue;
        if (destroy && (it.flags & MF_POPUP)) DestroyLocked(reinterpret_cast<HMENU>(it.id), 0);
        m = FindMenu(menu);
        m->items.erase(m->items.begin() + long(i));
        return TRUE;
    }
    return FALSE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard<std::mutex> guard(All().lock);
    // enable does double duty: it carries the new state and tells FindItem whether item is a
    // position. With neither MF_GRAYED nor MF_DISABLED set, the item becomes enabled.
    Item* i = FindItem(menu, item, enable);
    if (!i) return 0xFFFFFFFF;
    const UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, item, check);
    if (!i) return 0xFFFFFFFF;
    const DWORD old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, item, flags);
    if (!i) return 0xFFFFFFFF;
    if (i->flags & MF_POPUP) {
        MenuData* sub = FindMenu(reinterpret_cast<HMENU>(i->id));
        // For a sub-menu the item count sits above the low flag byte: 3 items with flags 0x10 give
        // 0x310.
        return (UINT(sub ? sub->items.size() : 0) << 8) | (i->flags & 0xFF);
    }
    return i->flags & ~UINT(MF_POPUP);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> guard(All().lock);
    MenuData* m = FindMenu(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, UINT(position), MF_BYPOSITION);
    // 0xFFFFFFFF stands for both a missing item and a sub-menu, while a separator reports 0.
    if (!i || (i->flags & MF_POPUP)) return 0xFFFFFFFF;
    return (i->flags & MF_SEPARATOR) ? 0 : UINT(i->id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, UINT(position), MF_BYPOSITION);
    return i && (i->flags & MF_POPUP) ? reinterpret_cast<HMENU>(i->id) : nullptr;
}

int GetMenuString(HMENU menu, UINT item, wchar_t* buffer, int maxCount, UINT flags) {
    std::lock_guard<std::mutex> guard(All().lock);
    Item* i = FindItem(menu, item, flags);
    if (!i) return 0;
    // Without a usable buffer the full length is returned, so a caller can measure first.
    if (!buffer || maxCount <= 0) return i->text.GetLength();
    // One place is kept for the terminator: a text of 10 characters with maxCount 5 copies 4.
    const int n = std::min(i->text.GetLength(), maxCount - 1);
    std::copy(i->text.GetString(), i->text.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}

void ScriptMenuChoice(UINT id) { Script().push_back(Choice{false, id, CString()}); }
void ScriptMenuChoice(const CString& text) { Script().push_back(Choice{true, 0, text}); }
void ClearMenuScript() {
    Script().clear();
    Log().clear();
}

std::vector<MenuRecord> TakeMenuLog() {
    std::vector<MenuRecord> out;
    out.swap(Log());
    return out;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
    const bool notify = !(flags & TPM_NONOTIFY);
    // Sent without the lock, because the owner's handler may well call menu functions to update
    // the items.
    if (notify) SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    MenuRecord record;
    record.owner = owner;
    record.flags = flags;
    record.at = CPoint(x, y);
    UINT chosen = 0;
    if (!Script().empty()) {
        const Choice choice = Script().front();
        // The choice is used up even if it matches nothing, so each tracked menu takes one script
        // entry.
        Script().pop_front();
        std::vector<HMENU> path;
        UINT id = 0;
        bool greyed = false;
        bool found = false;
        {
            std::lock_guard<std::mutex> guard(All().lock);
            found = Resolve(menu, choice, path, id, greyed);
        }
        if (found) {
            // The sub-menus on the way open, each told to its owner first.
            for (HMENU sub : path)
                if (notify && IsWindow(owner)) SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(0, FALSE));
            // Their states may have changed in the owner's handler.
            std::lock_guard<std::mutex> guard(All().lock);
            // If the item can no longer be found, the greyed value from Resolve stands.
            if (Item* i = FindItem(menu, id, MF_BYCOMMAND)) greyed = (i->flags & (MF_GRAYED | MF_DISABLED)) != 0;
            if (!greyed) chosen = id;
        }
    }
    {
        std::lock_guard<std::mutex> guard(All().lock);
        // Taken after all the notifications, so the log shows the items as the owner's handlers
        // left them.
        record.items = Record(menu);
    }
    record.chosen = chosen;
    Log().push_back(record);
    // With TPM_RETURNCMD the id is the result and no WM_COMMAND is posted; 0 means nothing was
    // chosen.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    if (chosen && IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

// ---- CMenu ----

CMenu::~CMenu() {
    // A temporary wrapper from FromHandle does not own its handle and must leave the menu alive.
    if (!m_bTemporary && m_hMenu) DestroyMenu();
}

// Returns one wrapper per handle and thread. The map owns it, so callers must not delete it.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    static thread_local std::map<HMENU, std::unique_ptr<CMenu>> temporary;
    auto& slot = temporary[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_bTemporary = true;
    }
    // Set on every call, since Detach or DestroyMenu on the wrapper may have cleared it.
    slot->m_hMenu = menu;
    return slot.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // Refuses when a handle is already held, which would otherwise lose its owner.
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    const HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    const BOOL ok = ::DestroyMenu(m_hMenu);
    // Cleared even if the call failed, so the destructor does not try again.
    m_hMenu = nullptr;
    return ok;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    wchar_t buffer[1024];
    // Text beyond 1023 characters is cut. A missing item gives 0 and an empty text.
    const int n = ::GetMenuString(m_hMenu, item, buffer, 1024, flags);
    text = CString(buffer, n);
    return n;
}
