#pragma once
// A catalog part: one orderable item with its part number, description,
// physical and power figures, status, and its children (bundle members, antenna
// data sets of wireless parts, tag values). Also the base of the product model,
// the equipment instance and a parts-list row being matched.

#include <cstdint>
#include <vector>

#include "foundation/TagVal.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;
class CEquipment;
class CPropertyButton;
class CWnd;

// Well-known part ids.
constexpr int32_t PARTID_NO_MANUFACTURER = 3;  // no part file, no manufacturer text
constexpr int32_t PARTID_NO_FILE = 4;          // no part file
constexpr int32_t PARTID_CUSTOM_FIRST = 30000;  // custom parts of the open project
constexpr int32_t PARTID_CUSTOM_LAST = 30100;
constexpr uint32_t CATALOGID_MANUFACTURER_SHIFT = 21;
constexpr uint32_t CATALOGID_FIRST_MANUFACTURER_ID = 0x200000;  // below: generic records
constexpr uint32_t MANUFACTURER_NOT_CATALOG = 124;

// PARTFLAGS bits.
// Not priced as a catalog part: no core-part pricing; an item whose part has it
// is included in its product (unless PRODFLAG_PART_TEXT_FROM_CATALOG); a bundle
// member whose part has it is absorbed into the bundle's line.
constexpr uint32_t PARTFLAG_NOT_CATALOG = 0x1;
constexpr uint32_t PARTFLAG_MEASURE_MASK = 0xE;  // (flags >> 1) & 7: the measure kind
constexpr uint32_t PARTFLAG_BUNDLE = 0x40;
constexpr uint32_t PARTFLAG_WIFI = 0x80;
constexpr uint32_t PARTFLAG_WIFI2 = 0x100;
constexpr uint32_t PARTFLAG_FACTORY_INTEGRATION = 0x800;  // factory integration applies
constexpr uint32_t PARTFLAG_IMAGE_256 = 0x1000;  // gives an item the image flag 256 (IMAGEFLAG_100)
constexpr uint32_t PARTFLAG_IMAGE_512 = 0x2000;  // gives an item the image flag 512 (IMAGEFLAG_200)
constexpr uint32_t PARTFLAG_CONSUMABLE_MASK = 0x10000 | 0x20000;  // a consumable part
constexpr uint32_t PARTFLAG_RUNTIME_PART = 0x20000;   // RUNTIME names the counted part after "PN"
constexpr uint32_t PARTFLAG_RUNTIME_SHARE = 0x80000;  // the runtime load is a share of the port's rating
// An access point's designed mounting (neither: the ceiling).
constexpr uint32_t PARTFLAG_DESIGNED_WALL = 0x100000;
constexpr uint32_t PARTFLAG_DESIGNED_FLOOR = 0x200000;
constexpr uint32_t PARTFLAG_NOT_CATALOG2 = 0x400000;
constexpr uint32_t PARTFLAG_SOURCE_MARKER = 0x800000;

// Modes and codes of tag conditions.
constexpr uint32_t TAGMATCH_SUM_VALUES = 0x200;
constexpr uint32_t TAGMATCH_ALL = 0x400;
constexpr uint32_t TAGCOND_MUST_ONLY = 0x10000;

constexpr int kPartButtonSlots = 5;

// Ids are unsigned: manufacturers 1024-2047 have the sign bit set.
inline uint32_t CatalogManufacturer(int32_t id) { return uint32_t(id) >> CATALOGID_MANUFACTURER_SHIFT; }
inline bool IsCustomPartId(int32_t id) {
    return uint32_t(id) >= uint32_t(PARTID_CUSTOM_FIRST) && uint32_t(id) <= uint32_t(PARTID_CUSTOM_LAST);
}
// True when the id names a manufacturer's catalog part.
bool IsCatalogPartId(int32_t partId, uint32_t partFlags);

// A part member's FLAGS.
constexpr int32_t PARTMEMBER_OPTIONAL = 0x1;     // a bundle without this member's line still counts
constexpr int32_t PARTMEMBER_PART_LINE = 0x4;    // the member gives the item a part line
constexpr int32_t PARTMEMBER_REUSABLE = 0x8;     // reusable (MODFLAG_REUSABLE_BUNDLES); not consumed by the bundle
constexpr int32_t PARTMEMBER_NOT_PRICED = 0x10;  // left out of the components' value

class CPartMember : public CObject {
    DECLARE_DYNAMIC(CPartMember)
public:
    CPartMember() = default;
    CPartMember(const CPartMember&) = default;
    ~CPartMember() override = default;
    bool Exchange(CFileXML& file);

    int32_t m_nPartId = 0;
    int32_t m_nQuantity = 0;
    int32_t m_nFlags = 0;  // PARTMEMBER_*
};

// One antenna pair of a wifi data set.
struct CWifiSpec {
    uint32_t m_dwValues = 0;
    uint64_t m_qwTargets = 0;
    bool operator==(const CWifiSpec&) const = default;
};

class CWifiData : public CObject {
    DECLARE_DYNAMIC(CWifiData)
public:
    CWifiData() = default;
    CWifiData(const CWifiData&) = default;
    ~CWifiData() override = default;
    // Entered on WIFIDATA, reads to /WIFIDATA.
    void Read(CFileXML& file);
    void Write(CFileXML& file);
    bool Exchange(CFileXML& file);

    int32_t m_nDataId = 0;
    uint32_t m_dwParams = 0;
    std::vector<CWifiSpec> m_specs;
    CString m_strAntPatH;
    CString m_strAntPatV;
};

class CPartAlias : public CObject {
    DECLARE_DYNAMIC(CPartAlias)
public:
    CPartAlias();
    CPartAlias(const CPartAlias&) = default;
    ~CPartAlias() override = default;
    bool Exchange(CFileXML& file);

    int32_t m_nPartId = 0;
    int32_t m_nAliasId = 0;
    CString m_strAliasPartNum;
    int32_t m_nAliasPartId = 0;
    int64_t m_tBegDate = 0;
    int64_t m_tEndDate = 0;
    CString m_strCondition;
    int32_t m_nFlags = 0;  // PARTMEMBER_*
};

// The part's buttons in the user interface.
struct CPartControls {
    CPropertyButton* m_buttons[kPartButtonSlots] = {};  // not owned
};

// A copy takes every field and copies of the children; the buttons start afresh.
class CPart : public CObject, public CNotCopied<CPartControls> {
    DECLARE_DYNAMIC(CPart)
public:
    CPart();
    CPart(const CPart& other) = default;
    CPart& operator=(const CPart&) = delete;
    ~CPart() override;

    virtual void Serialize(CFileXML&) {}

    void Reset();
    // Takes over a part's record fields and children; keeps the line fields.
    void CopyFrom(const CPart* source);

    bool Exchange(CFileXML& file);
    // Entered on PART, reads to /PART.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    CTagVal* FindTagValue(uint32_t tagId) const;
    CString GetManufacturerName() const;
    void AppendMeasureToDescription();
    void ApplyMetaData(CEquipment* item, CWnd* parent, bool createButtons);
    double MatchTagConditions(const CString& conditions, uint32_t mode) const;

    int32_t GetMeasureKind() const { return int32_t((m_dwPartFlags >> 1) & 7); }
    bool IsCustomPart() const { return IsCustomPartId(m_nPartId); }

    // Record fields.
    int32_t m_nPartId;
    int32_t m_nCorePartId;
    double m_fCorePartQty;
    int32_t m_nProductTypeId;
    int32_t m_nSubTypeId;
    int32_t m_nTechTypeId;
    CString m_strLabel;
    CString m_strPartNumber;
    CString m_strPartNumberAlt;
    CString m_strDescription;
    int32_t m_nManufacturerId;
    CString m_strAvailability;  // custom parts: the manufacturer's name
    CString m_strLeadTime;
    CString m_strCustom1;
    CString m_strCustom2;
    CString m_strCustom3;
    int32_t m_nPartStatus;
    int64_t m_tPartStatusDate;
    uint32_t m_dwPartFlags;
    int64_t m_tPartModDate;
    int32_t m_nSpareId;
    int32_t m_nMTBF;
    // The part's own dimensions (a product or an instance has its own as well).
    double m_fPartHeight;
    double m_fPartWidth;
    double m_fPartDepth;
    double m_fWeightShip;
    double m_fWeightInst;
    CString m_strConsump;
    CString m_strPwrFactor;
    CString m_strRating;
    CString m_strEfficiency;
    CString m_strRuntime;

    CCopyablePtrArray<CWifiData> m_wifiData;
    CCopyablePtrArray<CPartMember> m_members;
    CCopyablePtrArray<CTagVal> m_tagValues;

    // The quote context: filled on a copy when the part becomes a quote line,
    // kept only in memory.
    CObject* m_pLineOwner;             // the item, connection, misc part or spare record
    CEquipment* m_pLineSecondaryOwner;  // the equipment the line belongs to
    CEquipment* m_pLineTopItem;         // the top-level equipment of the owner
    double m_fLineQuantity;
    uint32_t m_dwLineFlags;
    int32_t m_nLineHostPartId;
    int32_t m_nLineSiteId;
    int32_t m_nLineKind;
    bool m_bLineCopy;                 // a marked copy of another source part
    const CPart* m_pLineCopyOf;       // the part it copies (not owned)

    double m_fMeasureValue;  // metres, kilograms or plain units; 1 by default
    double m_fPrice;         // custom parts only
    double m_fCost;
    int32_t m_nMetaStatus;
    CString m_strOrigPartNumber;  // before meta-data substitution
    CString m_strOrigDescription;

private:
    void ResetFields();
    void CopyRecordFields(const CPart& other);
    void CopyChildren(const CPart& other);
};
