/*
 * Checks CString, a wide text class whose copies share one character block until one side writes.
 * The first group covers results and limits: out-of-range positions are clamped in extraction and
 * editing, while access to a single character throws. The CStringSharing group checks the block
 * itself through SharesBufferWith. A write must first give the text its own block, and lending out
 * a writable reference or buffer must keep later copies from sharing. The kEdits table runs the
 * writing operations through one and the same sharing check.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <ostream>
#include <stdexcept>
#include <functional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/String.h"
#include "support/Support.h"

// Readable failures: the text, not the object's bytes.
static void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

TEST(CString, NarrowTextIsUtf8) {
    EXPECT_EQ(CString("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\u00E9 \U0001F600");
    EXPECT_EQ(CString(std::string("\xE2\x82\xAC")), L"\u20AC");
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)), L"");
    // A lone E9 byte is not valid UTF-8; it becomes the replacement character and the text after
    // it is kept.
    EXPECT_EQ(CString("bad \xE9!"), L"bad \uFFFD!");
    EXPECT_EQ(CString(L"caf\u00E9 \U0001F600").ToUtf8(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The length comes from the view, so an embedded zero character does not end the text.
    EXPECT_EQ(CString::FromUtf8(std::string_view("a\0b", 3)).GetLength(), 3);
    CString s(L"x");
    s += "\xC3\xA9";
    EXPECT_EQ(s, L"x\u00E9");
    EXPECT_EQ(CString(L'z', 3), L"zzz");
    // A negative count gives an empty text instead of a huge size after conversion to unsigned.
    EXPECT_EQ(CString(L'z', -1), L"");
    EXPECT_EQ(CString(L"abc", 2), L"ab");
    EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_EQ(CString(L"\U0001F600").GetLength(), 1);  // lengths count characters
}

TEST(CString, ExtractionClamps) {
    // A negative start is moved to 0 before the count is applied, so Mid(-1, 3) gives "hel" and
    // not "he". SpanIncluding(L"leh") takes h, e, l, l and stops at the o; the order of the set
    // does not matter.
    const CString s(L"hello");
    const struct {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {s.Mid(-2), L"hello"},  {s.Mid(1), L"ello"},     {s.Mid(5), L""},        {s.Mid(9), L""},
        {s.Mid(1, 3), L"ell"},  {s.Mid(3, 10), L"lo"},   {s.Mid(-1, 3), L"hel"}, {s.Mid(1, -1), L""},
        {s.Mid(7, 2), L""},     {s.Left(2), L"he"},      {s.Left(-1), L""},      {s.Left(10), L"hello"},
        {s.Right(2), L"lo"},    {s.Right(-3), L""},      {s.Right(10), L"hello"},
        {s.SpanIncluding(L"leh"), L"hell"},               {s.SpanExcluding(L"lo"), L"he"},
        {s.SpanIncluding(L""), L""},                      {s.SpanExcluding(nullptr), L"hello"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    EXPECT_EQ(s.GetAt(4), L'o');
    // Unlike the extraction above, access to one character does not clamp: the length itself is
    // already out of range.
    EXPECT_THROW(s.GetAt(5), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    CString t(L"ab");
    t.SetAt(1, L'c');
    EXPECT_EQ(t, L"ac");
    EXPECT_THROW(t.SetAt(2, L'x'), std::out_of_range);
}

TEST(CString, Search) {
    // A search may start at the length, where just the empty text is found: 5 gives 5, while 6
    // gives -1. FindOneOf(L"ol") gives 2, the first place in the text that matches, whichever
    // character of the set it is.
    const CString s(L"hello");
    const struct {
        int got, want;
    } cases[] = {
        {s.Find(L'l'), 2},        {s.Find(L'l', 3), 3},   {s.Find(L'l', 4), -1}, {s.Find(L'h', 5), -1},
        {s.Find(L'h', -1), -1},   {s.Find(L"lo"), 3},     {s.Find(L"l", 10), -1}, {s.Find(L"", 5), 5},
        {s.Find(L"", 6), -1},     {s.Find(L"lo", -1), -1}, {s.Find(static_cast<const wchar_t*>(nullptr)), -1},
        {s.Find(L"hello!"), -1},  {s.ReverseFind(L'l'), 3}, {s.ReverseFind(L'z'), -1},
        {s.FindOneOf(L"ol"), 2},  {s.FindOneOf(L""), -1},  {CString().Find(L'a'), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(CString, Tokenize) {
    const CString s(L",a,,b;c;");
    std::vector<CString> tokens;
    int pos = 0;
    // The end is told by pos being -1, not by an empty token. Runs of separators are skipped, so
    // ",," gives no empty token and the last ";" adds none.
    for (CString t = s.Tokenize(L",;", pos); pos != -1; t = s.Tokenize(L",;", pos)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<CString>{L"a", L"b", L"c"}));

    // No separators: the rest once, then the end (the loop must not run for ever).
    pos = 1;
    EXPECT_EQ(s.Tokenize(L"", pos), L"a,,b;c;");
    EXPECT_NE(pos, -1);
    EXPECT_EQ(s.Tokenize(L"", pos), L"");
    EXPECT_EQ(pos, -1);

    // A start outside the text, on either side, ends the search at once instead of being clamped.
    pos = -3;
    EXPECT_EQ(s.Tokenize(L",", pos), L"");
    EXPECT_EQ(pos, -1);
    pos = 100;
    EXPECT_EQ(s.Tokenize(L",", pos), L"");
    EXPECT_EQ(pos, -1);
}

TEST(CString, Editing) {
    CString s(L"a-b-c");
    EXPECT_EQ(s.Replace(L'-', L'+'), 2);
    EXPECT_EQ(s, L"a+b+c");
    EXPECT_EQ(s.Replace(L"+", L"++"), 2);  // replaced text is not searched again
    EXPECT_EQ(s, L"a++b++c");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    // A null replacement counts as empty, so the matches are deleted.
    EXPECT_EQ(s.Replace(L"++", nullptr), 2);
    EXPECT_EQ(s, L"abc");
    CString a(L"aaa");
    // Matches are taken from the left without overlap: the first two characters become b, and the
    // single a left over does not match.
    EXPECT_EQ(a.Replace(L"aa", L"b"), 1);
    EXPECT_EQ(a, L"ba");
    EXPECT_EQ(a.Replace(L"zz", L"y"), 0);
    EXPECT_EQ(a.Remove(L'a'), 1);
    EXPECT_EQ(a, L"b");

    CString t(L"mid");
    // The position is clamped to the ends and the new length returned: "<mid" has 4, "<mid>>" has
    // 6 and "<m_id>>" has 7 characters.
    EXPECT_EQ(t.Insert(-5, L'<'), 4);
    EXPECT_EQ(t.Insert(99, L">>"), 6);
    EXPECT_EQ(t.Insert(2, L"_"), 7);
    EXPECT_EQ(t, L"<m_id>>");
    EXPECT_EQ(t.Insert(0, static_cast<const wchar_t*>(nullptr)), 7);

    // A negative index becomes 0 with the count unchanged, so {-1, 2} removes "ab". A count past
    // the end is cut, and a negative count removes nothing.
    const struct {
        int index, count;
        const wchar_t* want;
    } deletes[] = {
        {0, 1, L"bcdef"}, {-1, 2, L"cdef"}, {3, 99, L"abc"}, {99, 1, L"abcdef"},
        {1, -1, L"abcdef"}, {6, 1, L"abcdef"}, {2, 2, L"abef"},
    };
    for (const auto& d : deletes) {
        CString x(L"abcdef");
        EXPECT_EQ(x.Delete(d.index, d.count), int(std::wcslen(d.want))) << d.index << "," << d.count;
        EXPECT_EQ(x, d.want) << d.index << "," << d.count;
    }
    CString r(L"ab\U0001F600");
    EXPECT_EQ(r.MakeReverse(), L"\U0001F600ba");
}

TEST(CString, Trim) {
    // White space includes Unicode spaces such as the no-break and ideographic ones. The space
    // between x and y shows that trimming stops at the first other character.
    CString s(L" \t\r\n x y \u00A0\u3000\u2009");
    EXPECT_EQ(CString(s).Trim(), L"x y");
    EXPECT_EQ(CString(s).TrimLeft(), L"x y \u00A0\u3000\u2009");
    EXPECT_EQ(CString(s).TrimRight(), L" \t\r\n x y");
    EXPECT_EQ(CString(L"\u200Bx\u200B").Trim(), L"\u200Bx\u200B");  // zero width space is not white space
    EXPECT_EQ(CString(L"xxaxx").Trim(L'x'), L"a");
    EXPECT_EQ(CString(L"xxaxx").TrimLeft(L'x'), L"axx");
    EXPECT_EQ(CString(L"xxaxx").TrimRight(L'x'), L"xxa");
    // The argument is a set of characters, not a text to match, so "yx" strips "xy" too.
    EXPECT_EQ(CString(L"xyaxy").Trim(L"yx"), L"a");
    EXPECT_EQ(CString(L"xyaxy").TrimLeft(L"xy"), L"axy");
    EXPECT_EQ(CString(L"xyaxy").TrimRight(L"xy"), L"xya");
    EXPECT_EQ(CString(L"xya").Trim(L""), L"xya");
    EXPECT_EQ(CString(L"   ").Trim(), L"");
}

TEST(CString, CaseIgnoresTheProcessLocale) {
    testsupport::NumericLocaleGuard guard("de_DE.UTF-8");  // whatever the process runs under
    // U+00FF turns into U+0178, outside Latin-1, while the sharp s and the division sign have no
    // single-character capital and stay as they are.
    EXPECT_EQ(CString(L"abc\u00E9\u00FF\u00DF\u00F7 z").MakeUpper(), L"ABC\u00C9\u0178\u00DF\u00F7 Z");
    EXPECT_EQ(CString(L"ABC\u00C0\u00DE\u00D7\u0178").MakeLower(), L"abc\u00E0\u00FE\u00D7\u00FF");
    // The dotted and the dotless i both become a plain I; no language-specific rule is applied.
    EXPECT_EQ(CString(L"i\u0131\u0436\u03C9").MakeUpper(), L"II\u0416\u03A9");
    EXPECT_EQ(CString(L"\u0416\u03A9").MakeLower(), L"\u0436\u03C9");
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"Hello", L"hELLO", 0}, {L"\u00C4rger", L"\u00E4RGER", 0}, {L"a", L"B", -1}, {L"B", L"a", 1},
        {L"abc", L"ab", 1},      {L"ab", L"abc", -1},                {L"", L"", 0},    {L"", nullptr, 0},
        {L"x", nullptr, 1},
    };
    for (const auto& c : cases) {
        int r = CString(c.a).CompareNoCase(c.b);
        // Just the sign of the comparison is promised, so it is reduced to -1, 0 or 1 first. A
        // null argument compares like an empty text.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << CString(c.a).ToUtf8();
    }
    EXPECT_LT(CString(L"a").Compare(L"b"), 0);
}

TEST(CString, Buffers) {
    CString s;
    // The buffer has room for ten characters. ReleaseBuffer without a count then finds the length
    // from the terminator that wcscpy wrote.
    wchar_t* p = s.GetBuffer(10);
    std::wcscpy(p, L"abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s, L"abc");

    CString t(L"hello");
    t.GetBuffer()[0] = L'j';
    t.ReleaseBuffer();
    EXPECT_EQ(t, L"jello");
    // Asking for less room than the text needs does not cut it; the count given to ReleaseBuffer
    // does.
    t.GetBuffer(0);
    t.ReleaseBuffer(2);
    EXPECT_EQ(t, L"je");
    t.GetBuffer(1);
    // A count beyond the text is limited to its length, so no characters are made up.
    t.ReleaseBuffer(99);
    EXPECT_EQ(t, L"je");

    CString u;
    // The length is 4 at once, so wmemcpy needs no terminator, and releasing with 3 then shortens
    // the text and ends it there.
    wchar_t* q = u.GetBufferSetLength(4);
    std::wmemcpy(q, L"wxyz", 4);
    EXPECT_EQ(u.GetLength(), 4);
    u.ReleaseBuffer(3);
    EXPECT_EQ(u, L"wxy");
    EXPECT_EQ(u.GetString()[3], L'\0');
}

TEST(CString, OperatorsAndHash) {
    CString a(L"a");
    EXPECT_EQ(a + L"b" + CString(L"c") + L'd', L"abcd");
    EXPECT_EQ(L'x' + a, L"xa");
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
    EXPECT_TRUE(L"a" == a && a != L"b");
    // Needs a std::hash for CString that agrees with ==, so that an equal text built separately is
    // found.
    std::unordered_set<CString> set{L"one", L"two"};
    EXPECT_EQ(set.count(CString(L"two")), 1u);
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
}

// Every member that writes, each applied to a text of the same start.
const struct Edit {
    const char* name;
    // Must really change kStart, since the test below asserts that; an operation that changes
    // nothing is allowed to keep sharing.
    std::function<void(CString&)> apply;
} kEdits[] = {
    {"operator=(CString)", [](CString& s) { const CString other(L"other"); s = other; }},
    {"operator=(CString&&)", [](CString& s) { s = CString(L"moved in"); }},
    {"operator=(wchar_t*)", [](CString& s) { s = L"literal"; }},
    {"operator=(wstring)", [](CString& s) { s = std::wstring(L"wide"); }},
    {"operator=(wchar_t)", [](CString& s) { s = L'c'; }},
    {"operator=(char*)", [](CString& s) { s = "narrow"; }},
    {"Empty", [](CString& s) { s.Empty(); }},
    {"SetAt", [](CString& s) { s.SetAt(2, L'#'); }},
    {"operator+=(CString)", [](CString& s) { s += CString(L"!"); }},
    {"operator+=(wchar_t*)", [](CString& s) { s += L"!"; }},
    {"operator+=(wchar_t)", [](CString& s) { s += L'!'; }},
    {"operator+=(char*)", [](CString& s) { s += "!"; }},
    {"Append", [](CString& s) { s.Append(L"xyz"); }},
    {"Append(n)", [](CString& s) { s.Append(L"xyz", 2); }},
    {"AppendChar", [](CString& s) { s.AppendChar(L'x'); }},
    {"Replace(ch)", [](CString& s) { s.Replace(L'l', L'L'); }},
    {"Replace(text)", [](CString& s) { s.Replace(L"ll", L"_"); }},
    {"Remove", [](CString& s) { s.Remove(L'l'); }},
    {"Insert(ch)", [](CString& s) { s.Insert(1, L'^'); }},
    {"Insert(text)", [](CString& s) { s.Insert(1, L"^^"); }},
    {"Delete", [](CString& s) { s.Delete(1, 2); }},
    {"MakeUpper", [](CString& s) { s.MakeUpper(); }},
    {"MakeLower", [](CString& s) { s.MakeLower(); }},
    {"MakeReverse", [](CString& s) { s.MakeReverse(); }},
    {"Trim", [](CString& s) { s.Trim(); }},
    {"Trim(ch)", [](CString& s) { s.Trim(L' '); }},
    {"Trim(set)", [](CString& s) { s.Trim(L" !"); }},
    {"TrimLeft", [](CString& s) { s.TrimLeft(); }},
    {"TrimLeft(ch)", [](CString& s) { s.TrimLeft(L' '); }},
    {"TrimLeft(set)", [](CString& s) { s.TrimLeft(L" H"); }},
    {"TrimRight", [](CString& s) { s.TrimRight(); }},
    {"TrimRight(ch)", [](CString& s) { s.TrimRight(L' '); }},
    {"TrimRight(set)", [](CString& s) { s.TrimRight(L" !"); }},
    {"Format", [](CString& s) { s.Format(L"%d-%s", 7, L"x"); }},
    {"AppendFormat", [](CString& s) { s.AppendFormat(L"%d", 7); }},
    {"str()", [](CString& s) { s.str() += L'~'; }},
    {"Edit", [](CString& s) { s.Edit([](std::wstring& w) { w[0] = L'*'; }); }},
    {"GetBuffer", [](CString& s) { s.GetBuffer(20)[0] = L'*'; s.ReleaseBuffer(); }},
    {"GetBufferSetLength", [](CString& s) { s.GetBufferSetLength(3)[1] = L'*'; s.ReleaseBuffer(); }},
    {"ReleaseBuffer(n)", [](CString& s) { s.GetBuffer(); s.ReleaseBuffer(4); }},
};

// The spaces at both ends, the mixed case and the "ll" give the trimming, case and replacing edits
// something to change.
const wchar_t* const kStart = L" Hello, all! ";

TEST(CStringSharing, ACopySharesUntilEitherSideWrites) {
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(e.name);
        CString want(kStart);  // the edit on a text nobody shares
        // This text has no sharer, so its result is the reference that the shared runs must
        // reproduce.
        e.apply(want);
        ASSERT_NE(want, kStart);

        // Both directions are tried, since writing to the original must protect the copy just as
        // writing to the copy protects the original.
        for (bool writeTheCopy : {true, false}) {
            CString original(kStart);
            CString copy(original);
            EXPECT_TRUE(copy.SharesBufferWith(original));
            CString& written = writeTheCopy ? copy : original;
            const CString& other = writeTheCopy ? original : copy;
            // Kept to show that the writer moves to a new block: the other side must not merely
            // have equal text but the same characters at the same address.
            const wchar_t* before = other.GetString();
            e.apply(written);
            EXPECT_EQ(written, want);
            EXPECT_EQ(other, kStart);
            EXPECT_EQ(other.GetString(), before);  // the untouched side keeps its characters
            EXPECT_FALSE(written.SharesBufferWith(other));
        }
    }
}

TEST(CStringSharing, CopiesByAssignmentShareAndEditsThatChangeNothingKeepSharing) {
    CString a(L"text");
    CString b(L"something else");
    b = a;
    EXPECT_TRUE(b.SharesBufferWith(a));
    CString c = a + L"";
    EXPECT_EQ(c, L"text");
    // Nothing to change: still one block.
    b.Trim();
    b.Replace(L'z', L'y');
    b.Replace(L"zz", L"y");
    b.Remove(L'z');
    b.MakeLower();
    // The index lies past the end of the four characters, so nothing is removed and no block of
    // its own is made.
    b.Delete(9, 1);
    b += L"";
    EXPECT_TRUE(b.SharesBufferWith(a));
    // A part that turns out to be the whole text can share the block instead of copying it.
    EXPECT_TRUE(a.Left(99).SharesBufferWith(a));
    EXPECT_TRUE(a.Mid(0).SharesBufferWith(a));
    EXPECT_EQ(a.Mid(1), L"ext");
    // Appending to an empty text takes the appended block.
    CString d;
    d += a;
    EXPECT_TRUE(d.SharesBufferWith(a));
    // Now d shares with a, so the append has to move d to its own block first or a would grow too.
    d += a;
    EXPECT_EQ(d, L"texttext");
    EXPECT_EQ(a, L"text");
}

TEST(CStringSharing, ALentReferenceOrBufferIsNotSharedByLaterCopies) {
    {
        CString s(L"abc");
        // The caller can write through this reference at a later time without the text noticing,
        // so from here on copies must take their own characters.
        std::wstring& r = s.str();
        CString copy(s);
        CString assigned;
        assigned = s;
        EXPECT_FALSE(copy.SharesBufferWith(s));
        EXPECT_FALSE(assigned.SharesBufferWith(s));
        r += L"d";  // written through the reference later
        EXPECT_EQ(s, L"abcd");
        EXPECT_EQ(copy, L"abc");
        EXPECT_EQ(assigned, L"abc");
        // Writes to the text itself still reach the reference's holder.
        s = CString(L"shared elsewhere");
        // The assignment has to write into the same wstring. Taking over the other text's block
        // would leave r referring to the old one.
        EXPECT_EQ(r, L"shared elsewhere");
        CString moved(L"moved");
        s = std::move(moved);
        EXPECT_EQ(r, L"moved");
        s += L"!";
        EXPECT_EQ(r, L"moved!");
        s.Empty();
        EXPECT_EQ(r, L"");
    }
    {
        CString s(L"hello");
        const CString before(s);
        wchar_t* p = s.GetBuffer(8);
        // GetBuffer separates the text from the earlier copy before handing out a writable
        // pointer.
        EXPECT_FALSE(before.SharesBufferWith(s));
        CString copy(s);
        EXPECT_FALSE(copy.SharesBufferWith(s));
        // Written after the copy was made but before the release; had the copy shared the block,
        // it would change as well.
        p[0] = L'j';
        EXPECT_STREQ(copy.GetString(), L"hello");  // the copy holds the buffer's room too
        EXPECT_EQ(before, L"hello");
        s.ReleaseBuffer();
        EXPECT_EQ(s, L"jello");
        CString after(s);  // released: shared again
        EXPECT_TRUE(after.SharesBufferWith(s));
    }
    {
        CString s(L"xy");
        wchar_t* p = s.GetBufferSetLength(2);
        // GetBufferSetLength lends the characters in the same way, so this copy must be a separate
        // one too.
        CString copy(s);
        p[1] = L'z';
        EXPECT_EQ(copy, L"xy");
        EXPECT_EQ(s.str(), L"xz");
    }
    // A text given its value by the const reference stays shareable.
    const CString c(L"const");
    // The const overload lends nothing writable, so it does not end sharing.
    const std::wstring& r = c.str();
    EXPECT_TRUE(CString(c).SharesBufferWith(c));
    EXPECT_EQ(r, L"const");
}

TEST(CStringSharing, CopiesAcrossThreadsCountTheirHolders) {
    const CString source(std::wstring(100, L'q'));
    constexpr int kThreads = 4;
    constexpr int kCopies = 2000;
    // Sized before the threads start, so each thread works on its own inner vector and no lock is
    // needed; the shared block's holder count is what gets contended.
    std::vector<std::vector<CString>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&source, &kept, t] {
            std::vector<CString>& mine = kept[size_t(t)];
            for (int i = 0; i < kCopies; ++i) {
                CString copy(source);
                // Every third copy is edited and every second one kept. Of a thread's 1000 kept
                // copies, 334 have i divisible by 6 and were edited; the other 666 still share the
                // source's block.
                if (i % 3 == 0) copy += wchar_t(L'0' + t);  // unshares this one
                if (i % 2 == 0) mine.push_back(std::move(copy));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        for (const CString& s : kept[size_t(t)]) {
            // 101 characters mean that the digit was appended. It must be this thread's own digit,
            // or an edit has leaked into another copy.
            if (s.GetLength() == 101) {
                EXPECT_EQ(s.GetAt(100), wchar_t(L'0' + t));
            } else {
                EXPECT_TRUE(s.SharesBufferWith(source));
            }
        }
    }
    kept.clear();  // every holder gone but the source: its block must still be whole
    EXPECT_EQ(source, std::wstring(100, L'q'));
    CString last(source);
    EXPECT_TRUE(last.SharesBufferWith(source));
}

TEST(CStringSharing, EmptyTextsHoldNoBlock) {
    CString a;
    // Different ways to arrive at an empty text, by construction, cutting and joining; they must
    // end in the same state.
    const CString empties[] = {CString(), CString(L""), CString(std::wstring()), CString(""),
                               CString(L"abc", 0), CString(L'x', 0), CString(static_cast<const wchar_t*>(nullptr)),
                               CString(L"abc").Mid(5), CString(L"abc").Left(0), CString() + CString()};
    for (size_t i = 0; i < std::size(empties); ++i) {
        const CString& e = empties[i];
        CString copy(e);
        EXPECT_FALSE(copy.SharesBufferWith(e)) << "case " << i;  // a block would be shared
        EXPECT_TRUE(e.IsEmpty()) << "case " << i;
        // Without a block there must still be a readable terminator behind the pointer.
        EXPECT_EQ(e.GetString()[0], L'\0') << "case " << i;
        EXPECT_EQ(e.str(), L"") << "case " << i;
        EXPECT_EQ(e.GetLength(), 0) << "case " << i;
    }
    // An emptied copy lets go of the shared block; its source keeps it.
    CString s(L"abc");
    CString t(s);
    // The text gives up its share of the block instead of clearing characters that s still uses.
    t.Empty();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(s, L"abc");
    a.Empty();
    a += L"";
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a, CString());
}

TEST(CStringSharing, MovesStealTheBlockAndSelfAssignmentKeepsTheText) {
    CString a(L"payload");
    // Holds a share of the block throughout, so the test can tell that a move passed on this very
    // block and did not copy it.
    const CString witness(a);
    CString b(std::move(a));
    EXPECT_TRUE(b.SharesBufferWith(witness));
    EXPECT_TRUE(a.IsEmpty());  // moved-from texts are empty
    CString c;
    c = std::move(b);
    EXPECT_TRUE(c.SharesBufferWith(witness));
    EXPECT_TRUE(b.IsEmpty());
    a = L"reused";
    EXPECT_EQ(a, L"reused");

    CString& alias = c;
    c = alias;
    EXPECT_EQ(c, L"payload");
    // A move that emptied its source first would lose the text here, because source and target are
    // the same object.
    c = std::move(alias);
    EXPECT_EQ(c, L"payload");
    // The source is the text being extended, so its characters must survive the growth: the result
    // is exactly doubled.
    c += alias;
    EXPECT_EQ(c, L"payloadpayload");
    EXPECT_EQ(witness, L"payload");
    // Characters of the text's own block, shared or not.
    CString d(witness);
    // The pointer leads into the block d is about to leave, so the characters must be copied
    // before the share is dropped. Skipping 3 of "payload" gives "load".
    d = d.GetString() + 3;
    EXPECT_EQ(d, L"load");
    // Now d is the sole holder, so the new text overlaps the characters it replaces; "load"
    // becomes "oad".
    d = d.GetString() + 1;
    EXPECT_EQ(d, L"oad");
    d += d.GetString();
    EXPECT_EQ(d, L"oadoad");
    // The inserted part lies in the same text that has to shift to make room. The last three
    // characters, "oad", go in front and give nine.
    d.Insert(0, d.GetString() + 3);
    EXPECT_EQ(d, L"oadoadoad");
    EXPECT_EQ(witness, L"payload");
}

}  // namespace
