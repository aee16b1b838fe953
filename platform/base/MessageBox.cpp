#include "platform/base/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Recursive: a handler may itself raise a box on the same thread.
std::recursive_mutex& BoxLock() {
    static std::recursive_mutex lock;
    return lock;
}

MessageBoxHandler& Handler() {
    static auto* handler = new MessageBoxHandler();
    return *handler;
}

CString& Title() {
    static auto* title = new CString(L"Halcyrin");
    return *title;
}

int HeadlessBox(const MessageBoxRequest& box) {
    const std::string line = box.caption.ToUtf8() + ": " + box.text.ToUtf8() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return DefaultMessageBoxAnswer(box.style);
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Waits for a box in progress on another thread, whose handler may belong
    // to the object that is being uninstalled.
    std::lock_guard<std::recursive_mutex> guard(BoxLock());
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int DefaultMessageBoxAnswer(uint32_t style) {
    const uint32_t button = (style & MB_DEFMASK) >> 8;  // 0 = first
    auto pick = [button](std::initializer_list<int> buttons) {
        // A default beyond the last button falls back to the first, as on the platform.
        return button < buttons.size() ? buttons.begin()[button] : *buttons.begin();
    };
    switch (style & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return pick({IDOK, IDCANCEL});
    case MB_YESNOCANCEL: return pick({IDYES, IDNO, IDCANCEL});
    case MB_YESNO: return pick({IDYES, IDNO});
    // Retry would loop without a user to stop it.
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

int AfxMessageBox(const CString& text, uint32_t style, const CString& caption, const CWnd* owner) {
    std::lock_guard<std::recursive_mutex> guard(BoxLock());
    MessageBoxRequest box;
    box.text = text;
    box.caption = caption.IsEmpty() ? Title() : caption;
    box.style = style;
    box.owner = owner;
    // A copy, so that a handler replaced from inside a nested box stays alive.
    const MessageBoxHandler handler = Handler();
    return handler ? handler(box) : HeadlessBox(box);
}

void SetMessageBoxTitle(const CString& title) {
    std::lock_guard<std::recursive_mutex> guard(BoxLock());
    Title() = title;
}

CString GetMessageBoxTitle() {
    std::lock_guard<std::recursive_mutex> guard(BoxLock());
    return Title();
}
