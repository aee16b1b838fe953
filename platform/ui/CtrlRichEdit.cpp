// The rich edit: a character store with a format per character and tab stops
// per paragraph, the RTF reader, layout into wrapped lines, painting, links,
// scrolling, selection and the clipboard.

#include "platform/ui/CtrlCommon.h"
#include "platform/ui/CtrlRichEdit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/GlobalMem.h"
#include "platform/net/WinInet.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/Clipboard.h"

namespace {

constexpr int kDefaultLimit = 32767;
// Groups nested deeper than this are passed over unread, which bounds the reader's stack of copied
// group states.
constexpr int kMaxGroupDepth = 64;
// StreamIn tests this before each read, so the data can pass it by less than one 4096-byte buffer.
constexpr size_t kMaxStreamBytes = size_t(64) << 20;
constexpr int kDefaultTabTwips = 720;
// The store holds a paragraph end as one CR and a line break as one VT, so each counts as a single
// character in positions and in the text limit. SelectedText expands them to CR LF on the way out.
constexpr wchar_t kPara = L'\r';
constexpr wchar_t kLineBreak = L'\v';

// Sizes are in twips, a twentieth of a point, so 200 is 10 points. CLR_DEFAULT leaves the colour
// to the system's window text colour at paint time. The link flag comes from RTF fields; detected
// URLs are kept apart in RichState::autoLink. A new field has to go into both operator== and
// FormatKey, or different formats would share one table entry.
struct CharFormat {
    CString face;
    int sizeTwips = 200;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    COLORREF colour = CLR_DEFAULT;
    bool link = false;
    bool operator==(const CharFormat& o) const {
        return face == o.face.GetString() && sizeTwips == o.sizeTwips && bold == o.bold && italic == o.italic &&
               underline == o.underline && colour == o.colour && link == o.link;
    }
};

// A key that tells formats apart, for the format tables' indexes.
std::wstring FormatKey(const CharFormat& f) {
    std::wstring k(f.face.GetString());
    k += L'\x1';
    // The flags are packed into one number: bold 1, italic 2, underline 4, link 8, so a bold link
    // gives 9. The dots keep neighbouring numbers from running together.
    k += std::to_wstring(f.sizeTwips) + L'.' + std::to_wstring(f.colour) + L'.' +
         std::to_wstring(int(f.bold) | int(f.italic) << 1 | int(f.underline) << 2 | int(f.link) << 3);
    return k;
}

// The x is measured from the left of the format rectangle before scrolling. A segment has one
// format and is either a single tab or a piece of text without tabs.
struct Segment {
    int start, end;  // characters [start, end)
    int x, width;
    int format;      // index into the format table
    bool tab;
};
// The y counts from the top of the content. At a paragraph mark or line break next is end + 1,
// which steps over that character; on a wrapped line next equals end, because nothing is skipped
// there.
struct Line {
    int start, end;  // without the paragraph mark or line break
    int next;        // where the next line starts
    int y, height, ascent, width;
    std::vector<Segment> segments;
};

// Rules that every edit must keep: fmt has one entry per character of text, each entry is a valid
// index into formats, and paraTabs has one entry more than text has paragraph marks. Whatever
// changes text, formats, tabs, wrapping or the rectangle must set dirty, or Layout goes on using
// the old lines. The anchor may lie after the caret, so readers take the smaller and the larger of
// the two.
struct RichState {
    std::wstring text;
    std::vector<int> fmt;                   // a format index per character
    std::vector<CharFormat> formats;        // the table; 0 is the default
    std::map<std::wstring, int> formatIndex;
    std::vector<std::vector<int>> paraTabs; // per paragraph (one more than the marks)
    std::vector<int> defaultTabs;           // what new paragraphs take (twips)
    std::vector<bool> autoLink;             // per character, from URL detection
    int limit = kDefaultLimit;
    int anchor = 0, caret = 0;
    DWORD eventMask = 0;
    bool autoUrl = false;
    bool wrap = true;
    bool rectSet = false;
    CRect rect;
    COLORREF bk = CLR_NONE;
    bool selecting = false;
    bool focus = false;
    // Layout cache.
    bool dirty = true;
    std::vector<Line> lines;
    int contentHeight = 0, contentWidth = 0;
    // Fonts are made on demand by FontOf under the format's index and belong to this state, which
    // deletes them when it goes.
    std::map<int, HFONT> fonts;
    ~RichState() {
        for (auto& [k, f] : fonts) DeleteObject(f);
    }
};

// The state is held through a pointer, so a reference to it stays valid while other windows are
// added to or removed from the map. The map belongs to the running thread.
std::map<HWND, std::unique_ptr<RichState>>& States() {
    thread_local std::map<HWND, std::unique_ptr<RichState>> states;
    return states;
}
RichState& StateOf(HWND hwnd) {
    // Creates the state on first use, with the control's font as format 0 and a single paragraph
    // without tab stops. Code that may run late in the window's life uses FindState instead, which
    // never adds an entry.
    auto& p = States()[hwnd];
    if (!p) {
        p = std::make_unique<RichState>();
        // The default format comes from the control's font.
        LOGFONT lf{};
        GetObject(ControlFont(hwnd), sizeof(lf), &lf);
        CharFormat f;
        f.face = lf.lfFaceName[0] ? CString(lf.lfFaceName) : CString(L"Microsoft Sans Serif");
        const int px = lf.lfHeight ? std::abs(int(lf.lfHeight)) : 11;
        // Pixels become twips at the screen's resolution: 11 pixels at 96 dpi give 11 * 1440 / 96
        // = 165. The floor of 20 is one point.
        f.sizeTwips = std::max(20, MulDiv(px, 1440, GetScreenDpi()));
        f.bold = lf.lfWeight >= 700;
        p->formats.push_back(f);
        p->formatIndex[FormatKey(f)] = 0;
        p->paraTabs.emplace_back();
    }
    return *p;
}
RichState* FindState(HWND hwnd) {
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second.get();
}

bool ReadOnly(HWND hwnd) { return (StyleOf(hwnd) & ES_READONLY) != 0; }

// Equal formats share one table entry, so indexes can be compared in place of formats. Entries are
// only added, never removed, which keeps the indexes stored in fmt valid.
int FormatIndex(RichState& s, const CharFormat& f) {
    const std::wstring key = FormatKey(f);
    auto it = s.formatIndex.find(key);
    if (it != s.formatIndex.end()) return it->second;
    s.formats.push_back(f);
    s.formatIndex[key] = int(s.formats.size()) - 1;
    return int(s.formats.size()) - 1;
}

// ---- URL detection ----

bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* prefix) {
    // The prefix must be given in lower case, since only the text's characters are lowered before
    // the comparison.
    const size_t n = std::wcslen(prefix);
    if (at + n > text.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (wchar_t(std::towlower(wint_t(text[at + i]))) != prefix[i]) return false;
    return true;
}

// Rebuilds the flags for the whole text, so it has to run after each text change to keep autoLink
// in step with the characters. With detection off, the flags are all false.
void DetectUrls(RichState& s) {
    s.autoLink.assign(s.text.size(), false);
    if (!s.autoUrl) return;
    static const wchar_t* const prefixes[] = {L"http://", L"https://", L"ftp://", L"file:", L"mailto:", L"www."};
    const std::wstring& t = s.text;
    auto isBreak = [](wchar_t c) { return std::iswspace(c) || c == kPara || c == kLineBreak || c == L'<' || c == L'>' || c == L'"'; };
    for (size_t i = 0; i < t.size(); ++i) {
        // An address may begin only at the start of the text, after a break character or after an
        // opening bracket, so a prefix in the middle of a word does not count.
        if (i > 0 && !isBreak(t[i - 1]) && t[i - 1] != L'(' && t[i - 1] != L'[') continue;
        bool hit = false;
        for (const wchar_t* p : prefixes) hit = hit || StartsWithNoCase(t, i, p);
        if (!hit) continue;
        size_t end = i;
        while (end < t.size() && !isBreak(t[end])) ++end;
        // Closing punctuation belongs to the sentence, not the link.
        while (end > i && std::wcschr(L".,;:!?)]'", t[end - 1])) --end;
        for (size_t k = i; k < end; ++k) s.autoLink[k] = true;
        // Scanning goes on behind the link, so a second prefix inside the same address does not
        // start another one.
        i = end;
    }
}

// A character is a link by its own format or by detection. An index outside the text gives false,
// so callers can probe beyond either end.
bool IsLinkAt(const RichState& s, int i) {
    if (i < 0 || i >= int(s.text.size())) return false;
    return s.formats[size_t(s.fmt[size_t(i)])].link || (size_t(i) < s.autoLink.size() && s.autoLink[size_t(i)]);
}

// ---- editing ----

int ParagraphOf(const RichState& s, int pos) {
    // Counts the marks before the position, from the start of the text each time. The mark itself
    // still belongs to the paragraph it ends: in "a", mark, "b", positions 0 and 1 are paragraph 0
    // and position 2 is paragraph 1.
    int p = 0;
    for (int i = 0; i < pos && i < int(s.text.size()); ++i) p += s.text[size_t(i)] == kPara;
    return p;
}

// Replaces [start, end) by the text, each character with its format; paragraph
// marks inserted take the given tab stops; the text limit cuts what does not fit.
void Replace(HWND hwnd, int start, int end, const std::wstring& text, const std::vector<int>& formats,
             const std::vector<std::vector<int>>* tabsPerMark = nullptr) {
    // The formats must be indexes into this control's table, with at least as many entries as
    // characters inserted. The caller updates the scroll bars afterwards and decides whether the
    // parent hears of the change.
    RichState& s = StateOf(hwnd);
    start = std::clamp(start, 0, int(s.text.size()));
    end = std::clamp(end, start, int(s.text.size()));
    // The characters being replaced make room again: with a limit of 100, a text of 90 and 5
    // replaced, 100 - 85 = 15 new ones fit.
    const int room = std::max(0, s.limit - (int(s.text.size()) - (end - start)));
    const size_t n = std::min(text.size(), size_t(room));
    // Paragraph records follow the marks removed and added.
    const int firstPara = ParagraphOf(s, start);
    int removedMarks = 0;
    for (int i = start; i < end; ++i) removedMarks += s.text[size_t(i)] == kPara;
    // The paragraph holding the start keeps its record, and each mark removed takes away the
    // record after it. With records A, B, C and the first mark deleted, A and C remain, which
    // matches the one mark left.
    s.paraTabs.erase(s.paraTabs.begin() + firstPara + 1, s.paraTabs.begin() + firstPara + 1 + removedMarks);
    int mark = 0;
    std::vector<std::vector<int>> added;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == kPara) {
            // Without tab stops of its own, an inserted paragraph copies those of the paragraph it
            // is inserted into.
            added.push_back(tabsPerMark && size_t(mark) < tabsPerMark->size() ? (*tabsPerMark)[size_t(mark)] : s.paraTabs[size_t(firstPara)]);
            ++mark;
        }
    s.paraTabs.insert(s.paraTabs.begin() + firstPara + 1, added.begin(), added.end());
    s.text.replace(size_t(start), size_t(end - start), text, 0, n);
    s.fmt.erase(s.fmt.begin() + start, s.fmt.begin() + end);
    s.fmt.insert(s.fmt.begin() + start, formats.begin(), formats.begin() + ptrdiff_t(n));
    // The caret ends up behind the inserted text with nothing selected. The old positions could
    // lie past the end of a shortened text.
    s.anchor = s.caret = start + int(n);
    s.dirty = true;
    DetectUrls(s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Inserts plain text over the selection, or at the caret when nothing is selected; an empty string
// deletes the selection. It does not look at the read-only style, so handlers for user input check
// that first.
void ReplaceSelectionPlain(HWND hwnd, const CString& in) {
    RichState& s = StateOf(hwnd);
    std::wstring text;
    for (int i = 0; i < in.GetLength(); ++i) {
        const wchar_t c = in[i];
        if (c == L'\n' && !text.empty() && text.back() == kPara) continue;  // CR LF is one mark
        text.push_back(c == L'\n' ? kPara : c);
    }
    const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
    // New text continues the format of the character before the selection, or takes the first
    // character's format at the start of the text, and format 0 in an empty control. A link's
    // format is not continued, so typing behind a link does not lengthen it.
    const int f = lo > 0 && lo <= int(s.fmt.size()) ? s.fmt[size_t(lo - 1)] : (s.fmt.empty() ? 0 : s.fmt[0]);
    std::vector<int> fmts(text.size(), s.formats[size_t(f)].link ? 0 : f);
    Replace(hwnd, lo, hi, text, fmts);
}

// Tells the parent with EN_CHANGE if the event mask asks for it. Typing, deleting, cutting,
// clearing and pasting call this; WM_SETTEXT, EM_REPLACESEL and EM_STREAMIN do not.
void NotifyChange(HWND hwnd) {
    const RichState* s = FindState(hwnd);
    if (s && (s->eventMask & ENM_CHANGE))
        if (const HWND parent = GetParent(hwnd))
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), EN_CHANGE), reinterpret_cast<LPARAM>(hwnd));
}

// ---- the RTF reader ----

struct ReadFormat {
    CharFormat chr;
    int fontNumber = 0;
    std::vector<int> tabs;
};

// Says where the bytes of a group go: into the control's text, nowhere, or into the font table,
// the colour table or a field's instruction. FieldResult is visible text like Text.
enum class Dest { Text, Skip, FontTable, ColourTable, FieldInst, FieldResult };

// What an opening brace saves and the closing one restores. A child group starts as a copy of its
// parent, so formats, the destination and the field index pass down, and changes inside the child
// end with it.
struct Group {
    ReadFormat f;
    Dest dest = Dest::Text;
    int uc = 1;
    int field = -1;  // index of the field this group belongs to
    bool link = false;
};

// Reads one RTF document in a single forward pass. Run splits the input into braces, control words
// and plain bytes; Byte collects text bytes, FlushBytes decodes them, and Emit appends characters
// with their format. The object keeps a reference to the data, which must outlive it, and is meant
// for one Run. Its format indexes refer to its own table, so the caller has to translate them.
class RtfReader {
public:
    RtfReader(const std::string& data, const CharFormat& base, const std::vector<int>& baseTabs, int room)
        : m_data(data), m_base(base), m_baseTabs(baseTabs), m_room(room) {}

    std::wstring text;
    std::vector<CharFormat> table;            // the formats met
    std::vector<int> formats;                 // per character, an index into the table
    std::vector<std::vector<int>> markTabs;   // per paragraph mark, the tabs of the paragraph it ends
    std::vector<int> lastTabs;                // the tabs of the last paragraph

    void Run() {
        Group g;
        g.f.chr = m_base;
        g.f.tabs = m_baseTabs;
        // This bottom entry is never popped, so Top is valid even when the document has more
        // closing braces than opening ones.
        m_stack.push_back(g);
        size_t& i = m_pos;
        while (i < m_data.size() && !Full()) {
            const char c = m_data[i];
            if (c == '{') {
                ++i;
                // The bottom entry counts too, so 64 nested groups are read and the next one
                // inside them is skipped.
                if (m_stack.size() > size_t(kMaxGroupDepth)) {
                    SkipGroupBody();
                    continue;
                }
                m_stack.push_back(m_stack.back());
                continue;
            }
            if (c == '}') {
                ++i;
                EndGroup();
                continue;
            }
            if (c == '\\') {
                ++i;
                ControlWord();
                continue;
            }
            ++i;
            // Raw line ends only lay out the RTF source; paragraphs come from control words.
            if (c == '\r' || c == '\n') continue;
            Byte(static_cast<unsigned char>(c));
        }
        FlushBytes();
        lastTabs = m_stack.empty() ? m_baseTabs : m_stack.back().f.tabs;
    }

private:
    bool Full() const { return int(text.size()) >= m_room; }
    Group& Top() { return m_stack.back(); }

    // A group past the depth limit: its bytes are passed over without nesting.
    void SkipGroupBody() {
        int depth = 1;
        while (m_pos < m_data.size() && depth > 0) {
            const char c = m_data[m_pos++];
            if (c == '\\') {
                // The character after a backslash is passed over, so an escaped brace does not
                // change the depth.
                if (m_pos < m_data.size()) ++m_pos;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                --depth;
            }
        }
    }

    void EndGroup() {
        // Waiting bytes must come out before the pop, or they would take the parent's format.
        FlushBytes();
        if (m_stack.size() <= 1) return;  // an unbalanced close is ignored
        const Group closing = m_stack.back();
        m_stack.pop_back();
        // Ends a font name that has no closing semicolon. If the semicolon was there, the name has
        // already been stored and is empty now, so nothing happens.
        if (closing.dest == Dest::FontTable) FinishFontName();
    }

    void FinishFontName() {
        if (!m_fontName.empty()) {
            std::string name = m_fontName;
            while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
            // Stores the name under the font number last met, replacing an earlier entry with that
            // number.
            m_fontNames[m_currentFont] = CString(PlatformMultiByteToWide(name, m_codePage == 65001 ? 65001 : CP_1252).c_str());
        }
        m_fontName.clear();
    }

    // The byte sequence of the text, decoded by the document's code page.
    void Byte(unsigned char b) {
        Group& g = Top();
        if (g.dest == Dest::Skip) return;
        if (g.dest == Dest::FontTable) {
            if (b == ';') {
                FinishFontName();
            } else {
                m_fontName.push_back(char(b));
            }
            return;
        }
        if (g.dest == Dest::ColourTable) {
            if (b == ';') {
                // A colour entry without components stands for the default colour. A table that
                // begins with a semicolon and then gives red 255 therefore holds the default at 0
                // and red at 1.
                m_colours.push_back(m_haveColour ? RGB(m_red, m_green, m_blue) : CLR_DEFAULT);
                m_red = m_green = m_blue = 0;
                m_haveColour = false;
            }
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (g.dest == Dest::FieldInst) {
            if (g.field >= 0) m_fields[size_t(g.field)].push_back(char(b));
            return;
        }
        // Bytes wait here instead of being turned into characters one by one, because a character
        // can take several bytes, even when each is written as a separate hex escape.
        m_bytes.push_back(char(b));
    }

    void FlushBytes() {
        // Decodes the waiting bytes together and emits them in the current group's format, so it
        // must run before a format, destination or code page changes. Under code page 65001 the
        // bytes E2 82 AC become the one character U+20AC.
        if (m_bytes.empty()) return;
        std::wstring w;
        if (m_codePage == 65001) w = Utf8ToWide(m_bytes);
        else w = PlatformMultiByteToWide(m_bytes, CP_1252);
        m_bytes.clear();
        for (wchar_t c : w) Emit(c);
    }

    void Emit(wchar_t c) {
        // The room is tested for each character, because one flush can bring more characters than
        // still fit.
        if (Full()) return;
        Group& g = Top();
        if (g.dest != Dest::Text && g.dest != Dest::FieldResult) return;
        CharFormat f = g.f.chr;
        f.link = g.link;
        // The last index is tried first, so a run in one format does not build a key for each
        // character.
        if (m_lastIndex < 0 || !(f == table[size_t(m_lastIndex)])) {
            const std::wstring key = FormatKey(f);
            auto it = m_tableIndex.find(key);
            if (it == m_tableIndex.end()) {
                table.push_back(f);
                it = m_tableIndex.emplace(key, int(table.size()) - 1).first;
            }
            m_lastIndex = it->second;
        }
        text.push_back(c);
        formats.push_back(m_lastIndex);
        // The tab stops in force when the mark arrives count for the paragraph it ends, so each
        // mark adds one entry here.
        if (c == kPara) markTabs.push_back(g.f.tabs);
    }

    void EmitNow(wchar_t c) {
        // Earlier bytes go first, otherwise the mark, break or tab would land in front of the text
        // it follows.
        FlushBytes();
        Emit(c);
    }

    void ControlWord() {
        if (m_pos >= m_data.size()) return;
        const char c = m_data[m_pos];
        // A backslash before anything but a letter is a control symbol of exactly one character,
        // with no number and no delimiting space.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            ControlSymbol(c);
            return;
        }
        std::string word;
        while (m_pos < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[m_pos])) && word.size() < 32) word.push_back(m_data[m_pos++]);
        bool hasParam = false, negative = false;
        long long param = 0;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_pos]))) {
            // Digits after the tenth are read but not added, so param cannot overflow. The call
            // below then limits it to 32 bits: 9999999999 becomes 2147483647.
            if (digits++ < 10) param = param * 10 + (m_data[m_pos] - '0');
            hasParam = true;
            ++m_pos;
        }
        if (negative) param = -param;
        // One space after a control word belongs to the word; a second one is text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ') ++m_pos;
        Word(word, hasParam, int(std::clamp<long long>(param, INT32_MIN, INT32_MAX)));
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\\': case '{': case '}': Byte(static_cast<unsigned char>(c)); return;
        case '~': case '_':
            // These symbols count as one fallback character, like a byte or a control word.
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            EmitUnicode(c == '~' ? 0x00A0 : 0x2011);
            return;
        case '-': return;
        case '*': Top().dest = Top().dest == Dest::Skip ? Dest::Skip : Top().dest; m_starPending = true; return;
        case '\r': case '\n': Word("par", false, 0); return;
        case '\'': {
            auto hex = [](char h) { return std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(static_cast<unsigned char>(h)) - 'a' + 10); };
            if (m_pos + 1 < m_data.size() && std::isxdigit(static_cast<unsigned char>(m_data[m_pos])) &&
                std::isxdigit(static_cast<unsigned char>(m_data[m_pos + 1]))) {
                const int v = hex(m_data[m_pos]) * 16 + hex(m_data[m_pos + 1]);
                m_pos += 2;
                // An escaped byte takes the same way as a plain one, so it also works in font
                // names and field instructions.
                Byte(static_cast<unsigned char>(v));
            } else {
                // Moving to the end stops the main loop; what was read so far is kept.
                m_pos = m_data.size();  // cut short inside the escape
            }
            return;
        }
        default: return;
        }
    }

    void EmitUnicode(uint32_t u) {
        Group& g = Top();
        // A field instruction is kept as bytes, so the character is added as UTF-8.
        if (g.dest == Dest::FieldInst) {
            if (g.field >= 0) m_fields[size_t(g.field)] += WideToUtf8(std::wstring(1, wchar_t(u)));
            return;
        }
        if (g.dest != Dest::Text && g.dest != Dest::FieldResult) return;
        // Flushing first keeps the order between bytes still waiting and this character.
        FlushBytes();
        Emit(wchar_t(u));
    }

    void Word(const std::string& w, bool hasParam, int p) {
        Group& g = Top();
        // The star applies to the next control word alone, so the flag is taken and cleared before
        // any early return.
        const bool star = m_starPending;
        m_starPending = false;
        if (g.dest == Dest::Skip) {
            // Binary data is skipped by its length, since its bytes may look like braces or
            // backslashes. The min keeps a length beyond the input from moving past its end.
            if (w == "bin" && hasParam && p > 0) m_pos = std::min(m_data.size(), m_pos + size_t(p));
            return;
        }
        if (g.dest == Dest::FontTable) {
            if (w == "f") {
                // The name collected so far belongs to the previous number and must be stored
                // before the number changes. This serves tables that list their fonts without a
                // group for each.
                FinishFontName();
                m_currentFont = p;
            } else if (w == "pict" || w == "object" || w == "bin" || star) {
                FlushBytes();
                // Skipping lasts until this group closes. Extra data inside a font entry is thus
                // left out of the name, and the parent goes on collecting.
                g.dest = Dest::Skip;
                if (w == "bin" && hasParam && p > 0) m_pos = std::min(m_data.size(), m_pos + size_t(p));
            }
            return;
        }
        if (g.dest == Dest::ColourTable) {
            if (w == "red") m_red = std::clamp(p, 0, 255), m_haveColour = true;
            else if (w == "green") m_green = std::clamp(p, 0, 255), m_haveColour = true;
            else if (w == "blue") m_blue = std::clamp(p, 0, 255), m_haveColour = true;
            return;
        }
        // Destinations.
        if (w == "fonttbl") { FlushBytes(); g.dest = Dest::FontTable; return; }
        if (w == "colortbl") { FlushBytes(); g.dest = Dest::ColourTable; m_colours.clear(); return; }
        if (w == "field") {
            FlushBytes();
            m_fields.emplace_back();
            // The groups inside the field copy this index, which is how the instruction and the
            // result, two sibling groups, find the same entry.
            g.field = int(m_fields.size()) - 1;
            return;
        }
        if (w == "fldinst") { FlushBytes(); g.dest = Dest::FieldInst; return; }
        if (w == "fldrslt") {
            FlushBytes();
            g.dest = Dest::FieldResult;
            // The instruction must have been read by now, since it decides whether the result is a
            // link. Nested groups in the result inherit the flag.
            g.link = g.field >= 0 && IsHyperlink(m_fields[size_t(g.field)]);
            return;
        }
        if (w == "bin") {
            // Binary data outside a skipped group is not text either.
            if (hasParam && p > 0) m_pos = std::min(m_data.size(), m_pos + size_t(p));
            return;
        }
        static const char* const skipped[] = {"pict", "object", "stylesheet", "info", "header", "headerl", "headerr", "headerf",
                                              "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "listtable",
                                              "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata",
                                              "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "filetbl",
                                              "pntext", "pntxta", "pntxtb", "nonshppict", "shp", "shppict", "objdata",
                                              "xe", "tc", "txe", "private"};
        for (const char* k : skipped)
            if (w == k) {
                FlushBytes();
                g.dest = Dest::Skip;
                return;
            }
        if (star && g.dest != Dest::FieldInst) {
            // An ignorable destination we do not know.
            FlushBytes();
            g.dest = Dest::Skip;
            return;
        }
        // The bytes so far are decoded under the old code page first. Every value other than 65001
        // is read as 1252.
        if (w == "ansicpg") { FlushBytes(); m_codePage = p == 65001 ? 65001 : 1252; return; }
        if (w == "uc") { g.uc = std::clamp(p, 0, 16); return; }
        if (w == "u") {
            // The parameter is a signed 16-bit number in the file, so larger codes come as
            // negatives: -3913 + 65536 = 61623, or F0B7 in hex.
            uint32_t u = uint32_t(p < 0 ? p + 65536 : p) & 0xFFFF;
            if (u >= 0xD800 && u < 0xDC00) {
                m_highSurrogate = u;
            } else if (u >= 0xDC00 && u < 0xE000 && m_highSurrogate) {
                // Joins the two halves into one code: D83D and DE00 give 10000 + F400 + 200 =
                // 1F600, all in hex.
                EmitUnicode(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (u - 0xDC00));
                m_highSurrogate = 0;
            } else {
                m_highSurrogate = 0;
                EmitUnicode(u);
            }
            FlushBytes();
            m_skip = g.uc;
            return;
        }
        if (m_skip > 0) {
            // A control word stands for one of the fallback characters of \u.
            --m_skip;
            return;
        }
        if (w == "par") { EmitNow(kPara); return; }
        if (w == "line") { EmitNow(kLineBreak); return; }
        if (w == "tab") { EmitNow(L'\t'); return; }
        if (w == "emdash") { EmitUnicode(0x2014); return; }
        if (w == "endash") { EmitUnicode(0x2013); return; }
        if (w == "bullet") { EmitUnicode(0x2022); return; }
        if (w == "lquote") { EmitUnicode(0x2018); return; }
        if (w == "rquote") { EmitUnicode(0x2019); return; }
        if (w == "ldblquote") { EmitUnicode(0x201C); return; }
        if (w == "rdblquote") { EmitUnicode(0x201D); return; }
        // The words below change the format, so the text before them has to be emitted in the old
        // one.
        FlushBytes();
        if (w == "pard") { g.f.tabs = m_baseTabs; m_pendingTabs = false; return; }
        if (w == "tx" && hasParam) {
            // The first tab stop after \pard replaces the stops in force, and further ones are
            // added behind it.
            if (!m_pendingTabs) {
                g.f.tabs.clear();
                m_pendingTabs = true;
            }
            if (g.f.tabs.size() < size_t(MAX_TAB_STOPS)) g.f.tabs.push_back(std::max(0, p));
            return;
        }
        if (w == "plain") {
            // Everything but the face and the size goes back to the base format. The face is the
            // document's default font and the size is 12 points.
            g.f.chr = m_base;
            g.f.chr.face = FontFace(m_defaultFont);
            g.f.chr.sizeTwips = 240;
            return;
        }
        if (w == "deff") { m_defaultFont = p; return; }
        if (w == "b") { g.f.chr.bold = !hasParam || p != 0; return; }
        if (w == "i") { g.f.chr.italic = !hasParam || p != 0; return; }
        if (w == "ul") { g.f.chr.underline = !hasParam || p != 0; return; }
        if (w == "ulnone") { g.f.chr.underline = false; return; }
        // The parameter counts half points, so 24 gives 240 twips, which is 12 points. The cap
        // keeps the size at 32760 twips or less.
        if (w == "fs") { if (hasParam && p > 0) g.f.chr.sizeTwips = std::min(p, 3276) * 10; return; }
        if (w == "f") { g.f.fontNumber = p; g.f.chr.face = FontFace(p); return; }
        if (w == "cf") {
            // Entry 0 and numbers outside the table give the default colour.
            g.f.chr.colour = p > 0 && size_t(p) < m_colours.size() ? m_colours[size_t(p)] : CLR_DEFAULT;
            return;
        }
    }

    CString FontFace(int number) const {
        // A number the font table did not name falls back to the base format's face.
        auto it = m_fontNames.find(number);
        return it == m_fontNames.end() ? m_base.face : it->second;
    }

    static bool IsHyperlink(const std::string& inst) {
        size_t i = 0;
        while (i < inst.size() && inst[i] == ' ') ++i;
        // The comparison is case-sensitive and skips leading blanks only.
        return inst.compare(i, 9, "HYPERLINK") == 0;
    }

    const std::string& m_data;
    CharFormat m_base;
    std::vector<int> m_baseTabs;
    int m_room;
    size_t m_pos = 0;
    std::vector<Group> m_stack;
    std::string m_bytes;
    int m_codePage = 1252;
    int m_skip = 0;
    uint32_t m_highSurrogate = 0;
    bool m_starPending = false;
    bool m_pendingTabs = false;
    std::map<int, CString> m_fontNames;
    int m_currentFont = 0;
    int m_defaultFont = 0;
    std::string m_fontName;
    std::vector<COLORREF> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_haveColour = false;
    std::vector<std::string> m_fields;
    std::map<std::wstring, int> m_tableIndex;
    int m_lastIndex = -1;
};

// Leading white space is allowed before the signature. Empty input gives false, and StreamIn then
// treats the data as plain text.
bool LooksLikeRtf(const std::string& data) {
    size_t i = 0;
    while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
    return data.compare(i, 5, "{\\rtf") == 0;
}

// Reads everything through the callback, turns it into text with formats, and replaces the whole
// content or, with SFF_SELECTION, the selection. It returns the number of characters prepared for
// insertion, with a paragraph mark counted as one.
LRESULT StreamIn(HWND hwnd, WPARAM format, EDITSTREAM* stream) {
    if (!stream || !stream->pfnCallback) return 0;
    std::string data;
    BYTE buffer[4096];
    stream->dwError = 0;
    while (data.size() < kMaxStreamBytes) {
        LONG done = 0;
        const DWORD error = stream->pfnCallback(stream->dwCookie, buffer, LONG(sizeof(buffer)), &done);
        if (error) {
            // The error is handed back in the stream structure, while the data received before it
            // is still inserted.
            stream->dwError = error;
            break;
        }
        if (done <= 0) break;
        data.append(reinterpret_cast<const char*>(buffer), size_t(std::min<LONG>(done, LONG(sizeof(buffer)))));
    }
    // Taken after the last callback, so the selection and the limit are those in force now, even
    // if the callback touched the control.
    RichState& s = StateOf(hwnd);
    const bool selection = (format & SFF_SELECTION) != 0;
    const int lo = selection ? std::min(s.anchor, s.caret) : 0;
    const int hi = selection ? std::max(s.anchor, s.caret) : int(s.text.size());
    const int room = std::max(0, s.limit - (int(s.text.size()) - (hi - lo)));
    const CharFormat base = s.formats[0];
    std::wstring text;
    std::vector<int> formats;  // indexes into table
    std::vector<CharFormat> table{base};
    std::vector<std::vector<int>> markTabs;
    if ((format & SF_RTF) && LooksLikeRtf(data)) {
        RtfReader reader(data, base, s.defaultTabs, room);
        reader.Run();
        text = std::move(reader.text);
        formats = std::move(reader.formats);
        table = std::move(reader.table);
        markTabs = std::move(reader.markTabs);
        if (!selection) {
            // The last paragraph takes the tabs it was read with.
            RichState& st = StateOf(hwnd);
            st.paraTabs.assign(1, reader.lastTabs);
        }
    } else {
        const std::wstring w = (format & SF_UNICODE) ? std::wstring() : PlatformMultiByteToWide(data, CP_1252);
        std::wstring in = w;
        // Unicode input is joined from byte pairs, low byte first: 41 00 gives the letter A. An
        // odd byte at the end is dropped.
        if (format & SF_UNICODE)
            for (size_t i = 0; i + 1 < data.size(); i += 2) in.push_back(wchar_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8)));
        for (wchar_t c : in) {
            if (c == L'\n' && !text.empty() && text.back() == kPara) continue;
            text.push_back(c == L'\n' ? kPara : c);
        }
        formats.assign(text.size(), 0);
    }
    if (int(text.size()) > room) {
        // Both are cut together, because each character needs its format entry.
        text.resize(size_t(room));
        formats.resize(size_t(room));
    }
    RichState& st = StateOf(hwnd);
    std::vector<int> remap(table.size());
    // Translates the reader's numbering into the control's. A format that is entry 1 in the
    // reader's table may be entry 4 here, and equal formats reuse an existing entry.
    for (size_t i = 0; i < table.size(); ++i) remap[i] = FormatIndex(st, table[i]);
    std::vector<int> idx(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) idx[i] = remap[size_t(formats[i])];
    if (!selection) {
        const std::vector<int> keepTabs = st.paraTabs.empty() ? std::vector<int>() : st.paraTabs.back();
        st.text.clear();
        st.fmt.clear();
        // With the text gone, one paragraph record must remain, and Replace takes the rest of the
        // count from the marks it inserts.
        st.paraTabs.assign(1, keepTabs);
        Replace(hwnd, 0, 0, text, idx, &markTabs);
        // The first paragraph's tabs: those of its own mark when it has one.
        RichState& again = StateOf(hwnd);
        if (!markTabs.empty()) {
            // Replace put each mark's tab stops on the paragraph after the mark, but they belong
            // to the one before it. With two marks the records go from keep, t0, t1 to t0, t1,
            // keep.
            for (size_t m = 0; m < markTabs.size() && m < again.paraTabs.size(); ++m) again.paraTabs[m] = markTabs[m];
            again.paraTabs.back() = keepTabs;
        }
        // After a full load the caret stands at the start, whereas a replaced selection leaves it
        // behind the new text.
        again.anchor = again.caret = 0;
    } else {
        Replace(hwnd, lo, hi, text, idx, &markTabs);
    }
    return LRESULT(text.size());
}

// ---- layout ----

HFONT FontOf(HWND hwnd, RichState& s, int index) {
    // The font stays the property of the state's cache, so callers select it but must not delete
    // it.
    auto it = s.fonts.find(index);
    if (it != s.fonts.end()) return it->second;
    const CharFormat& f = s.formats[size_t(index)];
    LOGFONT lf{};
    // 200 twips at 96 dpi give 200 * 96 / 1440, rounded to 13 pixels. The minus sign asks for
    // character height rather than cell height.
    lf.lfHeight = -std::max(1, MulDiv(f.sizeTwips, GetScreenDpi(), 1440));
    lf.lfWeight = f.bold ? 700 : 400;
    lf.lfItalic = f.italic ? 1 : 0;
    // Links from RTF get their underline from the font. For detected URLs Paint draws the line
    // itself, because detection does not change the format.
    lf.lfUnderline = (f.underline || f.link) ? 1 : 0;
    const int n = std::min(f.face.GetLength(), int(std::size(lf.lfFaceName)) - 1);
    std::copy(f.face.GetString(), f.face.GetString() + n, lf.lfFaceName);
    (void)hwnd;
    const HFONT font = CreateFontIndirect(&lf);
    s.fonts[index] = font;
    return font;
}

int EffectiveFormat(const RichState& s, int i) { return s.fmt[size_t(i)]; }

// The area that text is laid out and clipped in: the rectangle set by EM_SETRECT, or else the
// whole client area.
CRect FormatRect(HWND hwnd, const RichState& s) {
    if (s.rectSet) return s.rect;
    RECT r;
    GetClientRect(hwnd, &r);
    return CRect(r);
}

std::vector<int> TabsOfParagraph(const RichState& s, int para) {
    if (para >= 0 && size_t(para) < s.paraTabs.size()) return s.paraTabs[size_t(para)];
    return {};
}

int NextTab(const std::vector<int>& tabsTwips, int xFromLeft) {
    // Gives the first of the paragraph's stops beyond x, in the order they are stored. When none
    // is left, stops half an inch apart continue the line.
    const int dpi = GetScreenDpi();
    for (int t : tabsTwips) {
        const int px = MulDiv(t, dpi, 1440);
        if (px > xFromLeft) return px;
    }
    const int step = std::max(1, MulDiv(kDefaultTabTwips, dpi, 1440));
    // At 96 dpi the step is 48 pixels: from x = 50 the next stop is (50 / 48 + 1) * 48 = 96. A
    // position exactly on a stop moves on to the next, so a tab always has some width.
    return (xFromLeft / step + 1) * step;
}

void Layout(HWND hwnd) {
    // Rebuilds the lines if something marked them dirty, otherwise returns at once, so readers of
    // s.lines can call it each time. Each turn of the outer loop makes one line: it adds segments
    // until a mark, the end of the text or the right edge, then sets the height and finds where
    // the next line starts.
    RichState& s = StateOf(hwnd);
    if (!s.dirty) return;
    s.dirty = false;
    s.lines.clear();
    const CRect fr = FormatRect(hwnd, s);
    const int width = std::max(1, fr.Width());
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, FontOf(hwnd, s, 0));
    auto measure = [&](int start, int end, int format) {
        SelectObject(dc, FontOf(hwnd, s, format));
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s.text.c_str() + start, end - start, &size);
        return int(size.cx);
    };
    auto metrics = [&](int format, int& height, int& ascent) {
        SelectObject(dc, FontOf(hwnd, s, format));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        height = int(tm.tmHeight);
        ascent = int(tm.tmAscent);
    };
    const int n = int(s.text.size());
    int pos = 0, y = 0, para = 0;
    s.contentWidth = 0;
    while (true) {
        Line line{};
        line.start = pos;
        line.y = y;
        const std::vector<int> tabs = TabsOfParagraph(s, para);
        int x = 0;
        int i = pos;
        int lastBreak = -1;  // index after a space where the line may break
        int h = 0, a = 0;
        // An empty line has no segment to take a height from, so the line starts with the metrics
        // of the character at its start, or of the last character at the end of the text.
        metrics(pos < n ? EffectiveFormat(s, pos) : (n > 0 ? EffectiveFormat(s, n - 1) : 0), h, a);
        line.height = h;
        line.ascent = a;
        bool broke = false;
        while (i < n && s.text[size_t(i)] != kPara && s.text[size_t(i)] != kLineBreak) {
            const int f = EffectiveFormat(s, i);
            if (s.text[size_t(i)] == L'\t') {
                const int nx = NextTab(tabs, x);
                // A tab that would pass the right edge moves to the next line, unless it is the
                // first character here; then it stays, so the line is not left empty.
                if (s.wrap && nx > width && i > pos) { broke = true; break; }
                line.segments.push_back({i, i + 1, x, nx - x, f, true});
                x = nx;
                ++i;
                lastBreak = i;
                continue;
            }
            // A piece of one format up to the next space, tab or break.
            int j = i;
            // A piece ends behind its first space, so each piece is at most one word with that
            // space and the line can break after it.
            while (j < n && EffectiveFormat(s, j) == f && s.text[size_t(j)] != L'\t' && s.text[size_t(j)] != kPara &&
                   s.text[size_t(j)] != kLineBreak && (j == i || s.text[size_t(j - 1)] != L' '))
                ++j;
            int w = measure(i, j, f);
            if (s.wrap && x + w > width && i > pos) {
                // Trailing spaces of the piece may hang past the edge.
                int k = j;
                while (k > i && s.text[size_t(k - 1)] == L' ') --k;
                // The word fits and only its space sticks out, so it stays: with 60 of 100 pixels
                // used, a word of 38 fits although it is 45 wide with its space.
                if (k > i && x + measure(i, k, f) <= width) {
                    line.segments.push_back({i, j, x, w, f, false});
                    x += w;
                    i = j;
                    broke = true;
                    break;
                }
                // A word made of several formats is several segments. Those after the last break
                // are taken back, so the word moves to the next line as a whole. Without an
                // earlier break the line ends in front of the current piece.
                if (lastBreak > pos) {
                    while (!line.segments.empty() && line.segments.back().start >= lastBreak) line.segments.pop_back();
                    i = lastBreak;
                }
                broke = true;
                break;
            }
            if (s.wrap && w > width && i == pos) {
                // One word wider than the line: as many characters as fit.
                int k = i + 1;
                while (k < j && measure(i, k + 1, f) <= width) ++k;
                j = k;
                w = measure(i, j, f);
                line.segments.push_back({i, j, x, w, f, false});
                x += w;
                i = j;
                broke = true;
                break;
            }
            line.segments.push_back({i, j, x, w, f, false});
            x += w;
            i = j;
            if (s.text[size_t(j - 1)] == L' ') lastBreak = j;
        }
        for (const Segment& seg : line.segments) {
            int hh = 0, aa = 0;
            metrics(seg.format, hh, aa);
            // The segments share a baseline. A line that starts with height 12 and ascent 9 and
            // meets a segment of height 20 and ascent 16 gets ascent 16 and height 4 + 16 = 20.
            line.ascent = std::max(line.ascent, aa);
            line.height = std::max(line.height, hh - aa + line.ascent);
        }
        line.end = i;
        x = 0;
        for (const Segment& seg : line.segments) x = seg.x + seg.width;
        line.width = x;
        s.contentWidth = std::max(s.contentWidth, x);
        const bool atMark = !broke && i < n;
        // A line break starts a new line but not a new paragraph, so the tab stops stay the same
        // after it.
        if (atMark && s.text[size_t(i)] == kPara) ++para;
        // A broken line moves on by at least one character, which guarantees that the outer loop
        // ends.
        line.next = atMark ? i + 1 : std::max(i, broke ? pos + 1 : i);
        y += line.height;
        s.lines.push_back(line);
        // The text ends here, unless a last mark opens one more (empty) line.
        if (!broke && !atMark) break;
        pos = line.next;
    }
    s.contentHeight = y;
    SelectObject(dc, oldFont);
    DeleteDC(dc);
}

void UpdateScrollBars(HWND hwnd) {
    // Brings the layout up to date and derives both scroll ranges from it, leaving the positions
    // out of the update. It belongs after each change to text, fonts, wrapping or size.
    RichState& s = StateOf(hwnd);
    Layout(hwnd);
    const CRect fr = FormatRect(hwnd, s);
    {
        // The range is in pixels and includes its upper end. A content height of 500 in a view of
        // 200 gives 0 to 499 with a page of 200, so the last position is 499 - 200 + 1 = 300.
        SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, std::max(0, s.contentHeight - 1), UINT(std::max(1, fr.Height())), 0, 0};
        if (s.contentHeight <= fr.Height()) v.nMax = 0, v.nPage = 0;
        SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, s.wrap ? 0 : std::max(0, s.contentWidth - 1), UINT(std::max(1, fr.Width())), 0, 0};
        // Wrapped text has no horizontal scrolling, even when a single character is wider than the
        // view.
        if (s.wrap || s.contentWidth <= fr.Width()) h.nMax = 0, h.nPage = 0;
        SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
        if (IsWindow(hwnd)) SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
    }
}

// The character nearest the point (client coordinates).
int CharFromPoint(HWND hwnd, CPoint p) {
    RichState& s = StateOf(hwnd);
    Layout(hwnd);
    if (s.lines.empty()) return 0;
    const CRect fr = FormatRect(hwnd, s);
    const int y = p.y - fr.top + GetScrollPos(hwnd, SB_VERT);
    const int x = p.x - fr.left + GetScrollPos(hwnd, SB_HORZ);
    // The last line is the default for points below the text. Points above it match the first
    // line, since only lower edges are compared.
    const Line* line = &s.lines.back();
    for (const Line& l : s.lines)
        if (y < l.y + l.height) {
            line = &l;
            break;
        }
    if (x <= 0 || line->segments.empty()) return line->start;
    const HDC dc = CreateCompatibleDC(nullptr);
    // Stands when the point is to the right of every segment, and is the position before the mark
    // or break.
    int result = line->end;
    for (const Segment& seg : line->segments) {
        if (x >= seg.x + seg.width) continue;
        if (seg.tab) {
            result = x < seg.x + seg.width / 2 ? seg.start : seg.end;
            break;
        }
        const HGDIOBJ old = SelectObject(dc, FontOf(hwnd, s, seg.format));
        result = seg.end;
        for (int k = seg.start; k < seg.end; ++k) {
            SIZE before{0, 0}, after{0, 0};
            GetTextExtentPoint32(dc, s.text.c_str() + seg.start, k - seg.start, &before);
            GetTextExtentPoint32(dc, s.text.c_str() + seg.start, k + 1 - seg.start, &after);
            // The nearer side of a character wins: one that spans 10 to 18 has its middle at 14,
            // so x = 13 gives the position before it and x = 15 the one after. Widths are measured
            // from the segment's start, as in the layout.
            if (x < seg.x + (before.cx + after.cx) / 2) {
                result = k;
                break;
            }
        }
        SelectObject(dc, old);
        break;
    }
    DeleteDC(dc);
    return result;
}

// The character under the point, or -1 when the point is past the text of its line.
int CharUnderPoint(HWND hwnd, CPoint p) {
    RichState& s = StateOf(hwnd);
    Layout(hwnd);
    const CRect fr = FormatRect(hwnd, s);
    const int y = p.y - fr.top + GetScrollPos(hwnd, SB_VERT);
    const int x = p.x - fr.left + GetScrollPos(hwnd, SB_HORZ);
    for (const Line& l : s.lines) {
        if (y < l.y || y >= l.y + l.height) continue;
        // Unlike CharFromPoint, this does not settle for the nearest character, so the empty area
        // beside a line never counts as a link.
        if (x < 0 || x >= l.width) return -1;
        const HDC dc = CreateCompatibleDC(nullptr);
        int result = -1;
        for (const Segment& seg : l.segments) {
            if (x < seg.x || x >= seg.x + seg.width) continue;
            if (seg.tab) {
                result = seg.start;
                break;
            }
            const HGDIOBJ old = SelectObject(dc, FontOf(hwnd, s, seg.format));
            for (int k = seg.start; k < seg.end && result < 0; ++k) {
                SIZE after{0, 0};
                GetTextExtentPoint32(dc, s.text.c_str() + seg.start, k + 1 - seg.start, &after);
                if (x < seg.x + after.cx) result = k;
            }
            SelectObject(dc, old);
            break;
        }
        DeleteDC(dc);
        return result;
    }
    return -1;
}

CPoint PosOfChar(HWND hwnd, int index) {
    RichState& s = StateOf(hwnd);
    Layout(hwnd);
    const CRect fr = FormatRect(hwnd, s);
    // The layout knows nothing of scrolling, so the scroll positions are taken off here to get
    // client coordinates.
    const CPoint origin(fr.left - GetScrollPos(hwnd, SB_HORZ), fr.top - GetScrollPos(hwnd, SB_VERT));
    for (const Line& l : s.lines) {
        if (index < l.start || index > l.end) continue;
        for (const Segment& seg : l.segments) {
            if (index < seg.start || index >= seg.end) continue;
            if (seg.tab) return origin + CPoint(seg.x, l.y);
            const HDC dc = CreateCompatibleDC(nullptr);
            const HGDIOBJ old = SelectObject(dc, FontOf(hwnd, s, seg.format));
            SIZE before{0, 0};
            GetTextExtentPoint32(dc, s.text.c_str() + seg.start, index - seg.start, &before);
            SelectObject(dc, old);
            DeleteDC(dc);
            return origin + CPoint(seg.x + int(before.cx), l.y);
        }
        // No segment holds the index, as with a paragraph mark or the end of the text, so the
        // right end of the line's text is given.
        return origin + CPoint(l.width, l.y);
    }
    return origin;
}

// ---- painting ----

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) {
        // EndPaint is still called without a device context, to match BeginPaint.
        EndPaint(hwnd, &ps);
        return;
    }
    RichState& s = StateOf(hwnd);
    Layout(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const COLORREF bk = s.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.bk;
    const HBRUSH brush = CreateSolidBrush(bk);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    const CRect fr = FormatRect(hwnd, s);
    const int sx = GetScrollPos(hwnd, SB_HORZ), sy = GetScrollPos(hwnd, SB_VERT);
    // The matching RestoreDC also puts back the font, so no cached font stays selected when the
    // painting ends.
    SaveDC(dc);
    IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
    SetBkMode(dc, TRANSPARENT);
    const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
    for (const Line& l : s.lines) {
        const int top = fr.top + l.y - sy;
        // Lines are stored from top to bottom, so the first one below the view ends the loop,
        // while lines above it are merely passed over.
        if (top >= fr.bottom) break;
        if (top + l.height <= fr.top) continue;
        for (const Segment& seg : l.segments) {
            if (seg.tab) continue;
            const CharFormat& f = s.formats[size_t(seg.format)];
            SelectObject(dc, FontOf(hwnd, s, seg.format));
            TEXTMETRIC tm{};
            GetTextMetrics(dc, &tm);
            // This is the top of the font's cell, chosen so that all baselines in the line meet: a
            // line ascent of 16 and a font ascent of 9 put the smaller text 7 pixels lower.
            const int baseline = top + l.ascent - int(tm.tmAscent);
            // Runs split where links and the selection begin and end.
            int k = seg.start;
            while (k < seg.end) {
                const bool link = IsLinkAt(s, k);
                const bool sel = k >= lo && k < hi;
                int e = k + 1;
                while (e < seg.end && IsLinkAt(s, e) == link && (e >= lo && e < hi) == sel) ++e;
                SIZE before{0, 0}, upto{0, 0};
                // Both edges are measured from the segment's start, so a character keeps its place
                // when the selection splits the run differently.
                GetTextExtentPoint32(dc, s.text.c_str() + seg.start, k - seg.start, &before);
                GetTextExtentPoint32(dc, s.text.c_str() + seg.start, e - seg.start, &upto);
                const int x0 = fr.left + seg.x - sx + int(before.cx), x1 = fr.left + seg.x - sx + int(upto.cx);
                COLORREF colour = f.colour == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : f.colour;
                // The order decides the colour: a link overrides the format's own colour, and the
                // selection below overrides both.
                if (link) colour = GetSysColor(COLOR_HOTLIGHT);
                if (sel) {
                    RECT band{x0, top, x1, top + l.height};
                    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                    colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
                }
                SetTextColor(dc, colour);
                TextOut(dc, x0, baseline, s.text.c_str() + k, e - k);
                if (link && !f.underline && !f.link) {  // a detected URL: its font has no underline
                    RECT under{x0, baseline + int(tm.tmAscent) + 1, x1, baseline + int(tm.tmAscent) + 2};
                    const HBRUSH ub = CreateSolidBrush(colour);
                    FillRect(dc, &under, ub);
                    DeleteObject(ub);
                }
                k = e;
            }
        }
    }
    RestoreDC(dc, -1);
    EndPaint(hwnd, &ps);
}

// ---- input ----

void ScrollTo(HWND hwnd, int bar, int pos) {
    // The range is left to SetScrollPos. Painting reads the position back from the scroll bar, so
    // no copy of it is kept in the state.
    SetScrollPos(hwnd, bar, pos, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void OnScroll(HWND hwnd, int bar, UINT code) {
    RichState& s = StateOf(hwnd);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    // One line step is the height of the first line, or 16 pixels before there is a layout.
    const int line = s.lines.empty() ? 16 : std::max(1, s.lines.front().height);
    const int page = std::max(1, int(si.nPage));
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    // The position comes from the scroll information because the message itself has only 16 bits
    // for it.
    case SB_THUMBTRACK: case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
    }
    ScrollTo(hwnd, bar, pos);
}

// EN_LINK for a mouse message over a link; true when the parent took it (non-zero answer).
bool LinkNotify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    RichState* s = FindState(hwnd);
    // Without ENM_LINK the parent is not asked, and links behave like ordinary text under the
    // mouse.
    if (!s || !(s->eventMask & ENM_LINK)) return false;
    const int i = CharUnderPoint(hwnd, LParamToPoint(lParam));
    if (i < 0 || !IsLinkAt(*s, i)) return false;
    // The character hit is widened to the whole run of link characters. Two links with nothing
    // between them are therefore reported as one.
    int lo = i, hi = i + 1;
    while (lo > 0 && IsLinkAt(*s, lo - 1)) --lo;
    while (hi < int(s->text.size()) && IsLinkAt(*s, hi)) ++hi;
    ENLINK link{};
    link.nmhdr = NMHDR{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), EN_LINK};
    link.msg = message;
    link.wParam = wParam;
    link.lParam = lParam;
    link.chrg = CHARRANGE{lo, hi};
    const HWND parent = GetParent(hwnd);
    // The notification uses only local data, and the state is not touched after the call, since
    // the parent may do anything in its handler, even destroy the control.
    return parent && SendMessage(parent, WM_NOTIFY, WPARAM(link.nmhdr.idFrom), reinterpret_cast<LPARAM>(&link)) != 0;
}

// Each paragraph mark and line break becomes CR LF, so the result is longer than the selection by
// one character for each of them.
CString SelectedText(const RichState& s) {
    const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
    CString out;
    for (int i = lo; i < hi; ++i) {
        const wchar_t c = s.text[size_t(i)];
        if (c == kPara) out += L"\r\n";
        else if (c == kLineBreak) out += L"\r\n";
        else out += c;
    }
    return out;
}

void CopySelection(HWND hwnd) {
    const RichState& s = StateOf(hwnd);
    // With nothing selected the clipboard keeps its content.
    if (s.anchor == s.caret) return;
    PutClipboardText(hwnd, SelectedText(s));
}

bool PasteText(HWND hwnd) {
    // Only text is pasted. Nothing is changed or reported when the control is read-only or the
    // clipboard has no text.
    if (ReadOnly(hwnd)) return false;
    const CString text = GetClipboardText(hwnd);
    if (text.IsEmpty()) return false;
    ReplaceSelectionPlain(hwnd, text);
    // The scroll bars come first, so the parent finds the new layout when the notification
    // arrives.
    UpdateScrollBars(hwnd);
    NotifyChange(hwnd);
    return true;
}

// The read-only style holds back typing, deleting, cutting, clearing and pasting. The program's
// own messages, WM_SETTEXT, EM_REPLACESEL and EM_STREAMIN, still change the text.
LRESULT RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: StateOf(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETTEXT: {
        RichState& s = StateOf(hwnd);
        const CString text(reinterpret_cast<LPCTSTR>(lParam));
        // Selecting everything turns the call below into a full replacement. The first paragraph's
        // record survives it, so its tab stops are passed on to the new paragraphs.
        s.anchor = 0;
        s.caret = int(s.text.size());
        ReplaceSelectionPlain(hwnd, text);
        // Plain text takes the default format throughout.
        RichState& st = StateOf(hwnd);
        std::fill(st.fmt.begin(), st.fmt.end(), 0);
        st.anchor = st.caret = 0;
        st.dirty = true;
        UpdateScrollBars(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (!buffer || wParam == 0) return 0;
        RichState& s = StateOf(hwnd);
        // The selection is widened for a moment so that SelectedText can convert the whole text,
        // then put back.
        const int saveA = s.anchor, saveC = s.caret;
        s.anchor = 0;
        s.caret = int(s.text.size());
        const CString all = SelectedText(s);
        s.anchor = saveA;
        s.caret = saveC;
        // The count in wParam includes the closing zero, so at most wParam - 1 characters are
        // copied.
        const int n = std::min(all.GetLength(), int(wParam) - 1);
        std::copy(all.GetString(), all.GetString() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: {
        const RichState& s = StateOf(hwnd);
        int n = int(s.text.size());
        // Each mark and break counts twice, to agree with the CR LF that WM_GETTEXT writes.
        for (wchar_t c : s.text) n += (c == kPara || c == kLineBreak);
        return n;
    }
    case EM_STREAMIN: {
        const LRESULT r = StreamIn(hwnd, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
        UpdateScrollBars(hwnd);
        return r;
    }
    case EM_EXLIMITTEXT: case EM_LIMITTEXT: {
        const LPARAM v = message == EM_EXLIMITTEXT ? lParam : LPARAM(wParam);
        // Zero or less selects 65536. A text already longer is not cut; it merely leaves no room
        // for more.
        StateOf(hwnd).limit = v <= 0 ? 65536 : int(std::min<LPARAM>(v, INT32_MAX));
        return 0;
    }
    case EM_GETLIMITTEXT: return StateOf(hwnd).limit;
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(hwnd);
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        return TRUE;
    }
    case EM_GETRECT: {
        if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = FormatRect(hwnd, StateOf(hwnd));
        return 0;
    }
    case EM_SETRECT: case EM_SETRECTNP: {
        RichState& s = StateOf(hwnd);
        if (const auto* r = reinterpret_cast<const RECT*>(lParam)) {
            CRect nr(*r);
            // With wParam 1 the rectangle is relative to the current one: left 5 on a current left
            // of 10 gives 15.
            if (wParam == 1) {
                const CRect cur = FormatRect(hwnd, s);
                nr.OffsetRect(cur.left, cur.top);
            }
            s.rect = nr;
            s.rectSet = true;
        } else {
            s.rectSet = false;
        }
        s.dirty = true;
        UpdateScrollBars(hwnd);
        if (message == EM_SETRECT) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_SETPARAFORMAT: {
        const auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
        if (!pf) return FALSE;
        if (pf->dwMask & PFM_TABSTOPS) {
            RichState& s = StateOf(hwnd);
            std::vector<int> tabs;
            // The low 24 bits of an entry hold the position in twips; the bits above them carry
            // other settings and are masked off.
            for (int i = 0; i < std::clamp(int(pf->cTabCount), 0, MAX_TAB_STOPS); ++i) tabs.push_back(int(pf->rgxTabs[i] & 0xFFFFFF));
            // The stops apply to every paragraph the selection touches, even in part, or to the
            // caret's paragraph when nothing is selected.
            const int lo = ParagraphOf(s, std::min(s.anchor, s.caret)), hi = ParagraphOf(s, std::max(s.anchor, s.caret));
            for (int p = lo; p <= hi && size_t(p) < s.paraTabs.size(); ++p) s.paraTabs[size_t(p)] = tabs;
            // Stops set on an empty control also become the starting stops for RTF streamed in
            // later, and those that \pard goes back to.
            if (s.text.empty()) s.defaultTabs = tabs;
            s.dirty = true;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
    }
    case EM_SETTARGETDEVICE: {
        RichState& s = StateOf(hwnd);
        // No device and width 0: wrap at the window; width 1: no wrapping.
        s.wrap = lParam != 1;
        s.dirty = true;
        UpdateScrollBars(hwnd);
        return TRUE;
    }
    case EM_AUTOURLDETECT: {
        RichState& s = StateOf(hwnd);
        s.autoUrl = wParam != 0;
        DetectUrls(s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_SETEVENTMASK: {
        const DWORD old = StateOf(hwnd).eventMask;
        StateOf(hwnd).eventMask = DWORD(lParam);
        return LRESULT(old);
    }
    case EM_GETEVENTMASK: return LRESULT(StateOf(hwnd).eventMask);
    case EM_REQUESTRESIZE: {
        RichState& s = StateOf(hwnd);
        if (!(s.eventMask & ENM_REQUESTRESIZE)) return 0;
        Layout(hwnd);
        const CRect fr = FormatRect(hwnd, s);
        REQRESIZE rr{};
        rr.nmhdr = NMHDR{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), EN_REQUESTRESIZE};
        // Reports the size the text needs. The height is that of the content; the width stays the
        // rectangle's while wrapping and is the widest line's otherwise.
        rr.rc = RECT{fr.left, fr.top, s.wrap ? fr.right : fr.left + s.contentWidth, fr.top + s.contentHeight};
        if (const HWND parent = GetParent(hwnd)) SendMessage(parent, WM_NOTIFY, WPARAM(rr.nmhdr.idFrom), reinterpret_cast<LPARAM>(&rr));
        return 0;
    }
    case EM_GETTEXTRANGE: {
        auto* tr = reinterpret_cast<TEXTRANGE*>(lParam);
        if (!tr || !tr->lpstrText) return 0;
        const RichState& s = StateOf(hwnd);
        const int n = int(s.text.size());
        const int lo = std::clamp(int(tr->chrg.cpMin), 0, n);
        // A negative end means the end of the text. The text is copied as stored, with one CR per
        // paragraph, and the caller's buffer must also hold the closing zero.
        const int hi = tr->chrg.cpMax < 0 ? n : std::clamp(int(tr->chrg.cpMax), lo, n);
        std::copy(s.text.begin() + lo, s.text.begin() + hi, tr->lpstrText);
        tr->lpstrText[hi - lo] = 0;
        return hi - lo;
    }
    case EM_EXGETSEL: {
        const RichState& s = StateOf(hwnd);
        if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = CHARRANGE{std::min(s.anchor, s.caret), std::max(s.anchor, s.caret)};
        return 0;
    }
    case EM_GETSEL: {
        const RichState& s = StateOf(hwnd);
        const int lo = std::min(s.anchor, s.caret), hi = std::max(s.anchor, s.caret);
        if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = DWORD(lo);
        if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = DWORD(hi);
        // The returned halves have 16 bits each and stop at 65535; the pointers above receive the
        // full values.
        return MAKELRESULT(UINT(std::min(lo, 0xFFFF)), UINT(std::min(hi, 0xFFFF)));
    }
    case EM_EXSETSEL: case EM_SETSEL: {
        RichState& s = StateOf(hwnd);
        const int n = int(s.text.size());
        int a = 0, c = 0;
        if (message == EM_EXSETSEL) {
            const auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
            if (!r) return 0;
            a = int(r->cpMin);
            c = int(r->cpMax);
        } else {
            a = int(INT_PTR(wParam));
            c = int(lParam);
        }
        // (0, -1) selects everything; a negative start takes away the selection.
        if (a == 0 && c == -1) c = n;
        if (a < 0) a = c = n;
        s.anchor = std::clamp(a, 0, n);
        // The clamps keep both ends inside the text, which the code that indexes by them relies
        // on. The start may lie behind the end, and the caret then stands at the front.
        s.caret = c < 0 ? n : std::clamp(c, 0, n);
        InvalidateRect(hwnd, nullptr, TRUE);
        return s.caret;
    }
    case EM_REPLACESEL: {
        ReplaceSelectionPlain(hwnd, CString(reinterpret_cast<LPCTSTR>(lParam)));
        UpdateScrollBars(hwnd);
        return 0;
    }
    case EM_SETBKGNDCOLOR: {
        RichState& s = StateOf(hwnd);
        const COLORREF old = s.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.bk;
        s.bk = wParam ? CLR_NONE : COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case EM_SETOLECALLBACK: return TRUE;  // objects are never made, so the callback is never asked
    case EM_GETOLEINTERFACE: if (lParam) *reinterpret_cast<void**>(lParam) = nullptr; return 0;
    case EM_CANPASTE: return !ReadOnly(hwnd) && (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT));
    case EM_PASTESPECIAL: case WM_PASTE: PasteText(hwnd); return 0;
    case WM_COPY: CopySelection(hwnd); return 0;
    case WM_CUT: case WM_CLEAR: {
        RichState& s = StateOf(hwnd);
        if (ReadOnly(hwnd) || s.anchor == s.caret) return 0;
        // The copy has to come before the deletion, which empties the selection.
        if (message == WM_CUT) CopySelection(hwnd);
        ReplaceSelectionPlain(hwnd, CString());
        UpdateScrollBars(hwnd);
        NotifyChange(hwnd);
        return 0;
    }
    case EM_GETLINECOUNT: Layout(hwnd); return LRESULT(std::max<size_t>(1, StateOf(hwnd).lines.size()));
    case EM_POSFROMCHAR: {
        auto* p = reinterpret_cast<POINT*>(wParam);
        if (!p) return 0;
        *p = PosOfChar(hwnd, int(lParam));
        return 0;
    }
    case EM_CHARFROMPOS: {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        return p ? CharFromPoint(hwnd, CPoint(*p)) : 0;
    }
    case EM_SCROLLCARET: return 0;
    case WM_SETFONT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        RichState& s = StateOf(hwnd);
        LOGFONT lf{};
        GetObject(ControlFont(hwnd), sizeof(lf), &lf);
        s.formats[0].face = CString(lf.lfFaceName);
        s.formats[0].sizeTwips = std::max(20, MulDiv(std::abs(int(lf.lfHeight)), 1440, GetScreenDpi()));
        // Format 0 has changed, so its old key no longer fits and the index is built anew.
        s.formatIndex.clear();
        // Going from the last to the first lets the lower index win when two formats now have the
        // same key, so the default format is still found as 0.
        for (size_t i = s.formats.size(); i-- > 0;) s.formatIndex[FormatKey(s.formats[i])] = int(i);
        // The cached fonts were made from the old formats and are looked up by index alone, so
        // they would otherwise stay in use.
        for (auto& [k, f] : s.fonts) DeleteObject(f);
        s.fonts.clear();
        s.dirty = true;
        UpdateScrollBars(hwnd);
        return r;
    }
    // Wrapping depends on the width, so the lines have to be made again before the scroll ranges
    // are set.
    case WM_SIZE: StateOf(hwnd).dirty = true; UpdateScrollBars(hwnd); return 0;
    case WM_GETDLGCODE: {
        const DWORD style = StyleOf(hwnd);
        // The control claims every key only if it is multiline and wants Return; otherwise the
        // dialog keeps Enter for its default button.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL |
               (((style & ES_MULTILINE) && (style & ES_WANTRETURN)) ? DLGC_WANTALLKEYS : 0);
    }
    case WM_SETFOCUS: case WM_KILLFOCUS:
        StateOf(hwnd).focus = message == WM_SETFOCUS;
        if (const HWND parent = GetParent(hwnd))
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_SETCURSOR: {
        CPoint p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        if (LOWORD(lParam) == HTCLIENT) {
            // The message's own lParam holds a hit-test code, so the cursor's client position is
            // passed in its place. A non-zero answer means that the parent has set the cursor.
            if (LinkNotify(hwnd, WM_SETCURSOR, wParam, PointToLParam(p))) return TRUE;
            // Looked up again after the parent's handler has run, without creating a state if it
            // is gone.
            RichState* s = FindState(hwnd);
            const int i = s ? CharUnderPoint(hwnd, p) : -1;
            SetCursor(LoadCursor(nullptr, s && i >= 0 && IsLinkAt(*s, i) ? IDC_HAND : IDC_IBEAM));
            return TRUE;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
        if (LinkNotify(hwnd, message, wParam, lParam)) return 0;
        SetFocus(hwnd);
        RichState& s = StateOf(hwnd);
        const int i = CharFromPoint(hwnd, LParamToPoint(lParam));
        s.caret = i;
        // With Shift held the anchor stays, so the click extends the selection.
        if (!(wParam & MK_SHIFT)) s.anchor = i;
        s.selecting = true;
        // The capture keeps the mouse messages coming while the drag is outside the window;
        // WM_LBUTTONUP gives it back.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (LinkNotify(hwnd, message, wParam, lParam)) return 0;
        RichState& s = StateOf(hwnd);
        if (s.selecting && (wParam & MK_LBUTTON)) {
            s.caret = CharFromPoint(hwnd, LParamToPoint(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        RichState* s = FindState(hwnd);
        // The drag is ended before the parent hears of the click, so its handler finds no
        // selection still under way.
        if (s) s->selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        LinkNotify(hwnd, message, wParam, lParam);
        return 0;
    }
    case WM_RBUTTONDOWN: case WM_RBUTTONUP:
        if (LinkNotify(hwnd, message, wParam, lParam)) return 0;
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // Another window may take the capture before the button comes up, and the drag must end
        // then too.
        if (RichState* s = FindState(hwnd)) s->selecting = false;
        return 0;
    case WM_KEYDOWN: {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
        RichState& s = StateOf(hwnd);
        const int n = int(s.text.size());
        if (ctrl && wParam == 'A') { s.anchor = 0; s.caret = n; InvalidateRect(hwnd, nullptr, TRUE); return 0; }
        if ((ctrl && wParam == 'C') || (ctrl && wParam == VK_INSERT)) { CopySelection(hwnd); return 0; }
        if ((ctrl && wParam == 'V') || (shift && wParam == VK_INSERT)) { PasteText(hwnd); return 0; }
        if (ctrl && wParam == 'X') { SendMessage(hwnd, WM_CUT, 0, 0); return 0; }
        int c = s.caret;
        switch (wParam) {
        case VK_LEFT: c = std::max(0, c - 1); break;
        case VK_RIGHT: c = std::min(n, c + 1); break;
        // Home and End move only with Ctrl. Without it the caret stays, though a selection is
        // dropped unless Shift is held.
        case VK_HOME: c = ctrl ? 0 : c; break;
        case VK_END: c = ctrl ? n : c; break;
        case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
            // These keys scroll the view and leave the caret and the selection alone.
            OnScroll(hwnd, SB_VERT, wParam == VK_UP ? SB_LINEUP : wParam == VK_DOWN ? SB_LINEDOWN : wParam == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
            return 0;
        case VK_DELETE:
            if (!ReadOnly(hwnd)) {
                // With nothing selected, the character after the caret is selected first, so one
                // deletion path serves both cases.
                if (s.anchor == s.caret && s.caret < n) s.caret++;
                ReplaceSelectionPlain(hwnd, CString());
                UpdateScrollBars(hwnd);
                NotifyChange(hwnd);
            }
            return 0;
        default: return 0;
        }
        s.caret = c;
        if (!shift) s.anchor = c;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_CHAR: {
        // Key combinations with Ctrl are handled in WM_KEYDOWN, and their control characters must
        // not be typed as well.
        if (ReadOnly(hwnd) || GetKeyState(VK_CONTROL) < 0) return 0;
        RichState& s = StateOf(hwnd);
        const wchar_t ch = wchar_t(wParam);
        if (ch == L'\b') {
            // Backspace selects the character before the caret, or uses the selection there is.
            if (s.anchor == s.caret && s.caret > 0) s.anchor--;
            ReplaceSelectionPlain(hwnd, CString());
        } else if (ch == L'\r' || ch == L'\t' || ch >= 0x20) {
            if (ch == L'\r' && !(StyleOf(hwnd) & ES_MULTILINE)) return 0;
            // A full control still accepts a character that replaces a selection, since that makes
            // room.
            if (int(s.text.size()) >= s.limit && s.anchor == s.caret) {
                MessageBeep(0);
                return 0;
            }
            ReplaceSelectionPlain(hwnd, CString(ch));
        } else {
            return 0;
        }
        UpdateScrollBars(hwnd);
        NotifyChange(hwnd);
        return 0;
    }
    case WM_VSCROLL: OnScroll(hwnd, SB_VERT, LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnScroll(hwnd, SB_HORZ, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: {
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        RichState& s = StateOf(hwnd);
        const int line = s.lines.empty() ? 16 : std::max(1, s.lines.front().height);
        ScrollTo(hwnd, SB_VERT, GetScrollPos(hwnd, SB_VERT) - 3 * line * notches);
        return 0;
    }
    // Paint fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    // Erasing the entry runs the state's destructor, which deletes the cached fonts.
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// A mere token that LoadLibrary hands out and FreeLibrary compares; no module stands behind it.
const HMODULE kRichEditModule = reinterpret_cast<HMODULE>(uintptr_t(0x52450000));

}  // namespace

void RegisterRichEditClasses() {
    // Both class names share one procedure and behave alike. Without CS_DBLCLKS the windows would
    // get no WM_LBUTTONDBLCLK.
    for (const wchar_t* name : {L"RichEdit50W", L"RichEdit20W"}) {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        wc.lpfnWndProc = RichEditProc;
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }
}

std::vector<RichRun> GetRichEditRuns(HWND hwnd) {
    std::vector<RichRun> runs;
    RichState* s = FindState(hwnd);
    if (!s) return runs;
    for (size_t i = 0; i < s->text.size(); ++i) {
        const CharFormat& f = s->formats[size_t(s->fmt[i])];
        const bool link = IsLinkAt(*s, int(i));
        // A new run starts where the format index or the link state changes. The link test is
        // separate because a detected URL has the same format as the text around it.
        if (runs.empty() || i == 0 || s->fmt[i] != s->fmt[i - 1] || link != runs.back().link) {
            RichRun r;
            r.face = f.face;
            r.sizeTwips = f.sizeTwips;
            r.bold = f.bold;
            r.italic = f.italic;
            r.underline = f.underline;
            r.colour = f.colour;
            r.link = link;
            runs.push_back(r);
        }
        runs.back().text += s->text[i];
    }
    return runs;
}

std::vector<int> GetRichEditTabStops(HWND hwnd, int charIndex) {
    RichState* s = FindState(hwnd);
    if (!s) return {};
    // An index past the end gives the last paragraph's stops, because the count of marks ends with
    // the text.
    return TabsOfParagraph(*s, ParagraphOf(*s, charIndex));
}

BOOL AfxInitRichEdit2() { return TRUE; }
BOOL AfxInitRichEdit5() { return TRUE; }

HMODULE LoadLibrary(LPCTSTR name) {
    // Only this name succeeds, in upper or lower case. Loading does not register the window
    // classes; RegisterRichEditClasses does that.
    if (name && CString(name).CompareNoCase(L"msftedit.dll") == 0) return kRichEditModule;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module == kRichEditModule; }

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"RichEdit50W", L"", style, rect, parent, id);
}

BOOL CRichEditCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(exStyle, L"RichEdit50W", L"", style, rect, parent, id);
}

long CRichEditCtrl::GetTextRange(int first, int last, CString& text) const {
    const int length = GetWindowTextLength();
    // The window text length counts each mark as two characters, so the buffer holds at least the
    // whole stored text and a closing zero, whatever range is asked for.
    std::vector<wchar_t> buffer(size_t(std::max(0, length)) + 1, 0);
    TEXTRANGE tr{CHARRANGE{first, last}, buffer.data()};
    const long n = long(SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
    // The assignment stops at the first zero character, while the returned count is the number of
    // characters copied.
    text = buffer.data();
    return n;
}

void CRichEditCtrl::SetSel(long start, long end) {
    CHARRANGE r{LONG(start), LONG(end)};
    SetSel(r);
}

CPoint CRichEditCtrl::GetCharPos(long index) const {
    POINT p{0, 0};
    // This message takes the point to fill in wParam and the character index in lParam.
    SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), LPARAM(index));
    return CPoint(p);
}
