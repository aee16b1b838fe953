#pragma once
// The one entry point for message boxes. The handler is replaceable: headless it
// writes "caption: text" to standard error and answers the default button.

#include <cstdint>
#include <functional>

#include "platform/base/String.h"

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON1 = 0x0;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
constexpr uint32_t MB_APPLMODAL = 0x0;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class CWnd;

struct MessageBoxRequest {
    CString text;
    CString caption;
    uint32_t style = 0;
    const CWnd* owner = nullptr;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs a handler (empty restores the headless default); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The headless answer for a style: the default button, but IDCANCEL for
// MB_RETRYCANCEL and IDABORT for MB_ABORTRETRYIGNORE, so nothing loops.
int DefaultMessageBoxAnswer(uint32_t style);

// Shows a box through the handler under a lock; callable from any thread.
// An empty caption becomes the application title.
int AfxMessageBox(const CString& text, uint32_t style = MB_OK, const CString& caption = CString(), const CWnd* owner = nullptr);

// The application title used for empty captions (the application object sets it).
void SetMessageBoxTitle(const CString& title);
CString GetMessageBoxTitle();
