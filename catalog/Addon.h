#pragma once
// Add-on definitions of the client's add-on file (ADDON blocks): optional parts
// and services offered with catalog products. A definition's category tree
// becomes the columns of the add-ons grid; its groups say which products or
// parts it applies to and which add-on parts it offers for them.
//
// Members: catalog/Addon.cpp (CAddon), catalog/AddonCategory.cpp,
// catalog/AddonGroup.cpp, catalog/AddonPart.cpp. Each record owns its children;
// the leaf list and the button slots hold references only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CAddonSelection;
class CAddonViewCol;
class CEquipment;
class CFileXML;
class CLineItem;
class CPart;
class CPropertyButton;

// CAddon FLAGS.
constexpr uint32_t ADDON_ADD_DEFAULTS = 0x4;          // add the group's default parts when asked
constexpr uint32_t ADDON_NO_QUANTITY_OFFERS = 0x8;    // no part in the parts-list build's quantity offers
constexpr uint32_t ADDON_REUSE_CATEGORY = 0x10;       // reuse the category of an earlier selection
constexpr uint32_t ADDON_ANY_MANUFACTURER = 0x40;     // applies to products of every manufacturer
constexpr uint32_t ADDON_REQUIRED = 0x100;            // a selection is required
constexpr uint32_t ADDON_REQUIRED_BY_GROUP = 0x200;   // the group's ADDONGROUP_REQUIRED decides
constexpr uint32_t ADDON_DEFAULT_FLAGS = 0x1;

// CAddonCategory FLAGS.
constexpr int32_t ADDONCAT_SINGLE_CHOICE = 0x1;
constexpr int32_t ADDONCAT_TRANSPARENT = 0x2;  // skipped when leaf columns are compared
constexpr int32_t ADDONCAT_REQUIRE = 0x10;     // the REQUIRE list applies
constexpr int32_t ADDONCAT_TERM_UNIT_MASK = 0xF0000;
constexpr int32_t ADDONCAT_TERM_YEAR = 0x50000;
constexpr int32_t ADDONCAT_TERM_MONTH = 0x60000;
constexpr int32_t ADDONCAT_TERM_DAY = 0x70000;
constexpr int ADDONCAT_TERM_COUNT_SHIFT = 20;  // bits 20-27
constexpr int32_t ADDONCAT_TERM_COUNT_MASK = 0xFF;

// CAddonGroup FLAGS: the membership test by a custom text of the part
// (the first of CUSTOM3, CUSTOM2, CUSTOM1 whose bit is set decides).
constexpr uint32_t ADDONGROUP_BY_CUSTOM1 = 0x2;
constexpr uint32_t ADDONGROUP_BY_CUSTOM2 = 0x4;
constexpr uint32_t ADDONGROUP_BY_CUSTOM3 = 0x8;
constexpr uint32_t ADDONGROUP_MEMBERSHIP_MASK = 0xE;
constexpr uint32_t ADDONGROUP_REQUIRED = 0x20;  // a selection is required (with ADDON_REQUIRED_BY_GROUP)

// CAddonPart FLAGS.
constexpr uint32_t ADDONPART_DEFAULT = 0x10;
constexpr uint32_t ADDONPART_INCLUDED_LIST = 0x40;  // the parts offered come from INCLADDONS
constexpr int ADDONPART_MIN_QUANTITY_SHIFT = 8;      // bits 8-15, 0 counting as 1
constexpr uint32_t ADDONPART_HOST_TYPE1 = 0x10000;
constexpr uint32_t ADDONPART_HOST_TYPE2 = 0x80000;
constexpr uint32_t ADDONPART_HOST_TYPE3 = 0x20000;
constexpr uint32_t ADDONPART_HOST_TYPE4 = 0x40000;
constexpr uint32_t ADDONPART_HOST_INVERT = 0x100000;
constexpr uint32_t ADDONPART_HOST_MASK = 0x1F0000;  // any host-type test at all

// CAddonSelection FLAGS the definitions set or read.
constexpr int32_t ADDONSEL_PART_MARKER = 0x2;  // the selection marks the part whose selections follow
constexpr int32_t ADDONSEL_DEFAULT = 0x4;      // added or confirmed as a default

// Meta-data kinds of add-on records.
constexpr uint32_t META_KIND_ADDON = 0x40;
constexpr uint32_t META_KIND_ADDON_PART = 0x1;

// Separator of an INCLADDONS entry's part id from its label.
constexpr wchar_t kAddonLabelSeparator = 0x1E;

// Term-menu command ids of the grid: five terms, then the last entry.
constexpr int kTermCommandFirst = 44564;
constexpr int kTermCommandLast = 44569;

constexpr int kAddonButtonSlots = 5;

// The add-ons grid's cells of one row (the grid state).
using CAddonGridRow = std::vector<CAddonViewCol*>;

class CAddon;

class CAddonCategory : public CObject {
    DECLARE_DYNAMIC(CAddonCategory)
public:
    // Categories nested deeper than this are passed over while reading: a
    // downloaded file may nest them without end.
    static constexpr int kMaxDepth = 64;

    CAddonCategory() = default;
    CAddonCategory(const CAddonCategory&) = delete;
    CAddonCategory& operator=(const CAddonCategory&) = delete;
    ~CAddonCategory() override = default;
    virtual void Serialize(CFileXML&) {}

    // Entered on ADDONCATEGORY, reads to /ADDONCATEGORY.
    void Read(CFileXML& file) { Read(file, 1); }
    bool Exchange(CFileXML& file);

    // This category or one below it with the CATID, depth first; none.
    CAddonCategory* FindCategory(int32_t catId);
    // Appends the visible leaves below and returns their total width.
    double CollectLeaves(std::vector<CAddonCategory*>& leaves);
    // Called on the category just chosen: deselects beyond each level's limit
    // on the way up, keeping the chosen path.
    void LimitSelections(CAddonGridRow& grid, CAddonCategory* chosen, CAddon& addon);
    bool IsSelected(const CAddonGridRow& grid) const;
    void Deselect(CAddonGridRow& grid);
    // Enables the cell buttons below unless the add-on is collapsed; without
    // an add-on, forgets them.
    void EnableButtons(const CAddon* addon);
    CString GetTermUnitText() const;
    // The term count that a term-menu command chooses; 0 past the list's end,
    // -1 for the last entry.
    int32_t TermFromCommand(int command) const;
    int32_t GetTermCount() const { return (m_nFlags >> ADDONCAT_TERM_COUNT_SHIFT) & ADDONCAT_TERM_COUNT_MASK; }

    int32_t m_nCatId = 0;
    int32_t m_nParentId = 0;
    CString m_strLabel;
    std::string m_strDesc;  // 8-bit text, unconverted
    int32_t m_nMinSel = 0;
    int32_t m_nMaxSel = 0;
    double m_fWidth = 0;
    uint32_t m_clrColor = 0xFFFFFF;
    int32_t m_nFlags = 0;
    CString m_strKeyword;
    CString m_strPartReg;
    CString m_strTermChk;
    CString m_strRequire;  // ",%d," of each required CATID
    CTypedPtrArray<CAddonCategory> m_children;

    // Run time.
    int32_t m_nLevels = 0;  // levels up to the common ancestor with the previous leaf
    CPropertyButton* m_buttons[kAddonButtonSlots] = {};  // the grid's, not owned
    int32_t m_nMetaStatus = 0;
    double m_fExtraWidth = 0;  // share taken over from hidden siblings

private:
    void Read(CFileXML& file, int depth);
};

class CAddonPart : public CObject {
    DECLARE_DYNAMIC(CAddonPart)
public:
    CAddonPart() = default;
    CAddonPart(const CAddonPart&) = delete;
    CAddonPart& operator=(const CAddonPart&) = delete;
    ~CAddonPart() override = default;
    virtual void Serialize(CFileXML&) {}

    bool Exchange(CFileXML& file);
    // PARTID, or from the INCLADDONS list its first id.
    uint32_t GetPartId() const;
    // The next catalog part offered, from position -1 on, and its label
    // suffix; none at the end or for a part that cannot be loaded.
    CPart* GetPart(int& position, CString& label) const;
    int32_t GetMinimumQuantity() const;

    uint32_t m_nPartId = 0;
    int32_t m_nCatId = 0;
    CString m_strInclAddons;
    uint32_t m_nHostId = 0;
    CString m_strHostConfig;
    uint32_t m_dwFlags = 0;
};

class CAddonGroup : public CObject {
    DECLARE_DYNAMIC(CAddonGroup)
public:
    CAddonGroup() = default;
    CAddonGroup(const CAddonGroup&) = delete;
    CAddonGroup& operator=(const CAddonGroup&) = delete;
    ~CAddonGroup() override = default;
    virtual void Serialize(CFileXML&) {}

    // Entered on ADDONGROUP, reads to /ADDONGROUP.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);
    // Whether the group applies to a product or part id.
    bool Matches(int32_t id) const;
    // The first part of the category that suits the host type (1-4).
    CAddonPart* FindPart(int32_t catId, int32_t hostType) const;

    int32_t m_nGroupId = 0;
    CString m_strLabel;
    uint32_t m_dwFlags = 0;
    CString m_strMemData;  // values each enclosed in commas
    std::vector<uint32_t> m_productIds;
    CTypedPtrArray<CAddonPart> m_parts;
};

class CAddon : public CObject {
    DECLARE_DYNAMIC(CAddon)
public:
    CAddon() = default;
    CAddon(const CAddon&) = delete;
    CAddon& operator=(const CAddon&) = delete;
    ~CAddon() override = default;
    virtual void Serialize(CFileXML&) {}

    // Entered on ADDON, reads to /ADDON.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    // The group that applies to a product or part id on the item (none when
    // the item's rule state hides the add-on).
    CAddonGroup* FindGroup(int32_t id, CEquipment* item) const;
    CAddonCategory* FindCategory(int32_t catId) const;
    // Adds or marks default selections of the item id in its list and marks
    // the line when a selection is required.
    void AddDefaultSelections(int32_t itemId, CTypedPtrArray<CAddonSelection>& selections, bool addDefaults,
                              bool reuseCategory, CLineItem* line) const;
    // Adds one selection for the best add-on part of that id for the quantity;
    // the part's minimum quantity, 0 when none suits.
    int32_t SelectPartByQuantity(CEquipment& equipment, int32_t partId, double quantity) const;
    // CATID of an earlier selection of this add-on on an equipment item or
    // its plug-ins; -1.
    int32_t FindSelectedCategory(CObject* item, int32_t& marker) const;
    // The grid columns: the leaves of the first root category.
    const std::vector<CAddonCategory*>& GetLeafCategories(bool rebuild);
    // Deselects selected leaves whose required categories have no selection.
    void CheckRequiredCategories(CAddonGridRow& grid, const CAddonCategory* clicked);
    // The parent of a category in this tree, none at the top.
    CAddonCategory* FindParent(const CAddonCategory& category) const { return FindCategory(category.m_nParentId); }

    int32_t m_nAddonId = 0;
    CString m_strLabel;
    int32_t m_nWidth = 0;
    uint32_t m_dwFlags = ADDON_DEFAULT_FLAGS;
    CString m_strFilters;
    CTypedPtrArray<CAddonCategory> m_categories;
    CTypedPtrArray<CAddonGroup> m_groups;

    // Run time, kept by the add-ons dialog.
    uint8_t m_bUsed = 0;       // applies to a line of the quote shown
    uint8_t m_bCollapsed = 0;
    int32_t m_nDialogWord = 0;
    std::vector<CAddonCategory*> m_leaves;  // references into the tree
};
