#pragma once
// The evaluator of the catalog's meta rules. One per process, held by the
// application object. Status queries answer "no status" and text actions leave
// texts as they are until the meta rules are loaded and evaluated.

#include <cstdint>

#include "platform/base/String.h"
#include "platform/draw/ImageList.h"

class CEquipment;
class CMetaRule;
class CPart;
class CProduct;
class CPropertyButton;
class CWnd;

// Place kinds of status queries and actions.
constexpr uint32_t META_PLACE_PART = 0x1;
constexpr uint32_t META_PLACE_PROPERTY = 0x4;
constexpr uint32_t META_PLACE_OPTION = 0x8;
constexpr uint32_t META_PLACE_PROPERTY_GROUP = 0x10;
constexpr uint32_t META_PLACE_ADDON_GROUP = 0x100;
constexpr uint32_t META_SCOPE_ALL = 0xFFFFFFFF;

// Lifecycle status bits.
constexpr int32_t META_STATUS_NOT_AVAILABLE = 0x1;
constexpr int32_t META_STATUS_PRE_RELEASE = 0x2;
constexpr int32_t META_STATUS_END_OF_SALE = 0x4;
constexpr int32_t META_STATUS_END_OF_LIFE = 0x8;
constexpr int32_t META_STATUS_OTHER = 0x10;

class CMetaDataManager {
public:
    CMetaDataManager() = default;
    virtual ~CMetaDataManager() = default;
    CMetaDataManager(const CMetaDataManager&) = delete;
    CMetaDataManager& operator=(const CMetaDataManager&) = delete;

    // Status bits of a place for an item (0 = none).
    int32_t GetItemStatus(uint32_t placeKind, CEquipment* item, int32_t partId, int32_t key2, int32_t key3,
                          CPart* catalogPart);
    // Whether a meta rule applies now (its date window, with eight hours'
    // look-ahead when asked, and its audience).
    bool IsRuleActive(const CMetaRule& rule, bool lookAhead);
    // Whether an item of that status may be chosen; record may carry an acceptance mark.
    bool IsStatusSelectable(int32_t status, bool allow, CProduct* record);
    CString ApplyTextActions(const CString& text, uint32_t placeBits, uint32_t scopeBits, CEquipment* item,
                             int32_t partId, int32_t key2, int32_t key3, bool alternate);
    void AddPropertyButtons(CPropertyButton** buttons, uint32_t placeBits, uint32_t scopeBits, int32_t partId,
                            int32_t key2, int32_t key3, CPart* matchPart, CWnd* parent, CEquipment* item,
                            int count);

    int32_t m_nAudience = 32;
    // Status and panel icons; empty until the listing load makes them.
    CImageList m_statusImages;
};

// The lifecycle status text of status bits ("[EOS]", "[Discontinued]"...),
// in short or long form, with its blank, optionally upper-cased.
CString FormatLifecycleStatus(int32_t status, bool shortForm, bool withSpace, bool upperCase);
