/*
 * Saves a design group to XML and loads it back. Write and Read share Exchange for the group's own
 * fields, while the frame and label items carry theirs in nested elements. The label text lives in
 * the group and is copied to the label item, so the two agree after a read and before a write.
 */
#include "project/EquipGroup.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CEquipGroup, CObject)

namespace {

constexpr int32_t GROUP_ITEM_TYPE = 1;
constexpr uint32_t GROUP_FRAME_FLAGS = 0x1;

}  // namespace

CEquipGroup::CEquipGroup() {
    m_frameItem.m_nType = GROUP_ITEM_TYPE;
    m_frameItem.m_dwFlags = GROUP_FRAME_FLAGS;
    m_labelItem.m_nType = GROUP_ITEM_TYPE;
    m_labelItem.m_strLabel = m_strLabel;
}

// Stops at the first call that returns true, so a tag being read is offered to each field until
// one takes it. Writing reaches all four only while the calls return false.
bool CEquipGroup::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeUInt("COLOR", m_frameItem.m_clrLine);
}

void CEquipGroup::Write(CFileXML& file) {
    m_labelItem.m_strLabel = m_strLabel;
    file.WriteTag("EQUIPGROUP");
    Exchange(file);
    file.WriteTag("FRAMEITEM");
    m_frameItem.ExchangeFields(file);
    file.WriteTag("/FRAMEITEM");
    file.WriteTag("LABELITEM");
    m_labelItem.ExchangeFields(file);
    file.WriteTag("/LABELITEM");
    file.WriteTag("/EQUIPGROUP");
}

void CEquipGroup::Read(CFileXML& file) {
    while (file.NextTag("/EQUIPGROUP")) {
        if (file.IsTag("EQUIPGROUP")) {
            // A nested group was read into a temporary and dropped; skipping it
            // gives the same result.
            ++m_nNestedGroups;
            file.SkipBlock("EQUIPGROUP");  // iterative: deep nesting cannot exhaust the stack
        } else if (file.IsTag("FRAMEITEM")) {
            while (file.NextTag("/FRAMEITEM")) m_frameItem.ExchangeFields(file);
        } else if (file.IsTag("LABELITEM")) {
            while (file.NextTag("/LABELITEM")) m_labelItem.ExchangeFields(file);
        } else {
            Exchange(file);
        }
    }
    m_labelItem.m_strLabel = m_strLabel;
}
