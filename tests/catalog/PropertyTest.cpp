// Properties and options: the definition and instance records, setting,
// copying, clearing and refreshing values, option marks, availability, the
// validation of typed values and the value in the user's units.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Array.h"
#include "base/MessageBox.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"
#include "tests/catalog/RecordFileUtil.h"

using recordfile::Contains;

namespace {

// Builds small properties in memory, or reads them from records, runs an operation on them and
// checks the value, its code, the flags and the marks on the options. AddOption appends a new
// option to the property's list and returns the same pointer, so the list goes on holding it.
// MakeList gives a list with five options, and MakeTyped gives a property of any type without
// options. Value and code are a pair in most checks, since an operation that changes one usually
// has to keep the other in step. PropertyTest carries the general cases, while PropertyValidation
// also records the message boxes shown for refused entries.
CPropertyOption* AddOption(CProperty& p, int32_t id, const wchar_t* label, uint32_t flags = 0) {
    auto* o = new CPropertyOption;
    o->m_nOptionId = id;
    o->m_strLabel = label;
    o->m_dwFlags = flags;
    p.m_options.Add(o);
    return o;
}

// Uplink list: 1 "Optical" header, 2, 3, 4 "Copper" header, 5.
std::unique_ptr<CProperty> MakeList() {
    auto p = std::make_unique<CProperty>();
    p->m_nPropertyId = 11;
    p->m_nDataType = PROPTYPE_LIST;
    p->m_strLabel = L"Uplink Module";
    // The default value and code both name option 2 and have to agree with the label given to it
    // below. The current value is not set here, so tests that need one call SetValue first.
    p->m_strValueDef = L"10G SFP+";
    p->m_strCodeDef = L"2";
    // Option ids start at 1 while array positions start at 0, so option 3 is m_options[2]
    // throughout the tests.
    AddOption(*p, 1, L"Optical", OPTFLAG_GROUP_HEADER);
    AddOption(*p, 2, L"10G SFP+");
    AddOption(*p, 3, L"40G QSFP");
    AddOption(*p, 4, L"Copper", OPTFLAG_GROUP_HEADER);
    AddOption(*p, 5, L"10GBASE-T");
    return p;
}

// The label Count matters to the validation tests, because it appears in the expected messages. No
// options are added, not even for a boolean.
std::unique_ptr<CProperty> MakeTyped(int32_t type, const wchar_t* value = L"", const wchar_t* code = L"") {
    auto p = std::make_unique<CProperty>();
    p->m_nPropertyId = 20;
    p->m_nDataType = type;
    p->m_strLabel = L"Count";
    p->m_strValue = value;
    p->m_strCode = code;
    return p;
}

void ReadDefinitions(CFileXML& file, CTypedPtrArray<CProperty>& list) {
    while (file.NextTag()) {
        // Other tags are passed over, so the properties may stand among unrelated records.
        if (!file.IsTag("PROPERTY")) continue;
        auto* p = new CProperty;
        // The new property is put in the list before its fields are read, so the list already
        // holds it whatever Read meets.
        list.Add(p);
        // The argument true reads the definition form, with options and limits. The instance form,
        // read with false, leaves option blocks out.
        p->Read(file, true);
    }
}

class PropertyTest : public testsupport::AppFixture {};

TEST_F(PropertyTest, DefinitionsFromFile) {
    auto file = recordfile::OpenFixture("catalog/property_defs.mod", FILE_TYPE_PRODUCT);
    CTypedPtrArray<CProperty> defs;
    ReadDefinitions(*file, defs);
    ASSERT_EQ(defs.GetSize(), 3);

    const CProperty& list = *defs[0];
    EXPECT_EQ(list.m_nProductId, 2097200);
    EXPECT_EQ(list.m_nModelVer, 3);
    EXPECT_EQ(list.m_nMsgId, 4);
    EXPECT_EQ(list.m_strGroupLabel, L"Hardware");
    EXPECT_EQ(list.m_nGroupSequence, 2);
    // 12884901888 is 3 times 2 to the power 32, so both set bits lie above the low 32. A filter
    // read through a 32-bit number would come out as 0.
    EXPECT_EQ(list.m_qwFilters, 12884901888ull);
    EXPECT_EQ(list.m_dwFlags2, 0x800u);
    EXPECT_EQ(list.m_strLabel, L"Uplink Module");
    EXPECT_EQ(list.m_strValue, L"10G SFP+");
    EXPECT_EQ(list.m_strCode, L"2");
    // 132 is 0x84, which means bits 2 and 7. The current flags are filled as soon as a definition
    // has been read.
    EXPECT_EQ(list.m_dwPropFlagsCur, 132u);
    ASSERT_EQ(list.m_options.GetSize(), 5);
    EXPECT_TRUE(list.m_options[0]->IsGroupHeader());
    const CPropertyOption& sfp = *list.m_options[1];
    EXPECT_EQ(sfp.m_strTooltip, L"Two ports");
    EXPECT_EQ(sfp.m_nPartId, 2097300);
    EXPECT_EQ(sfp.m_strToken, L"SFP");
    EXPECT_EQ(sfp.m_qwFilters, 4u);
    EXPECT_EQ(sfp.m_dwFlags, 0x70000u);
    EXPECT_EQ(list.m_options[2]->m_nImageId, 6);
    EXPECT_EQ(list.m_options[2]->m_nMsgId, 7);

    const CProperty& boolean = *defs[1];
    EXPECT_EQ(boolean.m_nDataType, PROPTYPE_BOOLEAN);
    EXPECT_EQ(boolean.m_dwFlags2, PROPFLAG2_NEW);  // not in the file: the default stands
    EXPECT_EQ(boolean.m_strValue, L"FALSE");
    EXPECT_EQ(boolean.m_strCode, L"2");

    const CProperty& count = *defs[2];
    EXPECT_EQ(count.m_nPortId, 2);
    EXPECT_EQ(count.m_fValueMin, 0.0);
    EXPECT_EQ(count.m_fValueMax, 10.0);
    EXPECT_EQ(count.m_dwFlags2, PROPFLAG2_EVEN);
    EXPECT_EQ(count.m_strValue, L"2");
    // An integer has a value but no code; codes belong to types with options.
    EXPECT_EQ(count.m_strCode, L"");
    EXPECT_EQ(count.m_dwPropFlagsCur, 6u);
}

TEST_F(PropertyTest, InstanceRoundTripOnDisk) {
    auto p = MakeList();
    p->m_strValue = L"40G QSFP";
    p->m_strCode = L"3";
    p->m_dwPropFlagsCur = 0x6;
    p->m_nSyncPropId = -2;
    // This second property leaves m_nSyncPropId at its default, to show that the tag is then left
    // out. Its value has angle brackets, an ampersand and an accented letter, which must be
    // escaped and encoded so that they come back unchanged.
    CProperty plain;
    plain.m_nPropertyId = 1000003;
    plain.m_strValue = L"Lobby <east> & \u00e9";

    // The directory is declared before the reader, so the reader is destroyed first and the
    // directory last.
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    const std::string text = recordfile::WriteThroughFile(
        dir, FILE_TYPE_PROJECT, [&](CFileXML& out) { p->Write(out); plain.Write(out); }, &reader);
    // The order of the tags and the line breaks are part of the expectation. The flags, set as
    // 0x6, are written as a decimal number.
    EXPECT_TRUE(Contains(text, "<PROPERTY>\n<PROPERTYID>11</PROPERTYID>\n<LABEL>Uplink Module</LABEL>\n"
                               "<VALUE>40G QSFP</VALUE>\n<CODE>3</CODE>\n<PROPFLAGSCUR>6</PROPFLAGSCUR>\n"
                               "<SYNCPROPID>-2</SYNCPROPID>\n</PROPERTY>"));
    // The property has five options in memory, yet none may reach the file: an instance stores
    // only what was chosen.
    EXPECT_FALSE(Contains(text, "OPTION"));
    // Equal first and last positions mean a single occurrence; the block matched above already
    // proves that there is one.
    EXPECT_EQ(text.find("<SYNCPROPID>"), text.rfind("<SYNCPROPID>"));  // skipped when 0

    CTypedPtrArray<CProperty> back;
    while (reader->NextTag())
        if (reader->IsTag("PROPERTY")) {
            auto* q = new CProperty;
            back.Add(q);
            q->Read(*reader, false);
        }
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0]->m_nPropertyId, 11);
    EXPECT_EQ(back[0]->m_strValue, L"40G QSFP");
    EXPECT_EQ(back[0]->m_strCode, L"3");
    EXPECT_EQ(back[0]->m_dwPropFlagsCur, 6u);
    EXPECT_EQ(back[0]->m_nSyncPropId, -2);
    EXPECT_EQ(back[0]->m_options.GetSize(), 0);
    EXPECT_EQ(back[1]->m_strValue, L"Lobby <east> & \u00e9");
}

TEST_F(PropertyTest, InstanceSkipsOptionBlocksWhole) {
    // The option block carries a LABEL of its own. If the reader did not skip the block as a
    // whole, Stray would replace Uplink. The VALUE after it shows that reading goes on at the
    // right place.
    const std::string text =
        "<PROPERTY><PROPERTYID>11</PROPERTYID><LABEL>Uplink</LABEL>"
        "<OPTION><OPTIONID>2</OPTIONID><LABEL>Stray</LABEL></OPTION>"
        "<VALUE>x</VALUE></PROPERTY>";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    // Read expects the reader to stand on the PROPERTY tag already, as it does in the loops over
    // whole files.
    ASSERT_TRUE(file.NextTag());
    CProperty p;
    p.Read(file, false);
    EXPECT_EQ(p.m_strLabel, L"Uplink");
    EXPECT_EQ(p.m_strValue, L"x");
    EXPECT_EQ(p.m_options.GetSize(), 0);
}

TEST_F(PropertyTest, BooleanOptionsMadeOnce) {
    auto b = MakeTyped(PROPTYPE_BOOLEAN);
    CTypedPtrArray<CPropertyOption>* options = b->GetOptions();
    ASSERT_TRUE(options);
    ASSERT_EQ(options->GetSize(), 2);
    EXPECT_EQ((*options)[0]->m_nOptionId, 1);
    EXPECT_EQ((*options)[0]->m_strLabel, L"TRUE");
    EXPECT_EQ((*options)[1]->m_nOptionId, 2);
    EXPECT_EQ((*options)[1]->m_strLabel, L"FALSE");
    // The two options are made on the first call. A second call must find them again and not add
    // two more, which would give 4.
    EXPECT_EQ(b->GetOptions()->GetSize(), 2);
    EXPECT_EQ(b->FindOption(2)->m_strLabel, L"FALSE");
    // A type without options answers with a null pointer and not with an empty list.
    EXPECT_EQ(MakeTyped(PROPTYPE_INTEGER)->GetOptions(), nullptr);
    auto list = MakeList();
    list->m_options[2]->m_nPartId = 77;
    // With true as second argument the number is matched against the part id. The same 77 finds
    // nothing as an option id, because the ids only run from 1 to 5.
    EXPECT_EQ(list->FindOption(77, true), list->m_options[2]);
    EXPECT_EQ(list->FindOption(77), nullptr);
}

TEST_F(PropertyTest, SetValueCases) {
    struct Row {
        int32_t type;
        const wchar_t* text;
        // With true the text is an option code, with false it is a label or a plain value. A list
        // takes only codes and labels it has, but a boolean takes others too: code 7 gives FALSE
        // and keeps the 7, and the text yes is stored as it is with code 2.
        bool byCode;
        uint32_t flags;
        // A true result does not mean that the value changed: an unknown label on a list also
        // returns true and leaves old and 9 in place. Only a text set by code returns false here.
        bool result;
        const wchar_t* value;
        const wchar_t* code;
    } rows[] = {
        {PROPTYPE_LIST, L"3", true, 0, true, L"40G QSFP", L"3"},
        {PROPTYPE_LIST, L"10GBASE-T", false, 0, true, L"10GBASE-T", L"5"},
        {PROPTYPE_LIST, L"0", true, 0, true, L"", L""},           // code 0 clears
        {PROPTYPE_LIST, L"", false, 0, true, L"", L""},
        {PROPTYPE_LIST, L"Nope", false, 0, true, L"old", L"9"},   // unknown label: value stays, true
        {PROPTYPE_LIST, L"99", true, 0, true, L"old", L"9"},
        {PROPTYPE_LIST, L"10g sfp+", false, 0, true, L"old", L"9"},  // labels match exactly
        {PROPTYPE_BOOLEAN, L"1", true, 0, true, L"TRUE", L"1"},
        {PROPTYPE_BOOLEAN, L"7", true, 0, true, L"FALSE", L"7"},
        {PROPTYPE_BOOLEAN, L"TRUE", false, 0, true, L"TRUE", L"1"},
        {PROPTYPE_BOOLEAN, L"yes", false, 0, true, L"yes", L"2"},
        {PROPTYPE_TEXT, L"abc", false, 0, true, L"abc", L""},
        {PROPTYPE_TEXT, L"abc", true, 0, false, L"old", L"9"},   // by code on a text: false, unchanged
        {PROPTYPE_INTEGER, L"12", false, 0, true, L"12", L""},
        {PROPTYPE_LIST, L"3", true, RULE_EFFECT_NOCHANGE, true, L"old", L"9"},
        {PROPTYPE_LIST, L"Label", false, RULE_EFFECT_LABEL, true, L"old", L"9"},
    };
    for (const Row& r : rows) {
        auto p = r.type == PROPTYPE_LIST ? MakeList() : MakeTyped(r.type);
        // The starting pair is no option of the list, so a row that expects old and 9 proves that
        // nothing was written.
        p->m_strValue = L"old";
        p->m_strCode = L"9";
        EXPECT_EQ(p->SetValue(r.text, r.byCode, r.flags), r.result) << CString(r.text).ToUtf8();
        EXPECT_EQ(p->m_strValue, r.value) << CString(r.text).ToUtf8();
        EXPECT_EQ(p->m_strCode, r.code) << CString(r.text).ToUtf8();
    }
}

TEST_F(PropertyTest, SetValueEffectFlags) {
    auto p = MakeList();
    p->SetValue(L"2", true);
    // NOCHANGE keeps the value while the other effects still apply: HIDE sets the hidden flag and
    // LOCK the read-only flag. The empty text therefore does not clear option 2.
    EXPECT_TRUE(p->SetValue(L"", true, RULE_EFFECT_HIDE | RULE_EFFECT_LOCK | RULE_EFFECT_NOCHANGE));
    EXPECT_EQ(p->m_dwPropFlagsCur, PROPFLAG_HIDDEN | PROPFLAG_READONLY);
    EXPECT_EQ(p->m_strCode, L"2");

    // With GRAYOPT or HIDEOPT the text names the option to mark and not a new value. Graying
    // clears m_bEnabled and hiding sets m_bExcluded; the other mark stays as it was.
    EXPECT_TRUE(p->SetValue(L"3", true, RULE_EFFECT_GRAYOPT));
    EXPECT_FALSE(p->m_options[2]->m_bEnabled);
    EXPECT_FALSE(p->m_options[2]->m_bExcluded);
    EXPECT_EQ(p->m_strCode, L"2");  // not the current one
    EXPECT_TRUE(p->SetValue(L"2", true, RULE_EFFECT_HIDEOPT));
    EXPECT_TRUE(p->m_options[1]->m_bExcluded);
    EXPECT_TRUE(p->m_options[1]->m_bEnabled);
    EXPECT_EQ(p->m_strCode, L"");   // was current: cleared

    // Several effects can share one text, and each reads it in its own way: the label takes the
    // words, the minimum takes the number in them.
    p->SetValue(L"New label", false, RULE_EFFECT_LABEL | RULE_EFFECT_MINVAL);
    EXPECT_EQ(p->m_strLabel, L"New label");
    EXPECT_EQ(p->m_fValueMin, 0.0);  // "New label" reads as 0
    // Here 2.5 is a number for both limits and plain text for the tooltip.
    p->SetValue(L"2.5", false, RULE_EFFECT_MINVAL | RULE_EFFECT_MAXVAL | RULE_EFFECT_TOOLTIP);
    EXPECT_EQ(p->m_fValueMin, 2.5);
    EXPECT_EQ(p->m_fValueMax, 2.5);
    EXPECT_EQ(p->m_strTooltip, L"2.5");
}

TEST_F(PropertyTest, CopyValueFromCases) {
    // Each row copies a source of one type into a target of another. A list tries the label before
    // the code: 40G QSFP with code 5 ends as code 3. A number keeps its text unchanged when it
    // reads as a number or is empty, spaces and sign included, but 12 m clears value and code. For
    // a boolean the text decides: Yes gives TRUE, while y gives FALSE although its code is 1.
    struct Row {
        int32_t targetType;
        int32_t sourceType;
        const wchar_t* value;
        const wchar_t* code;
        const wchar_t* wantValue;
        const wchar_t* wantCode;
    } rows[] = {
        {PROPTYPE_LIST, PROPTYPE_LIST, L"40G QSFP", L"5", L"40G QSFP", L"3"},    // label first
        {PROPTYPE_LIST, PROPTYPE_LIST, L"gone", L"5", L"10GBASE-T", L"5"},       // then the code
        {PROPTYPE_LIST, PROPTYPE_TEXT, L"gone", L"77", L"", L""},
        {PROPTYPE_INTEGER, PROPTYPE_TEXT, L" +12.5 ", L"x", L" +12.5 ", L"x"},
        {PROPTYPE_DECIMAL, PROPTYPE_TEXT, L"", L"c", L"", L"c"},
        {PROPTYPE_INTEGER, PROPTYPE_TEXT, L"12 m", L"x", L"", L""},
        {PROPTYPE_BOOLEAN, PROPTYPE_LIST, L"Yes", L"1", L"TRUE", L"1"},
        {PROPTYPE_BOOLEAN, PROPTYPE_LIST, L"y", L"1", L"FALSE", L"2"},
        {PROPTYPE_BOOLEAN, PROPTYPE_BOOLEAN, L"TRUE", L"1", L"TRUE", L"1"},
        {PROPTYPE_TEXT, PROPTYPE_LIST, L"abc", L"4", L"abc", L"4"},
    };
    for (const Row& r : rows) {
        // Typed targets start with a value and a code, so a copy that did nothing would be
        // noticed. A list target starts without a chosen option.
        auto target = r.targetType == PROPTYPE_LIST ? MakeList() : MakeTyped(r.targetType, L"before", L"b");
        auto source = MakeTyped(r.sourceType, r.value, r.code);
        target->CopyValueFrom(*source);
        EXPECT_EQ(target->m_strValue, r.wantValue) << CString(r.value).ToUtf8();
        EXPECT_EQ(target->m_strCode, r.wantCode) << CString(r.value).ToUtf8();
    }
}

TEST_F(PropertyTest, ClearValueAndRestoreDefault) {
    struct Row {
        // The two flags only work in steps. Without CLEAR_TO_DEFAULT the value is emptied, even if
        // CLEAR_TO_FIRST is set; with it alone the default returns; with both, the first available
        // option is taken.
        uint32_t flags2;
        const wchar_t* value;
        const wchar_t* code;
    } rows[] = {
        {0, L"", L""},
        {PROPFLAG2_CLEAR_TO_DEFAULT, L"10G SFP+", L"2"},
        {PROPFLAG2_CLEAR_TO_DEFAULT | PROPFLAG2_CLEAR_TO_FIRST, L"40G QSFP", L"3"},  // 2 disabled, header skipped
        {PROPFLAG2_CLEAR_TO_FIRST, L"", L""},
    };
    for (const Row& r : rows) {
        auto p = MakeList();
        p->m_dwFlags2 = r.flags2;
        // Option 2 is the default and is disabled here. The default is restored all the same, but
        // the search for the first available option passes over it and takes option 3.
        p->m_options[1]->m_bEnabled = 0;
        p->SetValue(L"5", true);
        p->ClearValue();
        EXPECT_EQ(p->m_strValue, r.value) << r.flags2;
        EXPECT_EQ(p->m_strCode, r.code) << r.flags2;
    }
    auto p = MakeList();
    p->m_dwFlags2 = PROPFLAG2_CLEAR_TO_DEFAULT | PROPFLAG2_CLEAR_TO_FIRST;
    for (CPropertyOption* o : p->m_options) o->m_bExcluded = 1;
    // Setting by code still accepts an excluded option; the marks do not stop SetValue.
    p->SetValue(L"5", true);
    p->ClearValue();
    EXPECT_EQ(p->m_strCode, L"5");  // nothing available: the value stays

    p->m_dwPropFlagsDef = 0x84;
    p->m_dwPropFlagsCur = 0x3;
    // The current flags are replaced and not merged: merging 0x3 with 0x84 would give 0x87. The
    // default value returns too, although every option is still excluded.
    p->RestoreDefault();
    EXPECT_EQ(p->m_dwPropFlagsCur, 0x84u);
    EXPECT_EQ(p->m_strValue, L"10G SFP+");
    EXPECT_EQ(p->m_strCode, L"2");
}

TEST_F(PropertyTest, OptionMarks) {
    auto p = MakeList();
    p->SetValue(L"3", true);
    // The second argument chooses the mark, false for disabled and true for excluded. The third
    // asks for the value to be cleared if the option is the current one; with false, code 3 stays.
    p->DisableOption(3, false, false);
    EXPECT_FALSE(p->m_options[2]->m_bEnabled);
    EXPECT_EQ(p->m_strCode, L"3");
    // This check is not a pure query: it empties the value when it finds the current option
    // disabled. That is why the same call right after it succeeds.
    EXPECT_FALSE(p->IsCurrentOptionValid());  // disabled current option: cleared
    EXPECT_EQ(p->m_strCode, L"");
    EXPECT_TRUE(p->IsCurrentOptionValid());   // code 0

    p->EnableOption(3, false);
    EXPECT_TRUE(p->m_options[2]->m_bEnabled);
    p->SetValue(L"3", true);
    EXPECT_TRUE(p->IsCurrentOptionValid());
    // Option 5 is not the current one, so asking to clear has no effect on code 3. The same call
    // for option 3 then does empty it.
    p->DisableOption(5, true, true);
    EXPECT_TRUE(p->m_options[4]->m_bExcluded);
    EXPECT_EQ(p->m_strCode, L"3");
    p->DisableOption(3, true, true);
    EXPECT_EQ(p->m_strCode, L"");

    p->DisableOption(2, false, false);
    // The id -1 stands for all options. With true only the exclusions are lifted, so option 2
    // stays disabled until the second call with false.
    p->EnableOption(-1, true);  // exclusions only
    for (CPropertyOption* o : p->m_options) EXPECT_FALSE(o->m_bExcluded);
    EXPECT_FALSE(p->m_options[1]->m_bEnabled);
    p->EnableOption(-1, false);
    for (CPropertyOption* o : p->m_options) EXPECT_TRUE(o->m_bEnabled);

    p->m_strValue = L"keep";
    p->m_strCode = L"42";
    EXPECT_FALSE(p->IsCurrentOptionValid());  // no such option: the value is kept
    EXPECT_EQ(p->m_strValue, L"keep");

    auto text = MakeTyped(PROPTYPE_TEXT, L"a", L"3");
    // A text property has no options to mark. Its code 3 matches the id by number only, and its
    // value is left alone.
    text->DisableOption(3, true, false);
    EXPECT_EQ(text->m_strValue, L"a");
    EXPECT_TRUE(text->IsCurrentOptionValid());
}

TEST_F(PropertyTest, RefreshFromCatalog) {
    auto def = MakeList();
    def->m_strLabel = L"Uplink (new)";
    def->m_strTooltip = L"tip";
    def->m_strGroupLabel = L"HW";
    def->m_nGroupId = 4;
    def->m_nGroupSequence = 9;
    def->m_fValueMin = 1;
    def->m_fValueMax = 8;
    def->m_nPartId = 66;
    def->m_strOptionDependencies = L"1,0x4,0x1|";
    // All bits are set on the catalog side so that the result shows which ones a refresh lets
    // through: 0x308041 for these flags. The same is done for the second flag word, without its
    // reorder bit.
    def->m_dwPropFlagsDef = 0xFFFFFFFF;
    def->m_dwFlags2 = 0xFFFFFFFF & ~PROPFLAG2_REORDER_OPTIONS;
    def->m_options[2]->m_strLabel = L"40G QSFP28";
    def->m_options[2]->m_strToken = L"Q";
    // Option flags are combined from both sides. The catalog gives 0x70001 and the property holds
    // 0x8; the result is 0x70008, so 0x70000 is taken over, the property's 0x8 is kept and the
    // catalog's 0x1 is dropped.
    def->m_options[2]->m_dwFlags = 0x70001;
    // Catalog order: 5, 2, 3, 6 (options 1 and 4 gone, 6 new).
    def->m_options.RemoveAt(3);
    def->m_options.RemoveAt(0);
    // The two removals went from the higher index to the lower, so the first did not shift the
    // second. They leave 2, 3, 5; index 2 is thus option 5, and putting it in front gives 5, 2, 3.
    CPropertyOption* moved = def->m_options.Detach(2);
    def->m_options.InsertAt(0, moved);
    AddOption(*def, 6, L"New");

    auto p = MakeList();
    p->m_dwPropFlagsDef = 0x1;
    p->m_dwFlags2 = PROPFLAG2_REORDER_OPTIONS | 0x10;
    p->m_options[2]->m_dwFlags = 0x8;
    // One option is excluded and another disabled beforehand, to show that a refresh clears both
    // marks.
    p->m_options[2]->m_bExcluded = 1;
    p->m_options[1]->m_bEnabled = 0;
    p->m_strValue = L"mine";
    p->m_bReady = 0;
    p->RefreshFromCatalog(def.get());
    EXPECT_EQ(p->m_strLabel, L"Uplink (new)");
    EXPECT_EQ(p->m_strTooltip, L"tip");
    EXPECT_EQ(p->m_strGroupLabel, L"HW");
    EXPECT_EQ(p->m_nGroupId, 4);
    EXPECT_EQ(p->m_nGroupSequence, 9);
    EXPECT_EQ(p->m_fValueMax, 8.0);
    EXPECT_EQ(p->m_nPartId, 66);
    EXPECT_EQ(p->m_strOptionDependencies, L"1,0x4,0x1|");
    EXPECT_EQ(p->m_dwPropFlagsDef, 0x308041u);
    // The current flags are set from the refreshed defaults, so both words end up the same.
    EXPECT_EQ(p->m_dwPropFlagsCur, 0x308041u);
    EXPECT_EQ(p->m_dwFlags2, 0x800017u);  // the reorder bit is cleared
    EXPECT_EQ(p->m_strValue, L"mine");    // no fixed value
    EXPECT_EQ(p->m_bReady, 1);
    // The property's own options are put in catalog order and those missing from the catalog are
    // dropped. Option 6, which only the catalog has, is not added.
    ASSERT_EQ(p->m_options.GetSize(), 3);
    EXPECT_EQ(p->m_options[0]->m_nOptionId, 5);
    EXPECT_EQ(p->m_options[1]->m_nOptionId, 2);
    EXPECT_EQ(p->m_options[2]->m_nOptionId, 3);
    EXPECT_EQ(p->m_options[2]->m_strLabel, L"40G QSFP28");
    EXPECT_EQ(p->m_options[2]->m_strToken, L"Q");
    EXPECT_EQ(p->m_options[2]->m_dwFlags, 0x70008u);
    for (CPropertyOption* o : p->m_options) {
        EXPECT_TRUE(o->m_bEnabled);
        EXPECT_FALSE(o->m_bExcluded);
    }

    auto fixed = MakeTyped(PROPTYPE_INTEGER, L"5");
    fixed->m_strValueDef = L"3";
    fixed->m_dwPropFlagsDef = PROPFLAG_FIXED_VALUE;
    fixed->m_dwPropFlagsCur = 0x1;
    fixed->m_strLabel = L"own";
    // A null definition is allowed: the label stays as it is, but the flags are still reset to
    // their defaults, and the fixed-value flag brings back the default value 3 in place of 5.
    fixed->RefreshFromCatalog(nullptr);
    EXPECT_EQ(fixed->m_strValue, L"3");
    EXPECT_EQ(fixed->m_dwPropFlagsCur, PROPFLAG_FIXED_VALUE);
    EXPECT_EQ(fixed->m_strLabel, L"own");

    auto keep = MakeList();
    keep->m_dwFlags2 = 0;
    keep->RefreshFromCatalog(def.get());
    EXPECT_EQ(keep->m_options.GetSize(), 5);  // no reorder without the bit
}

TEST_F(PropertyTest, Availability) {
    CEquipment item;
    auto p = MakeList();
    EXPECT_TRUE(p->IsAvailable(&item, true));
    p->m_dwPropFlagsCur = PROPFLAG_HIDDEN;
    EXPECT_FALSE(p->IsAvailable(&item, false));
    p->m_dwPropFlagsCur = 0;

    // A port-specific member is hidden only when asked.
    p->m_dwPropFlagsDef = PROPFLAG_QUANTITY_MODE;
    // The port-member flag is tested together with the quantity-mode flag in the defaults. The
    // second argument then decides: true hides the property and false leaves it available.
    p->m_dwFlags2 = PROPFLAG2_PORT_MEMBER;
    EXPECT_FALSE(p->IsAvailable(&item, true));
    EXPECT_TRUE(p->IsAvailable(&item, false));
    p->m_dwFlags2 = 0;

    // A group header counts only while one of its members is offered.
    CPropertyOption* optical = p->m_options[0];
    // The members of a header are the options after it up to the next header, so Optical covers 2
    // and 3, and Copper covers 5. The header needs the property as an argument to look at them.
    EXPECT_TRUE(optical->IsAvailable(&item, p.get(), 0));
    p->m_options[1]->m_bExcluded = 1;
    p->m_options[2]->m_bExcluded = 1;
    EXPECT_FALSE(optical->IsAvailable(&item, p.get(), 0));
    EXPECT_TRUE(p->m_options[3]->IsAvailable(&item, p.get(), 0));
    EXPECT_TRUE(p->IsAvailable(&item, false));
    p->m_options[4]->m_bExcluded = 1;
    EXPECT_FALSE(p->IsAvailable(&item, false));  // only headers left
    // Without a property there is no list in which to find members, so the header does not count
    // as available.
    EXPECT_FALSE(optical->IsAvailable(&item, nullptr, 0));

    // 0x100 cancels the header meaning.
    auto q = MakeList();
    q->m_options[0]->m_dwFlags = OPTFLAG_GROUP_HEADER | OPTFLAG_NO_TOOLTIP;
    q->m_options[1]->m_bExcluded = 1;
    q->m_options[2]->m_bExcluded = 1;
    EXPECT_TRUE(q->m_options[0]->IsAvailable(&item, q.get(), 0));

    auto empty = MakeList();
    // A list without options has nothing to offer and is not available; a text property needs
    // none.
    empty->m_options.RemoveAll();
    EXPECT_FALSE(empty->IsAvailable(&item, false));
    EXPECT_TRUE(MakeTyped(PROPTYPE_TEXT)->IsAvailable(&item, false));
}

TEST_F(PropertyTest, CopyResetsRunTimeState) {
    auto p = MakeList();
    // The pointer is a non-null mark that the copy must not take over. It points to no real button
    // and is never dereferenced here.
    p->m_buttons[0] = reinterpret_cast<CPropertyButton*>(p.get());  // marker only
    p->m_nRunTime[2] = 5;
    p->m_nViewValue1 = 7;
    p->m_labelCache.push_back({1, 2, 3, L"cached"});
    p->m_strOptionDependencies = L"x|";
    p->m_options[1]->m_bEnabled = 0;
    p->m_options[1]->m_nValue2 = 8;
    p->m_options[2]->m_bExcluded = 1;
    CProperty copy(*p);
    EXPECT_EQ(copy.m_buttons[0], nullptr);
    EXPECT_EQ(copy.m_nRunTime[2], 0);
    // Not all run-time looking fields are reset: the buttons and m_nRunTime start afresh, while
    // m_nViewValue1 and the label cache are copied.
    EXPECT_EQ(copy.m_nViewValue1, 7);
    EXPECT_EQ(copy.m_strOptionDependencies, L"x|");
    ASSERT_EQ(copy.m_labelCache.size(), 1u);
    ASSERT_EQ(copy.m_options.GetSize(), 5);
    // The options are copied as objects of their own, so a later change to one property does not
    // touch the other.
    EXPECT_NE(copy.m_options[1], p->m_options[1]);
    EXPECT_EQ(copy.m_options[1]->m_nValue2, 8);
    // The options' marks are fields like the others: a clone keeps what a
    // rule disabled or excluded until the rules run again.
    EXPECT_FALSE(copy.m_options[1]->m_bEnabled);
    EXPECT_FALSE(copy.m_options[1]->m_bExcluded);
    EXPECT_TRUE(copy.m_options[2]->m_bEnabled);
    EXPECT_TRUE(copy.m_options[2]->m_bExcluded);
    // The marker is taken out again, so p is not destroyed with a false button pointer in place.
    p->m_buttons[0] = nullptr;
}

// Adds a message box recorder to the application set-up, so that a refused entry can be checked by
// the box it raises as well as by its result.
class PropertyValidation : public testsupport::AppFixture {
protected:
    testsupport::MessageBoxRecorder m_boxes;

    // Expects a refusal with one box of the given text and icon, and a value that stays as it was.
    // The equipment may be null for checks that need no other property.
    void ExpectRefused(CProperty& p, const wchar_t* text, CEquipment* item, const wchar_t* message,
                       uint32_t icon = MB_ICONERROR) {
        // A copy is needed because the comparison after the call must use the value from before
        // it.
        const CString before = p.m_strValue;
        EXPECT_FALSE(p.ValidateEnteredValue(text, item)) << CString(text).ToUtf8();
        const MessageBoxRequest box = m_boxes.TakeOne();
        EXPECT_EQ(box.text.ToUtf8(), CString(message).ToUtf8());
        // The style also carries other bits, such as the buttons, so the icon is masked out before
        // it is compared.
        EXPECT_EQ(box.style & MB_ICONMASK, icon);
        EXPECT_EQ(p.m_strValue, before);
    }
};

TEST_F(PropertyValidation, Limits) {
    auto n = MakeTyped(PROPTYPE_INTEGER, L"4");
    n->m_fValueMin = 0;
    n->m_fValueMax = 10;
    n->m_dwFlags2 = PROPFLAG2_EVEN;
    // 11 is both too large and odd, and the message names the limit: the limits are checked before
    // parity. The entry -1 below shows the same for the minimum.
    ExpectRefused(*n, L"11", nullptr, L"Value entered for Count must be <= 10");
    ExpectRefused(*n, L"3", nullptr, L"Value entered for Count must be an even number");
    ExpectRefused(*n, L"-1", nullptr, L"Value entered for Count must be >= 0");
    EXPECT_TRUE(n->ValidateEnteredValue(L"0", nullptr));
    EXPECT_TRUE(n->ValidateEnteredValue(L"abc", nullptr));  // reads as 0
    EXPECT_TRUE(n->ValidateEnteredValue(L"10", nullptr));
    n->m_dwFlags2 = PROPFLAG2_ODD;
    ExpectRefused(*n, L"4", nullptr, L"Value entered for Count must be an odd number");
    // Zero is accepted under the odd rule as well as under the even one.
    EXPECT_TRUE(n->ValidateEnteredValue(L"0", nullptr));

    auto d = MakeTyped(PROPTYPE_DECIMAL, L"1");
    d->m_strLabel = L"Gain";
    d->m_fValueMin = 1;
    d->m_fValueMax = 1;
    EXPECT_TRUE(d->ValidateEnteredValue(L"-50", nullptr));  // equal limits apply to nothing
    EXPECT_TRUE(d->ValidateEnteredValue(L"5000", nullptr));
    // The minimum flag makes that limit count even though both limits are 1. The maximum still
    // does not apply, so 5000 passes.
    d->m_dwFlags2 = PROPFLAG2_MIN;
    ExpectRefused(*d, L"0.5", nullptr, L"Value entered for Gain must be >= 1.00");
    EXPECT_TRUE(d->ValidateEnteredValue(L"5000", nullptr));
    d->m_dwFlags2 = PROPFLAG2_MAX;
    d->m_fValueMax = 2.126;
    // Limits of a decimal are shown with two places, so 2.126 appears as 2.13, while the
    // comparison uses the exact limit. An integer's limits are shown without places.
    ExpectRefused(*d, L"3", nullptr, L"Value entered for Gain must be <= 2.13");
    EXPECT_TRUE(d->ValidateEnteredValue(L"2.1260001", nullptr));  // within 2^-23
}

TEST_F(PropertyValidation, SyncedSetAndConnectionLength) {
    CEquipment item;
    // The equipment's list holds these properties; the plain pointers are kept only to change them
    // between the checks.
    auto* synced = new CProperty;
    synced->m_nPropertyId = SYSPROP_CREATE_SYNCED_SET;
    synced->m_nDataType = PROPTYPE_BOOLEAN;
    synced->m_strCode = L"2";
    item.m_properties.Add(synced);
    auto* multiplier = new CProperty;
    multiplier->m_nPropertyId = SYSPROP_QUANTITY_MULTIPLIER;
    multiplier->m_nDataType = PROPTYPE_INTEGER;
    multiplier->m_strValue = L"1001";
    item.m_properties.Add(multiplier);

    // Switching the synced set on looks up the multiplier in the same equipment. 1001 is refused,
    // and 1000 is the largest that passes.
    ExpectRefused(*synced, L"1", &item, L"Synced set quantity cannot exceed 1000.");
    multiplier->m_strValue = L"1000";
    EXPECT_TRUE(synced->ValidateEnteredValue(L"1", &item));
    EXPECT_TRUE(synced->ValidateEnteredValue(L"2", &item));

    synced->m_strCode = L"1";
    // The rule also works from the other side: with the synced set on, code 1, the multiplier
    // itself is limited. With it off, or without equipment, 5000 is accepted.
    ExpectRefused(*multiplier, L"1001", &item, L"Synced set quantity cannot exceed 1000.");
    EXPECT_TRUE(multiplier->ValidateEnteredValue(L"1000", &item));
    synced->m_strCode = L"2";
    EXPECT_TRUE(multiplier->ValidateEnteredValue(L"5000", &item));
    EXPECT_TRUE(multiplier->ValidateEnteredValue(L"5000", nullptr));

    auto* plugin = new CProperty;
    plugin->m_nPropertyId = 40;
    // A non-zero sync id on any other property of the equipment is enough to refuse the switch.
    // The multiplier is at 1000 by now, so the quantity limit cannot be the cause.
    plugin->m_nSyncPropId = 12;
    item.m_properties.Add(plugin);
    ExpectRefused(*synced, L"1", &item,
                  L"Cannot convert to a synced set because the equipment is currently using synced plugin configurations.",
                  MB_ICONINFORMATION);

    CProperty length;
    length.m_nPropertyId = SYSPROP_CONN_LENGTH;
    length.m_nDataType = PROPTYPE_DECIMAL;
    // The length has to be strictly above zero: 0 is refused and 0.001 passes. No equipment is
    // needed for this check.
    ExpectRefused(length, L"0", nullptr, L"Connection length must be greater than zero.");
    ExpectRefused(length, L"-1", nullptr, L"Connection length must be greater than zero.");
    EXPECT_TRUE(length.ValidateEnteredValue(L"0.001", nullptr));
}

TEST_F(PropertyTest, DisplayValueInUserUnits) {
    // A value is converted only if its flag asks for it and its unit differs from the one the
    // system uses. In system 1, 10 in unit 3 is shown as 32.81 of unit 1; in system 2, 10 in unit
    // 1 becomes 3.05 of unit 3. Converted values have two decimals, while others keep their text.
    struct Row {
        int32_t system;
        int32_t units;
        uint32_t flags;
        const wchar_t* value;
        const wchar_t* shown;
    } rows[] = {
        {1, 3, PROPFLAG_CONVERT_UNITS, L"10", L"32.81"},
        {2, 3, PROPFLAG_CONVERT_UNITS, L"10", L"10"},
        {2, 1, PROPFLAG_CONVERT_UNITS, L"10", L"3.05"},
        {2, 2, PROPFLAG_CONVERT_UNITS, L"1", L"2.54"},
        {1, 4, PROPFLAG_CONVERT_UNITS, L"2.54", L"1.00"},
        {1, 3, 0, L"10", L"10"},
        {1, 303, PROPFLAG_CONVERT_UNITS, L"10", L"10"},
        {1, 0, PROPFLAG_CONVERT_UNITS, L"10", L"10"},
    };
    for (const Row& r : rows) {
        // The unit system is a setting outside the property, so it has to be chosen before each
        // value is shown.
        SetUnitSystem(r.system);
        auto p = MakeTyped(PROPTYPE_DECIMAL, r.value);
        p->m_nUnits = r.units;
        p->m_dwPropFlagsDef = r.flags;
        EXPECT_EQ(p->GetDisplayValue(true), r.shown) << r.system << " " << r.units;
        EXPECT_EQ(p->GetDisplayValue(false), r.value);
        CString text = r.value;
        // This call changes the text it is given and must agree with GetDisplayValue; with false,
        // that function returns the stored text.
        p->ConvertToDisplayUnits(text);
        EXPECT_EQ(text, r.shown);
    }
    SetUnitSystem(2);
    // The unit codes map in pairs: system 2 turns 1 into 3, and system 0 turns 3 into 1 and 4 into
    // 2. A code already right for the system, or outside the pairs such as 5, is returned
    // unchanged.
    EXPECT_EQ(ConvertUnitCodeForUnitSystem(1), 3);
    EXPECT_EQ(ConvertUnitCodeForUnitSystem(3), 3);
    SetUnitSystem(0);
    EXPECT_EQ(ConvertUnitCodeForUnitSystem(3), 1);
    EXPECT_EQ(ConvertUnitCodeForUnitSystem(4), 2);
    EXPECT_EQ(ConvertUnitCodeForUnitSystem(5), 5);
}

}  // namespace
