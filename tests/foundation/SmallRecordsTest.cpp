/*
 * Checks three small record types: a tag and value pair that goes to and from XML, an error
 * message that owns its attachments, and a lookup list of keys and numbers. The XML tests go
 * through two helpers that write a record to a memory buffer and read it back from text. The
 * ownership test counts destructor calls through a small helper object.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ErrorMsg.h"
#include "foundation/FileXML.h"
#include "foundation/LookUp.h"
#include "foundation/TagVal.h"

namespace {

// The same Serialize call writes and reads, depending on the mode of the file. When writing, one
// call puts out the whole record.
std::string WriteTagVal(CTagVal& tv) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    out.WriteTag("TAG");
    tv.Serialize(out);
    out.WriteTag("/TAG");
    // Close comes before the buffer is read, and the length it returns bounds the copy, so no
    // terminator is needed.
    const uint32_t length = out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), length);
}

// When reading, Serialize is called once per child tag, with the file standing on that tag, until
// the closing tag ends the inner loop. Text without a TAG gives back a default record.
CTagVal ReadTagVal(const std::string& text) {
    CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    CTagVal tv;
    while (in.NextTag())
        if (in.IsTag("TAG"))
            while (in.NextTag("/TAG")) tv.Serialize(in);
    return tv;
}

// Adds one to the caller's counter when destroyed, so a missed delete leaves the count too low.
// The counter must outlive the object.
struct Counted : CObject {
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    int* m_deleted;
};

}  // namespace

TEST(TagValTest, WritesTagIdAndValueAlwaysAndFlagsWhenSet) {
    CTagVal tv;
    tv.m_nTagId = 7;
    // FLAGS 0 is left out; an empty VALUE is still written.
    EXPECT_EQ(WriteTagVal(tv), "<TAG>\n<TAGID>7</TAGID>\n<VALUE></VALUE>\n</TAG>\n");
    tv.m_strValue = L"\u00C9tage 3";
    tv.m_dwFlags = 0x11;
    const std::string text = WriteTagVal(tv);
    // The flags are written in decimal, 0x11 as 17, and the accented letter as its two UTF-8
    // bytes.
    EXPECT_EQ(text, "<TAG>\n<TAGID>7</TAGID>\n<VALUE>\xC3\x89tage 3</VALUE>\n<FLAGS>17</FLAGS>\n</TAG>\n");

    const CTagVal back = ReadTagVal(text);
    EXPECT_EQ(back.m_nTagId, 7u);
    EXPECT_EQ(back.m_strValue, L"\u00C9tage 3");
    EXPECT_EQ(back.m_dwFlags, 0x11u);
}

TEST(TagValTest, ReadsFieldsInAnyOrderAndSkipsUnknownOnes) {
    // The reader also takes hexadecimal with a 0x prefix, though the writer does not produce it.
    // The unknown EXTRA must be passed over without losing the VALUE behind it.
    const CTagVal tv = ReadTagVal("<TAG>\n<FLAGS>0x4</FLAGS>\n<EXTRA>1</EXTRA>\n<VALUE>v</VALUE>\n<TAGID>12</TAGID>\n</TAG>\n");
    EXPECT_EQ(tv.m_nTagId, 12u);
    EXPECT_EQ(tv.m_strValue, L"v");
    EXPECT_EQ(tv.m_dwFlags, 4u);
    const CTagVal empty = ReadTagVal("<TAG>\n</TAG>\n");
    EXPECT_EQ(empty.m_nTagId, 0u);
    EXPECT_EQ(empty.m_dwFlags, 0u);
}

TEST(TagValTest, CopyConstructorCopiesAllFields) {
    CTagVal tv;
    tv.m_nTagId = 3;
    tv.m_strValue = L"x";
    tv.m_dwFlags = 9;
    const CTagVal copy(tv);
    EXPECT_EQ(copy.m_nTagId, 3u);
    EXPECT_EQ(copy.m_strValue, L"x");
    EXPECT_EQ(copy.m_dwFlags, 9u);
    EXPECT_STREQ(copy.GetRuntimeClass()->m_lpszClassName, "CTagVal");
}

TEST(ErrorMsgTest, StartsEmptyAndDeletesItsAttachmentsOnce) {
    int deleted = 0;
    {
        CErrorMsg msg;
        EXPECT_EQ(msg.m_nKey, 0);
        EXPECT_EQ(msg.m_nKind, 0);
        EXPECT_EQ(msg.m_nSeverity, 0);
        EXPECT_TRUE(msg.m_strMessage.IsEmpty());
        EXPECT_EQ(msg.m_pAttachment1, nullptr);
        msg.m_pAttachment1 = new Counted(&deleted);
        msg.m_pAttachment3 = new Counted(&deleted);
    }
    EXPECT_EQ(deleted, 2);
    CObject* owned = new CErrorMsg;
    static_cast<CErrorMsg*>(owned)->m_pAttachment2 = new Counted(&deleted);
    delete owned;  // through the base, as an owning list deletes it
    EXPECT_EQ(deleted, 3);
}

TEST(LookUpTest, GetSetAndAppend) {
    CLookUp lookup;
    // A missing key answers 0, so the caller cannot tell it from a key stored with 0.
    EXPECT_EQ(lookup.GetValue(uintptr_t(5)), 0);
    lookup.SetValue(uintptr_t(5), 0);
    EXPECT_EQ(lookup.GetValue(uintptr_t(5)), 0);
    lookup.SetValue(uintptr_t(5), 8);
    EXPECT_EQ(lookup.GetValue(uintptr_t(5)), 8);
    // Setting the same key twice leaves one pair: SetValue replaces, it does not add.
    EXPECT_EQ(lookup.m_pairs.size(), 1u);

    // Append does not look for the key first, and lookups stop at the first match.
    lookup.Append(uintptr_t(5), 99);  // a duplicate: the first pair still answers
    EXPECT_EQ(lookup.m_pairs.size(), 2u);
    EXPECT_EQ(lookup.GetValue(uintptr_t(5)), 8);
    lookup.SetValue(uintptr_t(5), 1);  // and is the one replaced
    EXPECT_EQ(lookup.m_pairs[0].second, 1);
    EXPECT_EQ(lookup.m_pairs[1].second, 99);

    int object = 0;
    lookup.SetValue(&object, -4);
    EXPECT_EQ(lookup.GetValue(&object), -4);
    // A pointer is turned into a number by Key, so both forms find the same pair.
    EXPECT_EQ(lookup.GetValue(CLookUp::Key(&object)), -4);
}
