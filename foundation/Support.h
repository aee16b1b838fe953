#pragma once
// The support object: shared drawing resources and reference tables of one
// control, and a few list operations on catalog and project records.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "foundation/CurrencyTable.h"
#include "foundation/TextUtil.h"

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "platform/draw/DC.h"
#include "platform/draw/Gdi.h"
#include "platform/draw/ImageList.h"

// One labelled entry of the support object: an id and its label.
class CLabelEntry : public CObject {
public:
    CLabelEntry() = default;
    CLabelEntry(int32_t id, const CString& label) : m_nId(id), m_strLabel(label) {}
    ~CLabelEntry() override = default;

    int32_t m_nId = 0;
    CString m_strLabel;
};

class CLineItem;

class CSupport {
public:
    // Adds a quote line to a list, into the first equal line there (its
    // definition is the quote code's, pricing/LineItemMerge.cpp). With copy
    // the caller keeps its line; without, the list takes or deletes it.
    static void MergeLineItem(CLineItem* item, CTypedPtrArray<CLineItem>& list, bool copy, bool extra);
    // The same for a line with its tree: sub-lines that are not included
    // are merged on their own.
    static void MergeLineItems(CLineItem* item, CTypedPtrArray<CLineItem>& list, bool copy, bool extra);

    // The argument is the framework's and unused.
    explicit CSupport(int unused = 0);
    virtual ~CSupport();
    CSupport(const CSupport&) = delete;
    CSupport& operator=(const CSupport&) = delete;

    // Appends the line and then, depth first in order, its sub-lines
    // (m_subLines) and theirs to the flat list, which owns nothing.
    template <class Line>
    static void CollectTree(Line* line, std::vector<Line*>& list) {
        if (line == nullptr) return;
        list.push_back(line);
        for (Line* sub : line->m_subLines) CollectTree(sub, list);
    }

    // The stock white brush below Windows version class 6; else the object's
    // own brush of 0xF9F9F9, made on the first call and kept (none when it
    // cannot be made; the next call tries again).
    HBRUSH GetDialogBrush();

    // Kind 1: the label of the first labelled entry with the id; kind 4: the
    // label of the last user image of the deployment settings with the id;
    // empty text for other kinds and when nothing matches.
    CString GetItemLabel(int32_t kind, int32_t id) const;

    // A font of the style, made on first use and owned by the support object
    // for its life: one per style, so a caller's font stays valid whatever
    // style another caller asks for next.
    CFont* GetFont(const CString& face, int32_t height, int32_t angle, bool bold, bool italic, bool underline);
    // The three display fonts: the views' default text, the list text and the
    // header text.
    CFont* GetStandardFont() { return &m_fontStandard; }
    CFont* GetHeaderFont() { return &m_fontHeader; }

    // Empties the target (deleting its records), then appends a copy of each
    // source record in order.
    template <class List>
    static void CopyProperties(const List& source, List& target) {
        target.RemoveAll();
        for (const auto* item : source) target.Add(new std::remove_cv_t<std::remove_pointer_t<decltype(item)>>(*item));
    }
    // Sorts sites by name without case; equal names keep their order.
    template <class List>
    static void SortByLabel(List& list) {
        for (int i = 1; i < list.GetSize();) {
            if (i == 0 || CompareNoCase(list[i - 1]->m_strName, list[i]->m_strName) <= 0) {
                ++i;
            } else {
                list.InsertAt(i - 1, list.Detach(i));
                --i;
            }
        }
    }

    // The currency row of the numeric code, or none; its English name, or "".
    const CCurrencyRow* FindCurrency(int32_t code) const;
    CString GetCurrencyName(int32_t code) const;
    // The first manufacturer entry with the id, else the long vendor name of
    // that client id; id 0 gives "".
    CString GetManufacturerName(int32_t id) const;
    // The edition vendor's display name (the short form when asked and there
    // is one), or "".
    static CString GetClientVendorName(int32_t clientId, bool shortForm);
    // Whether the manufacturer is one of the client edition's own.
    static bool IsClientVendor(int32_t clientId, int32_t manufacturerId);
    // A mode and a count of decimals from a flag word: false, both unchanged,
    // without any of 0x4, 0x8, 0x10; else the mode 0x4 -> 0, 0x8 -> 1,
    // 0x10 -> -1 and the decimals 0x20 -> 1, 0x40 -> 2, 0x80 -> 3, 0x100 -> 0,
    // 0x200 -> -1, 0x400 -> -2, the last set bit of each group winning (the
    // decimals unchanged when none of theirs is set).
    static bool DecodeAlignment(uint32_t flags, int& mode, int& decimals);

    // Labelled entries (kind 1 of GetItemLabel); empty at start.
    CTypedPtrArray<CLabelEntry> m_labelledEntries;

    // The manufacturer table: nothing writes it, so GetManufacturerName falls
    // back on the vendor names.
    struct CManufacturer {
        int32_t m_nId = 0;
        wchar_t m_szName[98] = {};
    };
    CManufacturer m_manufacturers[35];

    // The shared small icons (101 of 16 x 16, scaled) and the list of line
    // icons, which stays empty.
    CImageList m_imageList;
    CImageList m_lineImageList;

protected:
    HBRUSH m_hDialogBrush = nullptr;
    CFont m_fontStandard;
    CFont m_fontList;
    CFont m_fontHeader;
    using FontKey = std::tuple<std::wstring, int32_t, int32_t, bool, bool, bool>;
    std::map<FontKey, std::unique_ptr<CFont>> m_fonts;
};
