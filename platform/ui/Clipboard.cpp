/*
 * Keeps one clipboard for the process: a map from format number to global memory block, guarded by
 * a mutex. A caller opens the clipboard, empties, sets or gets, and closes it; the open flag spans
 * that sequence, while the mutex covers a single call. Text missing in the requested format is
 * converted from another stored text format on demand. PutClipboardText and GetClipboardText take
 * no lock of their own, because they run the whole sequence through the locking calls and the
 * mutex is not recursive.
 */
#include "platform/ui/Clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/CodePage.h"

namespace {

struct Store {
    std::mutex lock;
    bool open = false;
    HWND openedBy = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> formats;  // the blocks the store took
};

// Allocated on first use and never deleted, so the store still exists for calls made while static
// objects are being destroyed.
Store& TheStore() {
    static auto* store = new Store();
    return *store;
}

// Copies the whole allocated block, which may run past the text's terminator, so Synthesize cuts
// at the first NUL. A failed lock gives an empty vector, both range ends being null.
std::vector<uint8_t> BytesOf(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> out(p, p ? p + GlobalSize(h) : p);
    GlobalUnlock(h);
    return out;
}

// The caller owns the returned block. It must pass at least one byte, which GetClipboardData
// ensures by turning away an empty conversion first.
HGLOBAL NewBlock(const std::vector<uint8_t>& bytes) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// CF_TEXT from wide text and wide text from CF_TEXT, as the platform converts them.
std::vector<uint8_t> Synthesize(Store& s, UINT format) {
    // The caller already holds the store's lock.
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        auto it = s.formats.find(CF_UNICODETEXT);
        if (it == s.formats.end()) return {};
        const std::vector<uint8_t> w = BytesOf(it->second);
        std::wstring text(reinterpret_cast<const wchar_t*>(w.data()), w.size() / sizeof(wchar_t));
        // Without a terminator, find gives npos and the whole text is kept.
        text = text.substr(0, text.find(L'\0'));
        std::string narrow = PlatformWideToMultiByte(text, CP_1252);
        std::vector<uint8_t> out(narrow.begin(), narrow.end());
        // The terminator makes even empty text one byte long, which sets it apart from the empty
        // vector that means no source format.
        out.push_back(0);
        return out;
    }
    if (format == CF_UNICODETEXT) {
        auto it = s.formats.find(CF_TEXT);
        if (it == s.formats.end()) it = s.formats.find(CF_OEMTEXT);
        if (it == s.formats.end()) return {};
        const std::vector<uint8_t> n = BytesOf(it->second);
        std::string narrow(reinterpret_cast<const char*>(n.data()), n.size());
        narrow = narrow.substr(0, narrow.find('\0'));
        std::wstring wide = PlatformMultiByteToWide(narrow, CP_1252);
        wide.push_back(L'\0');
        std::vector<uint8_t> out(wide.size() * sizeof(wchar_t));
        std::memcpy(out.data(), wide.data(), out.size());
        return out;
    }
    return {};
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    // A second open fails even for the window that already holds the clipboard.
    if (s.open) return FALSE;
    s.open = true;
    s.openedBy = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return FALSE;
    s.open = false;
    s.openedBy = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return FALSE;
    for (const auto& [format, h] : s.formats) GlobalFree(h);
    s.formats.clear();
    // Ownership passes here, not on open or set; a clipboard opened with a null window ends up
    // with no owner.
    s.owner = s.openedBy;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    // On refusal the block stays with the caller, which must free it.
    if (!s.open || format == 0 || GlobalSize(block) == 0) return nullptr;
    auto it = s.formats.find(format);
    // Setting the block already stored must not free it, or the map would keep a dead handle.
    if (it != s.formats.end() && it->second != block) GlobalFree(it->second);
    s.formats[format] = block;
    return block;
}

HANDLE GetClipboardData(UINT format) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) return nullptr;
    auto it = s.formats.find(format);
    // The block still belongs to the store, so the caller must not free it.
    if (it != s.formats.end()) return it->second;
    const std::vector<uint8_t> made = Synthesize(s, format);
    if (made.empty()) return nullptr;
    const HGLOBAL h = NewBlock(made);
    // The converted block is kept, so later calls return the same handle, EmptyClipboard frees it
    // and the format count grows by one.
    if (h) s.formats[format] = h;
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.formats.count(format)) return TRUE;
    if (format == CF_TEXT || format == CF_OEMTEXT) return s.formats.count(CF_UNICODETEXT) ? TRUE : FALSE;
    if (format == CF_UNICODETEXT) return s.formats.count(CF_TEXT) || s.formats.count(CF_OEMTEXT) ? TRUE : FALSE;
    return FALSE;
}

HWND GetClipboardOwner() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.owner;
}

HWND GetOpenClipboardWindow() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.open ? s.openedBy : nullptr;
}

int CountClipboardFormats() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    return int(s.formats.size());
}

// Works on a closed clipboard and, unlike GetClipboardData, does not store what it converts.
std::vector<uint8_t> GetClipboardBytes(UINT format) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.formats.find(format);
    if (it != s.formats.end()) return BytesOf(it->second);
    return Synthesize(s, format);
}

void ResetClipboard() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [format, h] : s.formats) GlobalFree(h);
    s.formats.clear();
    s.open = false;
    s.openedBy = nullptr;
    s.owner = nullptr;
}

bool PutClipboardText(HWND owner, const CString& text) {
    if (!OpenClipboard(owner)) return false;
    // Emptying first makes this window the owner and drops conversions cached from earlier text.
    EmptyClipboard();
    // One unit more than the length carries the terminator: "Hi" takes three wchar_t.
    const size_t bytes = (size_t(text.GetLength()) + 1) * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool taken = false;
    if (void* p = block ? GlobalLock(block) : nullptr) {
        std::memcpy(p, text.GetString(), bytes);
        GlobalUnlock(block);
        taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    // A block the clipboard refused is still ours.
    if (block && !taken) GlobalFree(block);
    CloseClipboard();
    return taken;
}

CString GetClipboardText(HWND owner) {
    CString text;
    if (!OpenClipboard(owner)) return text;
    // The text is taken before the clipboard closes, since afterwards another caller could empty
    // it and free the block.
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(block))) {
            text = p;
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}
