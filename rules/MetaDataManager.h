#pragma once
// The evaluator of the catalog's meta rules. One per process, held by the
// application object. It keeps the store's rules that are active now and
// answers status, text and button questions for parts, properties, options,
// add-ons and catalog rows.
//
// Refresh may run on the loader thread while the user interface asks: the
// active lists and the audience ids are built aside and installed in one step,
// and every query walks the lists it started with.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Geometry.h"
#include "platform/base/String.h"
#include "platform/draw/ImageList.h"

class CDC;
class CEquipment;
class CMetaAction;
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
constexpr uint32_t META_PLACE_SUFFIX_ROWS = 0x300;  // 256 and 512: rows that show a part's suffix
constexpr uint32_t META_PLACE_LISTS = 0xC;          // property and option lists
constexpr uint32_t META_PLACE_BUTTON_KINDS = 0xD;   // places with two kinds of buttons
constexpr uint32_t META_SCOPE_ALL = 0xFFFFFFFF;

// Action TYPE bits.
constexpr uint32_t META_ACTION_STATUS = 0x1;
constexpr uint32_t META_ACTION_BUTTON = 0x2;
constexpr uint32_t META_ACTION_REPLACE = 0x4;
constexpr uint32_t META_ACTION_APPEND = 0x8;
constexpr uint32_t META_ACTION_PREPEND = 0x10;
constexpr uint32_t META_ACTION_TEXTS = 0x1C;

// Action FLAGS bits.
constexpr uint32_t META_ACTFLAG_FIRST_KIND = 0x8;     // a button, or a text action on the part number
constexpr uint32_t META_ACTFLAG_SECOND_KIND = 0x10;   // a button on the description line, or the description
constexpr uint32_t META_ACTFLAG_HOST_IS_ITEM = 0x20;
constexpr uint32_t META_ACTFLAG_NO_REPLACE = 0x100;
constexpr uint32_t META_ACTFLAG_BY_PARTS = 0x200;
constexpr uint32_t META_ACTFLAG_EMPHASISED = 0x8407;

// Lifecycle status bits.
constexpr int32_t META_STATUS_NOT_AVAILABLE = 0x1;
constexpr int32_t META_STATUS_PRE_RELEASE = 0x2;
constexpr int32_t META_STATUS_END_OF_SALE = 0x4;
constexpr int32_t META_STATUS_END_OF_LIFE = 0x8;
constexpr int32_t META_STATUS_OTHER = 0x10;
constexpr int32_t META_STATUS_LIFECYCLE = 0x1F;
constexpr int32_t META_STATUS_ALWAYS_SELECTABLE = 0x20;
constexpr int32_t META_STATUS_NEVER_SELECTABLE = 0x40000;

// Status icons of the status image list.
constexpr int32_t META_ICON_NOT_AVAILABLE = 54;
constexpr int32_t META_ICON_PRE_RELEASE = 51;
constexpr int32_t META_ICON_END_OF_SALE = 52;
constexpr int32_t META_ICON_END_OF_LIFE = 53;

// Button slots of a part, property, option or row.
constexpr int kMetaButtonSlots = 5;

// How far ahead the start-up load looks: eight hours.
constexpr int64_t kMetaLookAheadSeconds = 28800;

class CMetaDataManager {
public:
    CMetaDataManager();
    virtual ~CMetaDataManager();
    CMetaDataManager(const CMetaDataManager&) = delete;
    CMetaDataManager& operator=(const CMetaDataManager&) = delete;

    // Rebuilds the active lists from the catalog store, marks the products'
    // own rules and re-validates the open design's top-level items.
    void Refresh();
    // Whether a meta rule applies now (its date window, with eight hours'
    // look-ahead when asked, and its audience).
    bool IsRuleActive(const CMetaRule& rule, bool lookAhead);
    bool AudienceMatches(const CMetaRule& rule, bool lookAhead);
    bool IsRuleApplicable(const CMetaRule& rule, uint32_t typeBits, uint32_t placeBits, uint32_t scopeBits,
                          int32_t partId);
    bool ActionConditionHolds(CEquipment* item, const CMetaAction& action, const CMetaRule& rule);

    // Status bits of a place for an item (0 = none).
    int32_t GetItemStatus(uint32_t placeKind, CEquipment* item, int32_t partId, int32_t key2, int32_t key3,
                          CPart* catalogPart);
    // Whether an item of that status may be chosen; record may carry an acceptance mark.
    bool IsStatusSelectable(int32_t status, bool allow, CProduct* record);
    CString ApplyTextActions(const CString& text, uint32_t placeBits, uint32_t scopeBits, CEquipment* item,
                             int32_t partId, int32_t key2, int32_t key3, bool alternate);
    // Fills up to five slots from count on; a slot's button is reused, else one is made.
    void AddPropertyButtons(CPropertyButton** buttons, uint32_t placeBits, uint32_t scopeBits, int32_t partId,
                            int32_t key2, int32_t key3, CPart* matchPart, CWnd* parent, CEquipment* item,
                            int count);
    void AddPropertyButton(CPropertyButton** buttons, int& count, CMetaRule* rule, CMetaAction* action,
                           CWnd* parent, bool secondKind);

    // No active rule and no audience, as after construction.
    void Reset();
    // The active lists as installed now (for tests and views that list them).
    std::vector<CMetaRule*> ActiveRules(bool second) const;
    std::vector<int32_t> AudienceIds() const;

    int32_t m_nAudience = 32;
    // Status and panel icons; empty until the listing load makes them.
    CImageList m_statusImages;

private:
    struct CActiveLists;
    std::shared_ptr<const CActiveLists> Lists() const;
    bool IsRuleActive(const CMetaRule& rule, bool lookAhead, const std::vector<int32_t>& audienceIds);
    bool AudienceMatches(const CMetaRule& rule, bool lookAhead, const std::vector<int32_t>& audienceIds);
    bool IsRuleApplicable(const CMetaRule& rule, uint32_t typeBits, uint32_t placeBits, uint32_t scopeBits,
                          int32_t partId, const std::vector<int32_t>& audienceIds);

    std::shared_ptr<const CActiveLists> m_pLists;  // read and replaced atomically
};

// Image index of the status icon: not available, pre-release, end of sale,
// end of life in that precedence; 0 without one.
int32_t GetStatusIconIndex(int32_t status);
// "[EOS]" / "[Discontinued]" and the others for the first of 0x4, 0x8, 0x1,
// 0x2; a short form takes a trailing space, a long form a leading one.
CString FormatLifecycleStatus(int32_t status, bool shortForm, bool withSpace, bool upperCase);
// "   [ number   price ]" with no-break spaces inside; empty when neither is known.
CString FormatPartNumberPriceSuffix(int32_t partId, bool withPartNumber, bool withPrice);

// Layout of a row's buttons of one kind (false: first kind, true: description line).
int CountPropertyButtons(CPropertyButton* const* buttons, bool secondKind);
bool PositionPropertyButtons(CPropertyButton* const* buttons, int32_t x, int32_t y, bool secondKind);
// The text with the row's first-kind buttons: centred together when they fit,
// else the text from the left and the buttons at the right edge.
void DrawTextWithPropertyButtons(CDC* dc, const CRect& rect, const CString& text, CPropertyButton* const* buttons,
                                 uint32_t format);
