/*
 * Exercises GUID texts, BSTR strings, VARIANT values, the exchange of control properties with a
 * bag, and the calls a control makes around a modal dialog. The strings and variants made here own
 * their memory, so the tests release them with SysFreeString or VariantClear. Small classes
 * derived from the real bases make hidden effects visible: one reports its destruction, one
 * exposes the exchanged properties and one records the calls to the frame.
 */
#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "platform/com/OleControl.h"

namespace {

// Parsing takes either letter case, with or without braces, while formatting writes capitals and
// braces. The refused texts are an empty one, one a digit short, one with '+' for a hyphen, one
// with the non-hex letter G and one with an opening brace only.
TEST(ComGuidTest, ParsesFormatsAndCompares) {
    const auto guid = ParseGuid(L"{6f9619ff-8b86-d011-b42d-00c04fc964ff}");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(guid->Data1, 0x6F9619FFu);
    EXPECT_EQ(guid->Data2, 0x8B86);
    EXPECT_EQ(guid->Data4[7], 0xFF);
    EXPECT_EQ(FormatGuid(*guid), L"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(ParseGuid(L"6F9619FF-8B86-D011-B42D-00C04FC964FF"), guid);
    EXPECT_NE(*ParseGuid(L"6F9619FF-8B86-D011-B42D-00C04FC964FE"), *guid);
    for (const wchar_t* bad : {L"", L"{6F9619FF-8B86-D011-B42D-00C04FC964F}", L"6F9619FF+8B86-D011-B42D-00C04FC964FF",
                               L"{6F9619FF-8B86-D011-B42D-00C04FC964FG}", L"{6F9619FF-8B86-D011-B42D-00C04FC964FF"})
        EXPECT_FALSE(ParseGuid(bad).has_value()) << CString(bad).ToUtf8();
}

TEST(ComBstrTest, CountsUnitsAndConvertsSurrogates) {
    BSTR text = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(text), 3u);
    SysFreeString(text);
    BSTR inner = SysAllocStringLen(u"a\0b", 3);  // a length, not a terminator, ends it
    EXPECT_EQ(SysStringLen(inner), 3u);
    // A terminator follows the counted units, although the length does not include it.
    EXPECT_EQ(inner[3], 0);
    SysFreeString(inner);
    // A null BSTR counts as an empty string.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(CStringFromBstr(nullptr), L"");

    BSTR wide = SysAllocStringFromCString(L"x\U0001F600\u00e9");
    EXPECT_EQ(SysStringLen(wide), 4u);  // the emoji takes a pair
    EXPECT_EQ(CStringFromBstr(wide), L"x\U0001F600\u00e9");
    SysFreeString(wide);
    // A high surrogate without a low one and a low one without a high one: each becomes one
    // U+FFFD, and the letters between are kept.
    const OLECHAR lone[] = {u'a', 0xD800, u'b', 0xDC00};
    BSTR broken = SysAllocStringLen(lone, 4);
    EXPECT_EQ(CStringFromBstr(broken), L"a\uFFFDb\uFFFD");
    SysFreeString(broken);
}

// Sets the caller's flag when the last reference goes, so the flag must outlive the object.
class CountedObject : public CUnknownImpl<IUnknown> {
public:
    explicit CountedObject(bool* gone) : m_gone(gone) {}
    ~CountedObject() override { *m_gone = true; }
    HRESULT QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    bool* m_gone;
};

TEST(ComVariantTest, CopyAndClearKeepOwnership) {
    bool gone = false;
    VARIANT object;
    object.vt = VT_UNKNOWN;
    // The variant takes over the count the object is created with. VariantCopy adds a second, so
    // clearing the first variant leaves one and clearing the copy destroys the object.
    object.punkVal = new CountedObject(&gone);
    VARIANT copy;
    ASSERT_EQ(VariantCopy(&copy, &object), S_OK);
    VariantClear(&object);
    EXPECT_FALSE(gone) << "the copy holds a count";
    VariantClear(&copy);
    EXPECT_TRUE(gone);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"kept");
    VARIANT textCopy;
    ASSERT_EQ(VariantCopy(&textCopy, &text), S_OK);
    // A string is duplicated rather than counted, so each variant frees its own and the copy
    // outlives the source.
    EXPECT_NE(textCopy.bstrVal, text.bstrVal);
    VariantClear(&text);
    EXPECT_EQ(CStringFromBstr(textCopy.bstrVal), L"kept");
    VariantClear(&textCopy);
}

// The caller owns the string in the result and must call VariantClear on it.
VARIANT Text(const char16_t* s) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

// Halves round to the even number: 2.5 gives 2 and 3.5 gives 4. A decimal comma is refused, and
// 4294967296, two to the power 32, overflows the 32-bit result. A number turns into a flag by
// being zero or not.
TEST(ComVariantTest, ChangesTypeAmongNumbersFlagsAndTexts) {
    struct Case { const char16_t* text; VARTYPE type; HRESULT hr; int32_t value; };
    const Case cases[] = {
        {u"42", VT_I4, S_OK, 42},       {u" -7 ", VT_I4, S_OK, -7},  {u"2.5", VT_I4, S_OK, 2},
        {u"3.5", VT_I4, S_OK, 4},       {u"1,5", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0}, {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"4294967296", VT_I4, DISP_E_OVERFLOW, 0},
        {u"True", VT_BOOL, S_OK, VARIANT_TRUE}, {u"false", VT_BOOL, S_OK, VARIANT_FALSE},
        {u"0.0", VT_BOOL, S_OK, VARIANT_FALSE}, {u"2", VT_BOOL, S_OK, VARIANT_TRUE},
        {u"maybe", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        VARIANT source = Text(c.text);
        VARIANT out;
        const HRESULT hr = VariantChangeType(&out, &source, 0, c.type);
        SCOPED_TRACE(CStringFromBstr(source.bstrVal).ToUtf8());
        EXPECT_EQ(hr, c.hr);
        if (hr == S_OK) {
            EXPECT_EQ(out.vt, c.type);
            // The two types keep their value in different members, so the one to read depends on
            // the target type.
            EXPECT_EQ(c.type == VT_I4 ? out.lVal : out.boolVal, c.value);
        }
        VariantClear(&source);
        VariantClear(&out);
    }
    VARIANT flag;
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    // Source and target are the same variant, so the old value has to be read before the new one
    // is written. VARIANT_TRUE is -1, which is why the number and then the text are -1.
    ASSERT_EQ(VariantChangeType(&flag, &flag, 0, VT_I4), S_OK);  // in place
    EXPECT_EQ(flag.lVal, -1);
    ASSERT_EQ(VariantChangeType(&flag, &flag, 0, VT_BSTR), S_OK);
    EXPECT_EQ(CStringFromBstr(flag.bstrVal), L"-1");
    VariantClear(&flag);
}

// One DoPropExchange serves the reset, the load and the save; px decides the direction. The last
// arguments, 7 and "none", are the defaults.
class RecordingControl : public COleControl {
public:
    void DoPropExchange(CPropExchange* px) override {
        COleControl::DoPropExchange(px);
        px->ExchangeVersion(m_version, 0x10000);
        PX_Long(px, L"Number", m_number, 7);
        PX_String(px, L"Name", m_name, L"none");
    }
    uint32_t m_version = 0;
    int32_t m_number = 0;
    CString m_name;
};

TEST(ComPropExchangeTest, LoadsFromABagOrDefaultsAndSavesBack) {
    RecordingControl control;
    control.SetInitialSize(800, 600);
    control.OnResetState();
    EXPECT_EQ(control.m_number, 7);
    EXPECT_EQ(control.m_name, L"none");
    EXPECT_EQ(control.m_version, 0x10000u);

    CMemoryPropertyBag bag;
    bag.SetString(L"Number", L"12");  // a container's text converts
    bag.SetString(L"Name", L"N\u00e4me");
    // Only the width is in the bag, so the height must stay at the 600 set above.
    bag.SetLong(L"_ExtentX", 300);
    ASSERT_EQ(control.LoadFromBag(&bag), S_OK);
    EXPECT_EQ(control.m_number, 12);
    EXPECT_EQ(control.m_name, L"N\u00e4me");
    EXPECT_EQ(control.GetExtent().cx, 300);
    EXPECT_EQ(control.GetExtent().cy, 600);

    CMemoryPropertyBag bad;
    bad.SetString(L"Number", L"twelve");
    control.LoadFromBag(&bad);
    // The member held 12 from the load before, so 7 shows that the default replaces it and the old
    // value is not kept.
    EXPECT_EQ(control.m_number, 7) << "an unconvertible value takes the default";

    CMemoryPropertyBag saved;
    // Neither the default nor a value loaded earlier, so a 99 in the bag can only come from the
    // member.
    control.m_number = 99;
    ASSERT_EQ(control.SaveToBag(&saved), S_OK);
    VARIANT v;
    ASSERT_EQ(saved.Read(L"Number", &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 99);
    ASSERT_EQ(saved.Read(L"_Version", &v), S_OK);
    EXPECT_EQ(v.lVal, 0x10000);
    EXPECT_EQ(saved.Read(L"Missing", &v), E_INVALIDARG);
}

// Plays both the site and the frame: the control is given the site, gets the frame from
// GetContainerFrame and calls EnableModeless on it. The arguments are kept in call order.
class RecordingFrame : public IOleInPlaceFrame, public IOleClientSite {
public:
    HRESULT EnableModeless(BOOL enable) override {
        m_calls.push_back(enable);
        return S_OK;
    }
    IOleInPlaceFrame* GetContainerFrame() override { return this; }
    std::vector<BOOL> m_calls;
};

TEST(ComControlSiteTest, ModalDialogsTellTheContainerFrame) {
    RecordingControl control;
    control.PreModalDialog();  // no site: nothing to tell
    RecordingFrame frame;
    control.SetClientSite(&frame);
    control.PreModalDialog();
    control.PostModalDialog();
    // FALSE comes before the dialog and TRUE after it, so the container's modeless windows are
    // disabled just while it is open.
    EXPECT_EQ(frame.m_calls, (std::vector<BOOL>{FALSE, TRUE}));
}

}  // namespace
