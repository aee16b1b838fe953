/*
 * Reads and writes drawing items, which may hold further items of the same type. Read and Write
 * handle the tags and the nesting, while ExchangeFields serves both directions for the scalar
 * fields of one item. Reading recurses for a nested ITEM and settles the element type once the
 * item's closing tag is reached.
 */
#include "catalog/DrawItem.h"

#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"

IMPLEMENT_DYNAMIC(CDrawItem, CObject)

namespace {

// FONTSIZE and LINESIZE carry the low halves of the packed words in points.
void ExchangePackedSize(CFileXML& file, const char* name, uint32_t& word, bool& taken) {
    if (taken) return;
    // A low half of 1000 goes out as 10 points. Reading 10.5 stores 1050 and keeps the high half,
    // where the line word has its angle.
    double points = double(word & 0xFFFFu) / 100.0;
    if (file.ExchangeDouble(name, points)) {
        // Rounding matters because the product can fall just short: 0.29 * 100 is slightly below
        // 29 in a double and would be cut to 28.
        const uint32_t low = uint32_t(RoundToInt64(points * 100.0)) & 0xFFFFu;
        word = (word & 0xFFFF0000u) | low;
        taken = true;
    }
}

}  // namespace

bool CDrawItem::ExchangeFields(CFileXML& file) {
    if (file.IsReading()) {
        // The first text wins; SPEC and a rule label are older forms of it.
        if (file.IsTag("LABEL")) {
            // Read into a local so that the tag is consumed even when the item already has a text.
            CString text;
            file.ExchangeString("LABEL", text);
            if (m_strLabel.IsEmpty()) m_strLabel = text;
            return true;
        }
        if (file.ExchangeString("SPEC", m_strLabel)) return true;
        if (file.IsTag("RULELABEL")) {
            CString text;
            file.ExchangeString("RULELABEL", text);
            // Tests the element type read so far; a plain item drops the text but still takes the
            // tag.
            if (m_nElemType != DRAWITEM_ELEM_PLAIN) m_strLabel = text;
            return true;
        }
    }
    // Shared by both size calls below, so once FONTSIZE has taken the tag, LINESIZE is not tried.
    bool sizeTaken = false;
    const bool taken = file.ExchangeInt("ITEMID", m_nItemId) ||
                       file.ExchangeInt("TYPE", m_nType) ||
                       file.ExchangeUInt("FLAGS", m_dwFlags, true) ||
                       file.ExchangeUInt("STYLE", m_dwStyle) ||
                       file.ExchangeDouble("LOCX1", m_fLocX1) ||
                       file.ExchangeDouble("LOCY1", m_fLocY1) ||
                       file.ExchangeDouble("LOCX2", m_fLocX2) ||
                       file.ExchangeDouble("LOCY2", m_fLocY2) ||
                       file.ExchangeUInt("LINECOLOR", m_clrLine, true) ||
                       file.ExchangeUInt("FILLCOLOR", m_clrFill) ||
                       file.ExchangeUInt("MESHCOLOR", m_clrMesh, true) ||
                       file.ExchangeUInt("LINEANGSIZE", m_dwLineAngSize) ||
                       file.ExchangeUInt("TRANRADIUS", m_dwTranRadius, true) ||
                       file.ExchangeString("FONT", m_strFont) ||
                       file.ExchangeUInt("FONTCOLOR", m_clrFont, true) ||
                       file.ExchangeUInt("FONTANGSIZE", m_dwFontAngSize) ||
                       file.ExchangeUInt("FONTSPACING", m_dwFontSpacing, true) ||
                       file.ExchangeInt("ELEMTYPE", m_nElemType, true) ||
                       file.ExchangeString("CONDITION", m_strCondition, true) ||
                       file.ExchangeInt("DISPORDER", m_nDispOrder) ||
                       file.ExchangeInt("LINKID", m_nLinkId, true) ||
                       file.ExchangeInt("OVERID", m_nOverId, true) ||
                       file.ExchangeUInt("RULEFLAGS", m_dwRuleFlags, true) ||
                       file.ExchangeDouble("OBS_H", m_fObsH, true) ||
                       file.ExchangeDouble("OBS_Z", m_fObsZ, true) ||
                       file.ExchangeUInt64("LAYERCODE", m_qwLayerCode, true) ||
                       (file.IsWriting() && file.ExchangeString("LABEL", m_strLabel, true));
    if (taken) return true;
    ExchangePackedSize(file, "FONTSIZE", m_dwFontAngSize, sizeTaken);
    ExchangePackedSize(file, "LINESIZE", m_dwLineAngSize, sizeTaken);
    return sizeTaken;
}

void CDrawItem::Read(CFileXML& file) { Read(file, 0); }

void CDrawItem::Read(CFileXML& file, int depth) {
    while (file.NextTag("/ITEM")) {
        if (file.IsTag("ITEM")) {
            // The top item has depth 0, so 32 levels of sub-items are kept. The limit also bounds
            // the recursion on deeply nested data.
            if (depth >= kMaxNesting) {
                // Skips the block as a whole, as its own /ITEM would otherwise end this loop
                // early.
                file.SkipBlock("ITEM");
                continue;
            }
            auto* sub = new CDrawItem;
            sub->m_bNested = 1;
            m_subItems.Add(sub);
            sub->Read(file, depth + 1);
        } else {
            // The SUBITEMARRAY tags that Write puts round the sub-items match no field, so they
            // pass through here without effect.
            ExchangeFields(file);
        }
    }
    // Has to wait for the end of the loop, since FLAGS may follow ELEMTYPE in the record.
    if (m_nElemType == DRAWITEM_ELEM_KEPT_WITH_FLAG && !(m_dwFlags & DRAWITEM_FLAG_SQUARE_ENDS))
        m_nElemType = DRAWITEM_ELEM_PLAIN;
}

void CDrawItem::Write(CFileXML& file) {
    file.WriteTag("ITEM");
    // The item's own fields go out before its sub-items. The nesting mark is not written; Read
    // sets it again from the position.
    ExchangeFields(file);
    if (!m_subItems.IsEmpty()) {
        file.WriteTag("SUBITEMARRAY");
        for (CDrawItem* sub : m_subItems) sub->Write(file);
        file.WriteTag("/SUBITEMARRAY");
    }
    file.WriteTag("/ITEM");
}
