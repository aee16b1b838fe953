/*
 * Keeps a part record in memory and moves it to and from tagged text. Reading walks the tags up to
 * the closing one, hands nested blocks to new child objects and the rest to Exchange, the same
 * field chain that writing runs through once. Resetting, copying and exchanging each list the
 * record fields by hand, so a new field has to be added to all three. Later steps work on the
 * loaded record: meta-data rewrites the part number and description from saved originals, a
 * measure is appended to the description, and tag conditions are scored against the tag values.
 */
#include "catalog/Part.h"

#include <algorithm>

#include "catalog/PartStatus.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NameTables.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "platform/base/Time.h"
#include "rules/MetaDataManager.h"
#include "ui/PropertyButton.h"

IMPLEMENT_DYNAMIC(CPartMember, CObject)
IMPLEMENT_DYNAMIC(CWifiData, CObject)
IMPLEMENT_DYNAMIC(CPartAlias, CObject)
IMPLEMENT_DYNAMIC(CPart, CObject)

bool IsCatalogPartId(int32_t partId, uint32_t partFlags) {
    if (partFlags & (PARTFLAG_NOT_CATALOG | PARTFLAG_NOT_CATALOG2)) return false;
    // Compared unsigned, because ids of manufacturers 1024 to 2047 have the sign bit set and would
    // be negative, and so refused, as signed numbers.
    if (uint32_t(partId) < CATALOGID_FIRST_MANUFACTURER_ID) return false;
    // The id shifted right by 21 bits is the manufacturer: 0x200000 gives 1, while 0xF800000 to
    // 0xF9FFFFF give 124 and are refused.
    return CatalogManufacturer(partId) != MANUFACTURER_NOT_CATALOG;
}

// --- CPartMember ---

bool CPartMember::Exchange(CFileXML& file) {
    return file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("QUANTITY", m_nQuantity) ||
           file.ExchangeInt("FLAGS", m_nFlags, true);
}

// --- CWifiData ---

bool CWifiData::Exchange(CFileXML& file) {
    return file.ExchangeInt("DATAID", m_nDataId) ||
           file.ExchangeUInt("PARAMS", m_dwParams, true) ||
           file.ExchangeString("ANTPATH", m_strAntPatH, true) ||
           file.ExchangeString("ANTPATV", m_strAntPatV, true);
}

// Builds the spec list from either form. WIFIVALS adds no entry by itself; it is held and joined
// to each WIFITARG that follows, so values 5 with targets 1 and 2 give (5,1) and (5,2). A WIFISPEC
// packs both into 64 bits, values in the low half: 0x0000000300000005 gives values 5 and targets
// 3. Entries taken from WIFISPEC before the first WIFIVALS stay in the list.
void CWifiData::Read(CFileXML& file) {
    uint32_t pendingValues = 0;
    bool sawValues = false;
    while (file.NextTag("/WIFIDATA")) {
        uint32_t values = 0;
        uint64_t targets = 0;
        if (file.ExchangeUInt("WIFIVALS", values)) {
            pendingValues = values;
            sawValues = true;
        } else if (file.ExchangeUInt64("WIFITARG", targets)) {
            m_specs.push_back({pendingValues, targets});
        } else if (file.ExchangeUInt64("WIFISPEC", targets)) {
            // The older single element; the pair form wins once it appears.
            if (!sawValues) m_specs.push_back({uint32_t(targets & 0xFFFFFFFFu), targets >> 32});
        } else {
            // The SPECSET wrapper also lands here, matches no field and changes nothing.
            Exchange(file);
        }
    }
}

void CWifiData::Write(CFileXML& file) {
    file.WriteTag("WIFIDATA");
    Exchange(file);
    file.WriteTag("SPECSET");
    for (CWifiSpec& spec : m_specs) {
        // Values go out before targets because Read joins a WIFITARG to the last WIFIVALS it met;
        // the other order would shift the values by one entry.
        file.ExchangeUInt("WIFIVALS", spec.m_dwValues);
        file.ExchangeUInt64("WIFITARG", spec.m_qwTargets);
    }
    file.WriteTag("/SPECSET");
    file.WriteTag("/WIFIDATA");
}

// --- CPartAlias ---

CPartAlias::CPartAlias() : m_tBegDate(CurrentTime()), m_tEndDate(CurrentTime()) {}

bool CPartAlias::Exchange(CFileXML& file) {
    return file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("ALIASID", m_nAliasId) ||
           file.ExchangeString("ALIASPARTNUM", m_strAliasPartNum) ||
           file.ExchangeInt("ALIASPARTID", m_nAliasPartId) ||
           file.ExchangeTime("BEGDATE", m_tBegDate) ||
           file.ExchangeTime("ENDDATE", m_tEndDate) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

// --- CPart ---

CPart::CPart() { ResetFields(); }

CPart::~CPart() = default;

// Runs from the constructor as well, and the plain numbers and pointers have no initializer in the
// class, so one left out here would start with an indeterminate value. The child arrays are not
// touched.
void CPart::ResetFields() {
    m_nPartId = 0;
    m_nCorePartId = 0;
    m_fCorePartQty = 0;
    m_nProductTypeId = 0;
    m_nSubTypeId = 0;
    m_nTechTypeId = 0;
    m_strLabel.Empty();
    m_strPartNumber.Empty();
    m_strPartNumberAlt.Empty();
    m_strDescription.Empty();
    m_nManufacturerId = 0;
    m_strAvailability.Empty();
    m_strLeadTime.Empty();
    m_strCustom1.Empty();
    m_strCustom2.Empty();
    m_strCustom3.Empty();
    // A record read without PARTSTATUS keeps this status.
    m_nPartStatus = PARTSTATUS_NOT_FOR_SALE;
    m_tPartStatusDate = CurrentTime();
    m_dwPartFlags = 0;
    // Reuses the reading taken above, so both dates of a new record are equal.
    m_tPartModDate = m_tPartStatusDate;
    m_nSpareId = 0;
    m_nMTBF = 0;
    m_fPartHeight = m_fPartWidth = m_fPartDepth = 0;
    m_fWeightShip = m_fWeightInst = 0;
    m_strConsump.Empty();
    m_strPwrFactor.Empty();
    m_strRating.Empty();
    m_strEfficiency.Empty();
    m_strRuntime.Empty();
    m_pLineOwner = nullptr;
    m_pLineSecondaryOwner = nullptr;
    m_pLineTopItem = nullptr;
    m_fLineQuantity = 0;
    m_dwLineFlags = 0;
    m_nLineHostPartId = 0;
    m_nLineSiteId = 0;
    m_nLineKind = 0;
    m_bLineCopy = false;
    m_pLineCopyOf = nullptr;
    m_fMeasureValue = 1.0;
    m_fPrice = 0;
    m_fCost = 0;
    m_nMetaStatus = 0;
    m_strOrigPartNumber.Empty();
    m_strOrigDescription.Empty();
    std::fill(std::begin(m_buttons), std::end(m_buttons), nullptr);
}

// Makes the part ready to be read again. Read appends children, so without emptying the arrays
// first a second record would be added to the first one's children.
void CPart::Reset() {
    m_wifiData.RemoveAll();
    m_members.RemoveAll();
    m_tagValues.RemoveAll();
    ResetFields();
}

// Leaves out price, cost, measure and the line fields; CopyFrom decides about the prices and keeps
// the rest of the target as it was.
void CPart::CopyRecordFields(const CPart& o) {
    m_nPartId = o.m_nPartId;
    m_nCorePartId = o.m_nCorePartId;
    m_fCorePartQty = o.m_fCorePartQty;
    m_nProductTypeId = o.m_nProductTypeId;
    m_nSubTypeId = o.m_nSubTypeId;
    m_nTechTypeId = o.m_nTechTypeId;
    m_strLabel = o.m_strLabel;
    m_strPartNumber = o.m_strPartNumber;
    m_strPartNumberAlt = o.m_strPartNumberAlt;
    m_strDescription = o.m_strDescription;
    m_nManufacturerId = o.m_nManufacturerId;
    m_strAvailability = o.m_strAvailability;
    m_strLeadTime = o.m_strLeadTime;
    m_strCustom1 = o.m_strCustom1;
    m_strCustom2 = o.m_strCustom2;
    m_strCustom3 = o.m_strCustom3;
    m_nPartStatus = o.m_nPartStatus;
    m_tPartStatusDate = o.m_tPartStatusDate;
    m_dwPartFlags = o.m_dwPartFlags;
    m_tPartModDate = o.m_tPartModDate;
    m_nSpareId = o.m_nSpareId;
    m_nMTBF = o.m_nMTBF;
    m_fPartHeight = o.m_fPartHeight;
    m_fPartWidth = o.m_fPartWidth;
    m_fPartDepth = o.m_fPartDepth;
    m_fWeightShip = o.m_fWeightShip;
    m_fWeightInst = o.m_fWeightInst;
    m_strConsump = o.m_strConsump;
    m_strPwrFactor = o.m_strPwrFactor;
    m_strRating = o.m_strRating;
    m_strEfficiency = o.m_strEfficiency;
    m_strRuntime = o.m_strRuntime;
    // The status and originals travel with the texts, so that ApplyMetaData on the copy starts
    // from the unsubstituted part number and description.
    m_nMetaStatus = o.m_nMetaStatus;
    m_strOrigPartNumber = o.m_strOrigPartNumber;
    m_strOrigDescription = o.m_strOrigDescription;
}

void CPart::CopyChildren(const CPart& o) {
    m_wifiData = o.m_wifiData;
    m_members = o.m_members;
    m_tagValues = o.m_tagValues;
}

void CPart::CopyFrom(const CPart* source) {
    // Null and self are no-ops that leave even the buttons alone.
    if (!source || source == this) return;
    CopyRecordFields(*source);
    // The source's id decides. For a source outside 30000 to 30100 the target keeps the price and
    // cost it had.
    if (source->IsCustomPart()) {
        m_fPrice = source->m_fPrice;
        m_fCost = source->m_fCost;
    }
    // The old buttons were made for the previous record. The slots are only cleared, since the
    // part does not own the buttons.
    std::fill(std::begin(m_buttons), std::end(m_buttons), nullptr);
    CopyChildren(*source);
}

bool CPart::Exchange(CFileXML& file) {
    // PARTID comes first so that a written custom part has its id ahead of PRICE and COST; reading
    // refuses those two while the id is still 0.
    return file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("COREPARTID", m_nCorePartId, true) ||
           file.ExchangeDouble("COREPARTQTY", m_fCorePartQty, true) ||
           file.ExchangeInt("PRODUCTTYPEID", m_nProductTypeId) ||
           file.ExchangeInt("SUBTYPEID", m_nSubTypeId, true) ||
           file.ExchangeInt("TECHTYPEID", m_nTechTypeId) ||
           file.ExchangeString("LABEL", m_strLabel, true) ||
           file.ExchangeString("PARTNUMBER", m_strPartNumber) ||
           file.ExchangeString("PARTNUMBERALT", m_strPartNumberAlt, true) ||
           file.ExchangeString("DESCRIPTION", m_strDescription) ||
           file.ExchangeInt("MANUFACTURERID", m_nManufacturerId) ||
           file.ExchangeString("AVAILABILITY", m_strAvailability, true) ||
           file.ExchangeString("LEADTIME", m_strLeadTime, true) ||
           file.ExchangeString("CUSTOM1", m_strCustom1, true) ||
           file.ExchangeString("CUSTOM2", m_strCustom2, true) ||
           file.ExchangeString("CUSTOM3", m_strCustom3, true) ||
           file.ExchangeInt("PARTSTATUS", m_nPartStatus) ||
           file.ExchangeTime("PARTSTATUSDATE", m_tPartStatusDate) ||
           file.ExchangeUInt("PARTFLAGS", m_dwPartFlags) ||
           file.ExchangeTime("PARTMODDATE", m_tPartModDate) ||
           file.ExchangeInt("SPAREID", m_nSpareId, true) ||
           file.ExchangeInt("MTBF", m_nMTBF, true) ||
           file.ExchangeDouble("HEIGHT", m_fPartHeight, true) ||
           file.ExchangeDouble("WIDTH", m_fPartWidth, true) ||
           file.ExchangeDouble("DEPTH", m_fPartDepth, true) ||
           file.ExchangeDouble("WEIGHTSHIP", m_fWeightShip, true) ||
           file.ExchangeDouble("WEIGHTINST", m_fWeightInst, true) ||
           file.ExchangeString("CONSUMP", m_strConsump, true) ||
           file.ExchangeString("PWRFACTOR", m_strPwrFactor, true) ||
           file.ExchangeString("RATING", m_strRating, true) ||
           file.ExchangeString("EFFICIENCY", m_strEfficiency, true) ||
           file.ExchangeString("RUNTIME", m_strRuntime, true) ||
           // Only custom parts carry prices, and only once their id is known.
           (IsCustomPart() && (file.ExchangeDouble("PRICE", m_fPrice) || file.ExchangeDouble("COST", m_fCost)));
}

// Each nested block becomes a new child that is put in its array first and then filled up to its
// own closing tag. Repeated blocks give repeated children; nothing is merged by id.
void CPart::Read(CFileXML& file) {
    while (file.NextTag("/PART")) {
        if (file.IsTag("PARTMEMBER")) {
            auto* member = new CPartMember;
            m_members.Add(member);
            while (file.NextTag("/PARTMEMBER")) member->Exchange(file);
        } else if (file.IsTag("WIFIDATA")) {
            auto* data = new CWifiData;
            m_wifiData.Add(data);
            data->Read(file);
        } else if (file.IsTag("TAG")) {
            auto* tag = new CTagVal;
            m_tagValues.Add(tag);
            while (file.NextTag("/TAG")) tag->Serialize(file);
        } else {
            // Wrapper tags such as PARTMEMBERS and TAGVALUES match no field here. The result is
            // ignored, so an unknown tag is passed over without ending the read.
            Exchange(file);
        }
    }
}

void CPart::Write(CFileXML& file) {
    file.WriteTag("PART");
    // A single call has to write the whole record, which relies on the exchanges returning false
    // while writing; a true would cut the chain short.
    Exchange(file);
    // The flag, not the array, decides: members of a part without the bundle flag are not written.
    // The wifi sets below follow the same rule with either of their flags.
    if (m_dwPartFlags & PARTFLAG_BUNDLE) {
        file.WriteTag("PARTMEMBERS");
        for (CPartMember* member : m_members) {
            file.WriteTag("PARTMEMBER");
            member->Exchange(file);
            file.WriteTag("/PARTMEMBER");
        }
        file.WriteTag("/PARTMEMBERS");
    }
    if (m_dwPartFlags & (PARTFLAG_WIFI | PARTFLAG_WIFI2)) {
        file.WriteTag("WIFIDATASET");
        for (CWifiData* data : m_wifiData) data->Write(file);
        file.WriteTag("/WIFIDATASET");
    }
    // No flag covers tag values, so their presence decides.
    if (!m_tagValues.IsEmpty()) {
        file.WriteTag("TAGVALUES");
        for (CTagVal* tag : m_tagValues) {
            file.WriteTag("TAG");
            tag->Serialize(file);
            file.WriteTag("/TAG");
        }
        file.WriteTag("/TAGVALUES");
    }
    file.WriteTag("/PART");
}

// The first tag with the id wins and null entries are skipped. The result still belongs to this
// part's array.
CTagVal* CPart::FindTagValue(uint32_t tagId) const {
    for (CTagVal* tag : m_tagValues)
        if (tag && tag->m_nTagId == tagId) return tag;
    return nullptr;
}

CString CPart::GetManufacturerName() const {
    if (m_nPartId == PARTID_NO_MANUFACTURER) return CString();
    if (IsCustomPartId(m_nManufacturerId)) return m_strAvailability;
    return NameOrUnknown(m_nManufacturerId);
}

// Adds a suffix to the description, and a second call adds a second one. The saved original is not
// updated, so an ApplyMetaData that already has its originals rebuilds the description without the
// suffix. The kind is bits 1 to 3 of the part flags: flags of 0x6 give kind 3, a weight.
void CPart::AppendMeasureToDescription() {
    const int32_t kind = GetMeasureKind();
    if (kind == 0) return;
    const bool si = theApp.m_nUnitSystem == UNIT_SYSTEM_SI;
    // Lengths are held in metres and weights in kilograms whatever the unit system, so they are
    // converted here; kinds 5 to 7 are plain counts and keep the Term format.
    double value = m_fMeasureValue;
    const wchar_t* format = L" [ Term: %s %s ]";
    const wchar_t* unit = L"";
    switch (kind) {
    case 1:
        value = FromMeters(si ? UNIT_M : UNIT_FT, value);
        unit = si ? L"meter" : L"foot";
        format = L" [ Length: %s %s ]";
        break;
    case 2:
        value = FromMeters(si ? UNIT_CM : UNIT_IN, value);
        unit = si ? L"centimeter" : L"inch";
        format = L" [ Length: %s %s ]";
        break;
    case 3:
        value = FromKilograms(si ? UNIT_KG : UNIT_LB, value);
        unit = si ? L"kilogram" : L"pound";
        format = L" [ Weight: %s %s ]";
        break;
    case 4:
        value = FromKilograms(si ? UNIT_G : UNIT_OZ, value);
        unit = si ? L"gram" : L"ounce";
        format = L" [ Weight: %s %s ]";
        break;
    case 5: unit = L"Year"; break;
    case 6: unit = L"Month"; break;
    // Only kind 7 gets here, as the mask allows no more than three bits and 0 has already
    // returned.
    default: unit = L"Day"; break;
    }
    CString number;
    // One decimal is kept: 3 metres are 9.84 feet and print as 9.8.
    number.Format(L"%.1f", value);
    CropTrailingZerosString(number);
    m_strDescription.AppendFormat(format, number, unit);
}

// Can be run again on the same part, as both texts are rebuilt from the saved originals each time.
// The buttons come last and only on request; without it the slots stay empty.
void CPart::ApplyMetaData(CEquipment* item, CWnd* parent, bool createButtons) {
    std::fill(std::begin(m_buttons), std::end(m_buttons), nullptr);
    CMetaDataManager& meta = theApp.m_metaDataManager;
    // Asked before the texts are rewritten, so the manager is handed the part with the texts it
    // had on entry.
    m_nMetaStatus = meta.GetItemStatus(META_PLACE_PART, item, m_nPartId, 0, 0, this);
    // Saved only while both originals are empty. Saving on each run would take already substituted
    // text as the original and let the actions pile up.
    if (m_strOrigPartNumber.IsEmpty() && m_strOrigDescription.IsEmpty()) {
        m_strOrigPartNumber = m_strPartNumber;
        m_strOrigDescription = m_strDescription;
    }
    m_strPartNumber = meta.ApplyTextActions(m_strOrigPartNumber, META_PLACE_PART, META_SCOPE_ALL, item, m_nPartId, 0, 0, false);
    m_strDescription = meta.ApplyTextActions(m_strOrigDescription, META_PLACE_PART, META_SCOPE_ALL, item, m_nPartId, 0, 0, true);
    if (!createButtons) return;
    meta.AddPropertyButtons(m_buttons, META_PLACE_PART, META_SCOPE_ALL, m_nPartId, 0, 0, nullptr, parent, item, 0);
    // The view that lays the buttons out shows them.
    for (CPropertyButton* button : m_buttons) {
        // The slots are taken to be filled from the front, so the first empty one ends the list.
        if (!button) break;
        button->SetVisible(false);
    }
}

// Scores entries of the form "tagId:code:text", separated by U+001E. A holding entry whose tag
// exists adds 1, or the tag's number with TAGMATCH_SUM_VALUES. With tag 5 present and tag 7 equal
// to 2.5, the entries "5:9" and "7:3:2.5" give 2 by count; in the summing mode they give 2.5 plus
// the number in tag 5.
double CPart::MatchTagConditions(const CString& conditions, uint32_t mode) const {
    double sum = 0;
    int start = 0;
    const int length = conditions.GetLength();
    while (start < length) {
        int end = conditions.Find(L'\x1E', start);
        if (end < 0) end = length;
        const CString entry = conditions.Mid(start, end - start);
        start = end + 1;
        // An empty entry ends the scan, so entries after a doubled separator are not looked at.
        if (entry.IsEmpty()) break;

        // The whole entry is passed in, so the number reader has to stop at the colon.
        const uint32_t tagId = uint32_t(ReadDecimalInt(entry));
        int32_t code = 0;
        CString wText;
        const int colon1 = entry.Find(L':');
        // An entry without a code keeps code 0 and holds whether or not the tag exists. The text
        // is all that follows the second colon, further colons included.
        if (colon1 >= 0) {
            code = ReadDecimalInt(entry.Mid(colon1 + 1));
            const int colon2 = entry.Find(L':', colon1 + 1);
            if (colon2 >= 0) wText = entry.Mid(colon2 + 1);
        }
        const CTagVal* tag = FindTagValue(tagId);
        const double v = tag ? ReadDecimal(tag->m_strValue) : 0.0;
        const double w = ReadDecimal(wText);
        const double eps = kTolerance;
        bool holds = false;
        // The low 16 bits select the comparison and the higher ones are options: 0x10003 is
        // comparison 3 with TAGCOND_MUST_ONLY.
        switch (code & 0xFFFF) {
        case 0: holds = true; break;
        case 1: holds = tag && tag->m_strValue == wText; break;
        case 2: holds = tag && tag->m_strValue != wText; break;
        // Numbers closer than the tolerance count as equal, so codes 5 and 6 leave out near-equal
        // values while 7 and 8 take them in. A missing tag fails even the "not equal" codes 2 and
        // 4; only codes 0 and 10 hold without one.
        case 3: holds = tag && v > w - eps && v < w + eps; break;
        case 4: holds = tag && (v <= w - eps || v >= w + eps); break;
        case 5: holds = tag && v <= w - eps; break;
        case 6: holds = tag && v >= w + eps; break;
        case 7: holds = tag && v < w + eps; break;
        case 8: holds = tag && v > w - eps; break;
        case 9: holds = tag != nullptr; break;
        case 10: holds = tag == nullptr; break;
        default: holds = false; break;
        }
        if (!holds) {
            // One failure voids the whole score in this mode; otherwise the entry merely adds
            // nothing.
            if (mode & TAGMATCH_ALL) return 0;
            continue;
        }
        // Must-only entries and absent tags add nothing, so a result of 0 can also mean that all
        // the conditions held.
        if (tag && !(uint32_t(code) & TAGCOND_MUST_ONLY)) sum += (mode & TAGMATCH_SUM_VALUES) ? v : 1.0;
    }
    return sum;
}
