#pragma once
// A selector entry of a catalog product (SELECTORENTRY block of its RULES): one
// variant a user can choose in the product selector, with its values for the
// selector's criteria properties, notes, image, parts and price.

#include <cstdint>

#include "foundation/NatImg.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CEquipment;
class CFileXML;
class CProduct;
class CProperty;
class CPropertyButton;
class CWnd;

// CSelectorEntry FLAGS bit: the price is the sum of the parts' prices, else their range.
constexpr int32_t SELECTORENTRY_PRICE_SUM = 0x4;

// CSelectorValue FLAGS bits.
constexpr int32_t SELECTORVALUE_NOT_APPLICABLE = 0x1;
constexpr int32_t SELECTORVALUE_NOTE_AFTER = 0x2;
constexpr int32_t SELECTORVALUE_NOTE_INSTEAD = 0x4;
constexpr int32_t SELECTORVALUE_RANGE = 0x80;
constexpr int32_t SELECTORVALUE_OPTION_LIST = 0x100;
constexpr int32_t SELECTORVALUE_ONE_LINE_BREAK = 0x200;

constexpr int kSelectorButtonSlots = 5;

// Meta-data kind of selector entries.
constexpr uint32_t META_KIND_SELECTOR_ENTRY = 128;

class CSelectorValue : public CObject {
    DECLARE_DYNAMIC(CSelectorValue)
public:
    CSelectorValue() = default;
    CSelectorValue(const CSelectorValue&) = default;
    CSelectorValue& operator=(const CSelectorValue&) = default;
    ~CSelectorValue() override = default;

    bool Exchange(CFileXML& file);
    // The value's text for its criteria property (options named by the
    // property; none gives no labels).
    CString GetDisplayText(const CProperty* property) const;

    int32_t m_nPropId = 0;
    double m_fValMin = 0;
    double m_fValMax = 0;
    CString m_strValue;  // a text, or a range list of OPTIONIDs
    CString m_strNote;
    int32_t m_nFlags = 0;
};

class CSelectorEntry : public CObject {
    DECLARE_DYNAMIC(CSelectorEntry)
public:
    CSelectorEntry() = default;
    CSelectorEntry(const CSelectorEntry&) = delete;
    CSelectorEntry& operator=(const CSelectorEntry&) = delete;
    ~CSelectorEntry() override = default;

    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);
    // Entered on SELECTORENTRY, reads to /SELECTORENTRY; VALUE blocks append values.
    void Read(CFileXML& file);

    CSelectorValue* FindValue(int32_t propId) const;
    // Whether the entry satisfies every set criterion of the properties (the
    // selector item's, with their current VALUE and CODE).
    bool MatchesCriteria(const CTypedPtrArray<CProperty>& criteria) const;
    // The entry's price or price range in the currency; also kept in the entry.
    const CString& GetPriceRangeText(int32_t currency);
    // Whether the meta rules let the entry be shown; keeps its meta status.
    bool IsVisible(const CProduct& product, CEquipment* equipment);
    // Refreshes meta status, display text and, with a list, the buttons: made
    // in the slots and handed to the list, which owns them.
    void UpdateButtons(CWnd* owner, uint32_t options, CEquipment* equipment, CTypedPtrArray<CPropertyButton>* buttons);

    int32_t m_nEntryId = 0;
    int32_t m_nEntryProd = 0;
    int32_t m_nEntryVer = 0;
    CString m_strLabel;
    CString m_strConfig;
    CString m_strNote1;
    CString m_strNote2;
    CString m_strParts;  // part ids separated by '|'
    CNatImg m_image;
    int32_t m_nFlags = 0;
    CTypedPtrArray<CSelectorValue> m_values;

    // Run time.
    uint8_t m_bSelected = 0;  // kept by the selector dialog
    CString m_strPriceText;
    int32_t m_nMetaStatus = 0;
    CString m_strDisplayText;
    CPropertyButton* m_buttons[kSelectorButtonSlots] = {};  // not owned: the button list's
};
