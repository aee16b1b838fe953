// References of rule texts: the walk of a dotted reference through the keyword
// tree to an object, and the reading and writing of the field it names.

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>

#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/CurrencyTable.h"
#include "foundation/Deployment.h"
#include "foundation/TagVal.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/IntegrationData.h"
#include "project/Organization.h"
#include "project/Path.h"
#include "project/RadioData.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/OptionLimits.h"
#include "rules/RuleKeywords.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

using namespace rules_detail;

namespace {

// Gives null both for a null object and for one of another type, so a chain of tests can try one
// class after the other without checking the pointer first.
template <class T>
T* As(CObject* object) {
    return dynamic_cast<T*>(object);
}

// Returns the first property with the id. Empty slots in the list are passed over, and null means
// that no entry has it.
CProperty* FindIn(const CTypedPtrArray<CProperty>& list, int32_t id) {
    for (CProperty* property : list)
        if (property && property->m_nPropertyId == id) return property;
    return nullptr;
}

// The same search as FindIn, keyed by the target number of the integration entry. The first match
// wins and null means none.
CIntegrationData* FindTarget(const CTypedPtrArray<CIntegrationData>& list, int32_t target) {
    for (CIntegrationData* entry : list)
        if (entry && entry->m_nTarget == target) return entry;
    return nullptr;
}

void SetText(CString& out, const wchar_t* text) { out.str().assign(text); }

// The part id a property selects: its current option's, else its own.
int32_t SelectedPartId(CProperty* property) {
    // The property's code is the id of its selected option as text. An option with a part id of 0
    // does not count as a choice of part, so the property's own id is used then, and that one may
    // be 0 too.
    CPropertyOption* option = property->FindOption(ReadInt32(property->m_strCode.GetString()));
    if (option && option->m_nPartId) return option->m_nPartId;
    return property->m_nPartId;
}

// One of the three message texts of an item: appended by the two markers,
// replaced otherwise.
void WriteMessageText(CString& text, const CString& value) {
    // The marker may stand anywhere in the value; what precedes it is kept. It turns into a line
    // break only when there is already text, so the first message does not begin with an empty
    // line: "A" plus "$ADDYCR$B" gives "A", a break and "B", while an empty text gives just "B".
    int at = value.Find(L"$ADDYCR$");
    if (at >= 0) {
        CString add = value;
        add.str().replace(size_t(at), 8, text.IsEmpty() ? L"" : L"\r\n");
        text += add;
        return;
    }
    // This marker is sought only when the first one is absent. Its eight characters are cut out
    // and the rest is joined on without a break, so "A" plus "$ADDNCR$B" gives "AB".
    at = value.Find(L"$ADDNCR$");
    if (at >= 0) {
        CString add = value;
        add.str().erase(size_t(at), 8);
        text += add;
        return;
    }
    // Without a marker the old text is lost, and an empty value clears it.
    text = value;
}

// The words of a RADIO write in the order they are sought; the band words are
// also what a read gives back for the radio's band.
enum RadioWordKind { kAntenna, kDataSet, kBand, kTransmit, kReceive, kGain, kLow, kHigh, kName, kHide };
// The order of the rows is part of the behaviour: if a setting holds two of the words, the earlier
// row wins, wherever the words stand in the text. A new word that contains another one has to be
// placed before it.
const struct RadioWord {
    const wchar_t* word;
    RadioWordKind kind;
    int32_t band;
} kRadioWords[] = {
    {L"ANTPROP", kAntenna, 0}, {L"DATASET", kDataSet, 0}, {L"2GHZ", kBand, RADIOBAND_24},
    {L"5GHZ", kBand, RADIOBAND_5}, {L"6GHZ", kBand, RADIOBAND_6}, {L"60GHZ", kBand, RADIOBAND_60},
    {L"BT", kBand, RADIOBAND_FIXED_24}, {L"MON", kBand, RADIOBAND_MONITOR},
    {L"XMTR", kTransmit, 0},   {L"RCVR", kReceive, 0},    {L"GAIN", kGain, 0},   {L"FMIN", kLow, 0},
    {L"FMAX", kHigh, 0},       {L"NAME", kName, 0},       {L"HIDE", kHide, 0},
};

// The kind is tested along with the band because the rows of the other kinds carry a filler band
// of 0. A band without a row gives an empty text.
const wchar_t* RadioBandWord(int32_t band) {
    for (const auto& w : kRadioWords)
        if (w.kind == kBand && w.band == band) return w.word;
    return L"";
}

// One setting of a RADIO write: the first of the words it holds decides, and
// the setting without that word is its number or text.
void ApplyRadioSetting(CRadioData& radio, const wchar_t* setting, int length) {
    wchar_t text[CRuleLogic::kTextSize];
    // A setting that would not fit together with its terminator is dropped whole, not cut, so half
    // a number or name is never applied.
    if (length < 0 || length >= CRuleLogic::kTextSize) return;
    wmemcpy(text, setting, size_t(length));
    text[length] = 0;
    for (const auto& w : kRadioWords) {
        // The search is case-sensitive and finds the word at any position, so the number may stand
        // before or after it.
        wchar_t* at = wcsstr(text, w.word);
        if (!at) continue;
        const size_t n = wcslen(w.word);
        // Closes the gap the word leaves and takes the terminator along (the + 1): "GAIN12.5"
        // becomes "12.5" and "20XMTR" becomes "20". Source and target overlap, which is why this
        // is a move and not a copy.
        wmemmove(at, at + n, wcslen(at + n) + 1);
        switch (w.kind) {
        case kAntenna:
        case kDataSet: {
            // Both name the bound antenna data: a part id, or the number of a data set.
            const int32_t v = ReadInt32(text);
            // Zero and negative numbers leave the present binding as it is, so this word cannot
            // unbind an antenna.
            if (v > 0) radio.m_nBoundAntenna = v;
            break;
        }
        case kBand:
            // The band can be changed only on radios with one of the bound antenna capability
            // bits. On others the setting is used up without effect.
            if (radio.GetCapability() & RADIOCAP_BOUND_ANTENNA_MASK) {
                radio.m_nBand = w.band;
                radio.m_dwFlags |= RADIOFLAG_REFRESH_MARK;
            }
            break;
        case kTransmit: radio.m_fTransmit = ReadDouble(text); break;
        case kReceive: radio.m_fReceive = ReadDouble(text); break;
        case kGain: radio.m_fGain = ReadDouble(text); break;
        case kLow:
        case kHigh: {
            const int32_t v = ReadInt32(text);
            // Held to the range of the 16-bit fields: -5 becomes 0 and 70000 becomes 65535. A
            // plain cast would turn 70000 into 4464.
            const uint16_t mhz = uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
            (w.kind == kLow ? radio.m_wFreqLow : radio.m_wFreqHigh) = mhz;
            break;
        }
        case kName: {
            size_t from = 0, to = wcslen(text);
            // Takes off one pair of enclosing quotes. The length test keeps a text that is a
            // single quote from being counted as both the opening and the closing one.
            if (to >= 2 && text[0] == L'"' && text[to - 1] == L'"') ++from, --to;
            radio.m_strText = CString(std::wstring(text + from, to - from).c_str());
            break;
        }
        // Only sets the flag. What is left of the text is ignored, and no word in the table clears
        // the flag again.
        case kHide: radio.m_dwFlags |= RADIOFLAG_SWITCHED_OFF; break;
        }
        // One setting applies one word. Without this return the later rows would search the
        // shortened text and might apply a second one.
        return;
    }
}

// Formats the present local time. strftime returns 0 when the result does not fit the buffer, and
// the string built from that count is then empty. Month names follow the C locale in force.
void FormatNow(CString& out, const char* format) {
    struct tm local {};
    CTime(CurrentTime()).GetLocalTm(local);
    char buffer[64];
    const size_t n = strftime(buffer, sizeof buffer, format, &local);
    out = CString(std::string(buffer, n).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// The walk

void CRuleLogic::ReferenceText(const CString& reference, int& begin, int& end) {
    // The text between the two '$', whatever blanks or opening parentheses
    // stand before the first one.
    const wchar_t* text = reference.GetString();
    // The result is a half-open range into the caller's string. For "($SYSTEM.NAME$" begin becomes
    // 2 and end 13, which leaves "SYSTEM.NAME". With no closing '$' the range runs to the end of
    // the text.
    begin = 0;
    end = reference.GetLength();
    while (begin < end && (text[begin] == L' ' || text[begin] == L'\t' || text[begin] == L'(')) ++begin;
    if (begin < end && text[begin] == L'$') ++begin;
    // The search has to start after the opening '$' was skipped, otherwise it would find that one
    // and give an empty range.
    const int close = reference.Find(L'$', begin);
    if (close >= 0) end = close;
}

// Resets what a walk leaves for the field methods, so that a failed walk does not show the owner
// or property of the one before, and picks the object the context starts from. m_nRefTag is not
// reset here; m_pRecord and m_pPort are cleared by AccessPlanned.
CObject* CRuleLogic::BeginReference(int& scopeId, int& fieldId) {
    scopeId = 0;
    fieldId = 0;
    m_nRefNumber = 0;
    m_bRefParseError = 0;
    m_pRefProperty = nullptr;
    m_pRefOwner = nullptr;
    CObject* object = nullptr;
    switch (m_nContext) {
    case RULE_CONTEXT_SYSTEM: object = m_pSystem; break;
    case RULE_CONTEXT_DESIGN: object = m_pDesign; break;
    case RULE_CONTEXT_SITE: object = m_pSite; break;
    case RULE_CONTEXT_PATH: object = m_pPath; break;
    case RULE_CONTEXT_ORG: object = m_pOrganization; break;
    // Every other context starts at the current item.
    default: object = m_pItem; break;
    }
    return object;
}

// Takes the fragment from pos up to the next dot or the end and turns it into a step of scope,
// field, number and tag. first and last are handed to the keyword search by reference and carried
// by the caller from one fragment to the next, so they must not be reset within a reference.
bool CRuleLogic::ParseFragment(const wchar_t* text, int& pos, int end, int& first, int& last, CReferenceStep& step,
                               bool quiet, bool& lastFragment) {
    CWorkspace& ws = Work();
    int dot = pos;
    while (dot < end && text[dot] != L'.') ++dot;
    Assign(ws.scratch, text + pos, dot - pos, kTextSize);
    // Moves past the dot, or one past the end for the last fragment. The callers leave their loop
    // on lastFragment before that position could be used.
    pos = dot + 1;
    lastFragment = dot >= end;
    int n = -1;
    // PlanReference asks for the quiet search, ResolveReference for the other. Both get the same
    // range and fill the same step, so a plan and a direct walk agree only as long as the two
    // searches do.
    if (quiet) {
        if (!MatchFragment(ws.scratch, step.scope, step.field, first, last, n)) return false;
    } else {
        n = LookupKeyword(ws.scratch, step.scope, step.field, first, last);
    }
    // A number of -1 means failure in either mode, even if the quiet search returned true.
    if (n == -1) return false;
    step.number = n;
    const int open = ws.scratch.Find(L'[');
    // The tag is the number after '[' within the fragment. hasTag keeps a fragment without a
    // bracket apart from one with tag 0, so that ApplyReferenceStep does not overwrite a tag an
    // earlier fragment set.
    step.hasTag = open >= 0;
    step.tag = step.hasTag ? ReadInt32(ws.scratch.GetString() + open + 1) : 0;
    return true;
}

// Parses and applies one fragment at a time, so objects are already looked up before the rest of
// the text is known to be valid. After a failed parse scopeId and fieldId hold what the step had
// at that point, and m_bRefParseError tells AccessPlanned not to report a missing object as well.
CObject* CRuleLogic::ResolveReference(const CString& reference, int& scopeId, int& fieldId) {
    CObject* object = BeginReference(scopeId, fieldId);
    // Two '$' and at least one character between them are needed. A shorter text gives null with
    // scope 0 and without a parse error.
    if (reference.GetLength() < 3) return nullptr;
    m_pObject = m_pItem;

    int begin = 0, end = 0;
    ReferenceText(reference, begin, end);
    const wchar_t* text = reference.GetString();
    CReferenceStep step;
    int first = 0, last = 16;
    int pos = begin;
    // With <= a text that ends in a dot still yields one more, empty fragment, and the keyword
    // search decides about it.
    while (pos <= end) {
        bool lastFragment = false;
        if (!ParseFragment(text, pos, end, first, last, step, false, lastFragment)) {
            scopeId = step.scope;
            fieldId = step.field;
            m_bRefParseError = 1;
            return nullptr;
        }
        scopeId = step.scope;
        fieldId = step.field;
        // The step goes by the object the previous fragment reached and by m_pObject, so the steps
        // have to be applied from left to right.
        object = ApplyReferenceStep(step, object);
        // Dates and the constant fields need no object.
        if (!object && scopeId != KW_OTHER && scopeId != KW_ADVANCED) return nullptr;
        if (lastFragment) break;
    }
    return object;
}

// The keyword half of ResolveReference: it touches no objects, so a plan can be walked again later
// for other items in the same context. Use the plan only after a true result. On false it may hold
// some of the steps or none, and walking an empty plan would return the context's starting object.
bool CRuleLogic::PlanReference(const CString& reference, CReferencePlan& plan) {
    plan.context = m_nContext;
    plan.steps.clear();
    if (reference.GetLength() < 3) return false;
    int begin = 0, end = 0;
    ReferenceText(reference, begin, end);
    CReferenceStep step;
    int first = 0, last = 16;
    int pos = begin;
    while (pos <= end) {
        bool lastFragment = false;
        if (!ParseFragment(reference.GetString(), pos, end, first, last, step, true, lastFragment)) return false;
        plan.steps.push_back(step);
        if (lastFragment) break;
    }
    return true;
}

// The object half of ResolveReference, with the steps taken from the plan. The start, the order of
// the steps and the rule for stopping must stay the same in both, or a planned access would differ
// from a direct one.
CObject* CRuleLogic::WalkReference(const CReferencePlan& plan, int& scopeId, int& fieldId) {
    CObject* object = BeginReference(scopeId, fieldId);
    m_pObject = m_pItem;
    for (const CReferenceStep& step : plan.steps) {
        scopeId = step.scope;
        fieldId = step.field;
        object = ApplyReferenceStep(step, object);
        // The same exception as in ResolveReference: only these two scopes may go on without an
        // object.
        if (!object && scopeId != KW_OTHER && scopeId != KW_ADVANCED) return nullptr;
    }
    return object;
}

// Most walks stand on the current item, whose type is known without a cast.
CEquipment* CRuleLogic::ItemAt(CObject* object) const {
    // The comparison saves the dynamic_cast in the common case. A null object fails the first test
    // and comes back as null from As.
    return object && object == static_cast<CObject*>(m_pItem) ? m_pItem : As<CEquipment>(object);
}

// One fragment's move: from the object reached so far to the one it names.
CObject* CRuleLogic::ApplyReferenceStep(const CReferenceStep& step, CObject* object) {
    int n = step.number;
    // Within a sub-item the number is packed: the sub-item goes into the upper 16 bits and the
    // number into the lower ones. Sub-item 3 and number 5 give 0x30005, or 196613. Option numbers
    // are left as they are. The packed number is also what ObjectField later reads from
    // m_nRefNumber.
    if (m_nSubItem && step.field != KW_OPT) n = int(uint32_t(m_nSubItem) << 16 | (uint32_t(n) & 0xFFFF));
    m_nRefNumber = n;
    if (step.hasTag) m_nRefTag = step.tag;
    const int scopeId = step.scope;
    const int fieldId = step.field;

    // The item the walk stands on, which is not the same as object: object may already be a
    // property or a port. Parent, child, plugin, port and property group searches start from
    // current, while properties are sought on object.
    CEquipment* current = ItemAt(m_pObject);
    // A step that names a field is carried out by its field, otherwise by its scope. The scope
    // still reaches the caller and matters there, for instance for the revalidation flags in
    // PropertyField.
    const int id = fieldId ? fieldId : scopeId;
    switch (id) {
    case KW_SYSTEM:
        // Taken afresh from the open document and stored in the member, so the walk replaces the
        // system the logic held before. Without a document it becomes null. The design below is
        // handled the same way.
        m_pSystem = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
        object = m_pSystem;
        break;
    case KW_DESIGN:
        m_pDesign = theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
        object = m_pDesign;
        break;
    case KW_PATH: object = m_pPath; break;
    case KW_SITE: object = m_pSite; break;
    case KW_RACKDOM: object = m_pContainer; break;
    case KW_PARENT: {
        CEquipment* parent = nullptr;
        if (current && current->m_pDesignSet && current->m_nParent)
            parent = current->m_pDesignSet->FindEquipmentById(current->m_nParent, false);
        // m_pObject moves along with object, so the next step and the item fields work on the
        // parent. It becomes null when the item has no parent.
        m_pObject = parent;
        object = parent;
        break;
    }
    case KW_CHLDDOM:
    case KW_PLUGDOM: {
        // For a for-each rule every walk through this step moves on to the next number, counting
        // from 1, so one extra walk skips a child. Otherwise the low byte of the control word
        // names a fixed number.
        const int number =
            (m_dwIterationControl & RULE_ITER_FOR_EACH) ? ++m_nIterationIndex : int(m_dwIterationControl & 0xFF);
        CEquipment* found = nullptr;
        if (current && id == KW_CHLDDOM && current->m_pDesignSet) {
            for (CEquipment* e : current->m_pDesignSet->m_equipment) {
                // A child must match on parent, product and child number together. The number
                // counts among the children; it is not a position in the list.
                if (e && e->m_nParent == current->m_nEquipmentId && e->m_nProductId == n &&
                    e->m_nChildNumber == number) {
                    found = e;
                    break;
                }
            }
        } else if (current && id == KW_PLUGDOM && number > 0) {
            // The number is either a count or a slot, and the argument that is not meant is passed
            // as 0.
            const bool bySlot = (m_dwIterationControl & RULE_ITER_SLOT_PORT) != 0;
            found = current->FindPlugin(n, bySlot ? 0 : number, bySlot ? uint32_t(number) : 0);
        }
        // Running out of children or plugins restarts the count, so the next for-each pass begins
        // at 1 again.
        if (!found) m_nIterationIndex = 0;
        m_pObject = found;
        object = found;
        break;
    }
    case KW_PORTDOM:
    case KW_PORT:
        // Kept in m_pPort as well, since PortField works from the member and is not given the
        // object.
        m_pPort = current ? current->FindPort(uint32_t(n), true) : nullptr;
        object = m_pPort;
        break;
    case KW_PRINT: object = m_pPrint; break;
    case KW_ORG: object = m_pOrganization; break;
    case KW_ENV:
    case KW_PROP: {
        CProperty* property = nullptr;
        // Only an item is recorded as owner. For properties of a system, design, path, site or
        // organization m_pRefOwner stays as it was, null at the start of a walk, and the writes
        // that need an owner skip their work.
        if (CEquipment* item = ItemAt(object)) {
            property = item->FindProperty(n);
            m_pRefOwner = item;
        } else if (CSystem* system = As<CSystem>(object)) {
            property = FindIn(system->m_properties, n);
        } else if (CDesignEffort* design = As<CDesignEffort>(object)) {
            property = design->FindProperty(n);
        } else if (CPath* path = As<CPath>(object)) {
            property = FindIn(path->m_properties, n);
        } else if (CSite* site = As<CSite>(object)) {
            property = FindIn(site->m_properties, n);
        } else if (COrganization* org = As<COrganization>(object)) {
            property = FindIn(org->m_properties, n);
        }
        // PropertyField reads the property back from m_pRecord, so it has to be set even when
        // nothing was found; otherwise an earlier record would be used.
        m_pRecord = property;
        object = property;
        break;
    }
    case KW_OPT: {
        // Expects object to be the property the previous fragment reached. It is remembered in
        // m_pRefProperty because writing an option also needs the property that holds it.
        CProperty* property = As<CProperty>(object);
        m_pRefProperty = property;
        CPropertyOption* option = property ? property->FindOption(n) : nullptr;
        m_pRecord = option;
        object = option;
        break;
    }
    case KW_PROGRP: {
        // The number is that of one property in the group, and it is sought on the current item.
        // PropertyField then takes the group id from it and goes through the owner's list.
        CProperty* property = current ? current->FindProperty(n, true) : nullptr;
        m_pRefOwner = current;
        m_pRecord = property;
        object = property;
        break;
    }
    // These lead to no object, so a reference through them ends here. IsSilentMiss keeps the owner
    // of a system and the customer of a design from being reported.
    case KW_OWNER:
    case KW_CUSTOMER:
    case KW_CONTACT:
    case KW_BILLTO:
    case KW_SHIPTOLOC:
    case KW_SHIPTOCONT:
        object = nullptr;
        break;
    case KW_CLIENT:
        object = theApp.m_pDeployment ? theApp.m_pDeployment->m_pClientOrg.get() : nullptr;
        break;
    case KW_USER:
        // The user's fields read as empty; only whether there is one matters.
        if (!theApp.m_pUser) object = nullptr;
        break;
    case KW_INT: {
        // The number is the target of the entry. Only systems, paths and sites are searched; any
        // other object gives null.
        CIntegrationData* entry = nullptr;
        if (CSystem* system = As<CSystem>(object))
            entry = FindTarget(system->m_integrationData, n);
        else if (CPath* path = As<CPath>(object))
            entry = FindTarget(path->m_integrationData, n);
        else if (CSite* site = As<CSite>(object))
            entry = FindTarget(site->m_integrationData, n);
        m_pRecord = entry;
        object = entry;
        break;
    }
    case KW_MAINLOC: {
        COrganization* org = As<COrganization>(object);
        object = org ? org->FindLocation(-1) : nullptr;
        break;
    }
    default: break;  // scopes that keep the object, and the fields
    }
    return object;
}

// ---------------------------------------------------------------------------
// Fields

void CRuleLogic::AccessField(const CString& reference, CString& value, int mode) {
    // Without a plan the text goes through the keyword search on each call.
    AccessPlanned(reference, nullptr, value, mode);
}

// One access from start to end: clear the records of the last access, walk to the object, then
// hand over to the method for the kind of field. The walk leaves its findings in members, so a
// second access must not run between the walk and the field method. Both exits put m_pObject back
// on the current item.
void CRuleLogic::AccessPlanned(const CString& reference, const CReferencePlan* plan, CString& value, int mode) {
    m_pObject = m_pItem;
    m_pPort = nullptr;
    m_pRecord = nullptr;
    m_bSetGroup = 0;
    CWorkspace& ws = Work();
    Assign(ws.reference, reference, kTextSize);
    // "SG-PROP" is cut to "PROP" in the working copy, and the flag makes a write reach the
    // properties that have the named one as their master. The caller's text stays unchanged.
    // PlanReference does not do this step.
    const int sg = ws.reference.Find(L"SG-PROP");
    if (sg >= 0) {
        m_bSetGroup = 1;
        Erase(ws.reference, sg, 3);
    }
    const bool read = mode == RULE_MODE_READ;
    int scope = 0, field = 0;
    // A plan holds the keyword walk of this text under the context it was made in.
    CObject* object = plan && plan->context == m_nContext ? WalkReference(*plan, scope, field)
                                                          : ResolveReference(ws.reference, scope, field);
    // Emptied before the missing object is dealt with, so a read that finds nothing gives an empty
    // text. The field methods rely on this too: on a read they can simply leave value alone.
    if (read) value.Empty();
    if (!object && scope != KW_OTHER && scope != KW_ADVANCED) {
        // Text that could not be parsed is not reported a second time as a missing object, and
        // neither are the misses that are normal for their scope.
        if (!m_bRefParseError && !IsSilentMiss(ws.reference, scope)) ReportMissingObject(ws.reference);
        m_pObject = m_pItem;
        return;
    }
    // The split goes by ranges of keyword ids, so the ids of the property and port fields must
    // stay together. A new keyword placed between the limits would be sent to the wrong method.
    if (field == KW_ENV || field == KW_PROP || field == KW_OPT || field == KW_PROGRP ||
        (field >= KW_PROP_PARTID && field <= KW_OPT_TOK))
        PropertyField(field, scope, value, mode);
    else if (field >= KW_PORT_STATE && field <= KW_PARTID_L)
        PortField(field, value, mode);
    else
        ObjectField(field, scope, object, value, mode);
    m_pObject = m_pItem;
}

// Tells which missing objects are part of normal use: an item may have no container, parent, child
// or plugin. A missing path is silent, but when there is a path only a miss through ".INT" is.
bool CRuleLogic::IsSilentMiss(const CString& reference, int scope) const {
    switch (scope) {
    case KW_RACKDOM:
    case KW_PARENT:
    case KW_CHLDDOM:
    case KW_PLUGDOM: return true;
    case KW_SYSTEM: return reference.Find(L".OWNER") >= 0;
    case KW_DESIGN: return reference.Find(L".CUSTOMER") >= 0;
    case KW_PATH: return !m_pPath || reference.Find(L".INT") >= 0;
    default: return false;
    }
}

// Works on what the walk left behind: m_pRecord is the property or option, m_pRefProperty the
// property of an option, and m_pRefOwner the item, or null if the property does not belong to one.
void CRuleLogic::PropertyField(int field, int scope, CString& value, int mode) {
    const bool read = mode == RULE_MODE_READ;
    CEquipment* owner = m_pRefOwner;
    if (field == KW_ENV || field == KW_PROP) {
        CProperty* property = As<CProperty>(m_pRecord);
        if (!property) return;
        if (read) {
            // With the tag marker a read gives the filter mask instead of the value. For a list it
            // is the mask of the selected option, and 0 when the code matches no option.
            if (m_bTagMarker) {
                uint64_t mask = property->m_qwFilters;
                if (property->IsList()) {
                    CPropertyOption* option = property->FindOption(ReadInt32(property->m_strCode.GetString()));
                    mask = option ? option->m_qwFilters : 0;
                }
                WriteUInt64(value, mask);
            } else {
                value = m_bOptionMarker ? property->m_strCode : property->m_strValue;
            }
            return;
        }
        // A restore takes no notice of value or of the effect flags, so this must stay ahead of
        // the branches that use them.
        if (mode == RULE_MODE_RESTORE) {
            property->RestoreDefault();
            return;
        }
        // Here value is not a new value but the id of the property to stand behind. The order is
        // that of the owner's list, so nothing can be done without an owner.
        if (m_dwEffectFlags & RULE_EFFECT_POSAFT) {
            if (!owner) return;
            const int32_t after = ReadInt32(value.GetString());
            int from = -1, to = -1;
            for (int i = 0; i < owner->m_properties.GetSize(); ++i) {
                if (owner->m_properties[i] == property) from = i;
                if (owner->m_properties[i] && owner->m_properties[i]->m_nPropertyId == after) to = i;
            }
            // Nothing is moved when either property is missing from the list or when one is to be
            // placed after itself.
            if (from < 0 || to < 0 || from == to) return;
            CProperty* anchor = owner->m_properties[to];
            // The moved property joins the group of the one before it. This happens even if it
            // already stands in the right place.
            property->m_nGroupId = anchor->m_nGroupId;
            property->m_strGroupLabel = anchor->m_strGroupLabel;
            property->m_nGroupSequence = anchor->m_nGroupSequence;
            if (from != to + 1) {
                CProperty* moved = owner->m_properties.Detach(from);
                // Taking the property out shifts everything behind it down by one. Moving from 1
                // to behind 4: the anchor slides to 3 and the property goes in at 4. Moving from 5
                // to behind 2: the anchor stays and the property goes in at 3.
                if (from < to) --to;
                owner->m_properties.InsertAt(to + 1, moved);
            }
            if (!m_bTrueCondition) owner->m_dwEquipFlags2 |= EQUIPFLAG2_REORDER_PROPERTIES;
            return;
        }
        property->SetValue(value, m_bOptionMarker != 0, m_dwEffectFlags, owner);
        // The members of a set group get the same value with the same flags. The named property is
        // skipped because it has just been written.
        if (m_bSetGroup && owner) {
            const int32_t master = property->m_nPropertyId;
            for (CProperty* member : owner->m_properties)
                if (member && member != property && member->m_nMasterId == master)
                    member->SetValue(value, m_bOptionMarker != 0, m_dwEffectFlags, owner);
        }
        // The mark goes on the current item, not on the child or plugin that was changed, since it
        // is the item whose children or plugins need checking again.
        if (m_pItem && scope == KW_CHLDDOM) m_pItem->m_bRevalidateChildren = 1;
        if (m_pItem && scope == KW_PLUGDOM) m_pItem->m_bRevalidatePlugins = 1;
        return;
    }
    if (field == KW_PROGRP) {
        CProperty* first = As<CProperty>(m_pRecord);
        if (!first || !owner) return;
        const int32_t group = first->m_nGroupId;
        // The loop does not stop at the first member, so the label of the last one in the group is
        // returned.
        if (read) {
            for (CProperty* p : owner->m_properties)
                if (p && p->m_nGroupId == group) value = p->m_strGroupLabel;
            return;
        }
        if (mode != RULE_MODE_APPLY) return;
        for (CProperty* p : owner->m_properties) {
            if (!p || p->m_nGroupId != group) continue;
            // With NOCHANGE the label stays, but the two flags below are still applied, so a rule
            // can lock or hide a group without renaming it. An empty value is stored as "[no
            // label]".
            if (!(m_dwEffectFlags & RULE_EFFECT_NOCHANGE))
                p->m_strGroupLabel = value.IsEmpty() ? CString(L"[no label]") : value;
            if (m_dwEffectFlags & RULE_EFFECT_LOCK) p->m_dwPropFlagsCur |= PROPFLAG_READONLY;
            if (m_dwEffectFlags & RULE_EFFECT_HIDE) p->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
        }
        return;
    }
    if (field == KW_OPT) {
        CPropertyOption* option = As<CPropertyOption>(m_pRecord);
        CProperty* property = m_pRefProperty;
        if (!option) return;
        if (read) {
            value = option->m_strLabel;
            return;
        }
        if (mode != RULE_MODE_APPLY || !property) return;
        // The same move as for properties, within the option list of one property: value is the id
        // of the option to stand behind.
        if (m_dwEffectFlags & RULE_EFFECT_POSAFT) {
            const int32_t after = ReadInt32(value.GetString());
            int from = -1, to = -1;
            for (int i = 0; i < property->m_options.GetSize(); ++i) {
                if (property->m_options[i] == option) from = i;
                if (property->m_options[i] && property->m_options[i]->m_nOptionId == after) to = i;
            }
            if (from < 0 || to < 0 || from == to) return;
            if (from != to + 1) {
                CPropertyOption* moved = property->m_options.Detach(from);
                if (from < to) --to;
                property->m_options.InsertAt(to + 1, moved);
            }
            // Set even when the option was already in its place and nothing moved.
            property->m_dwFlags2 |= PROPFLAG2_REORDER_OPTIONS;
            return;
        }
        option->m_strLabel = value;
        // The property keeps its own copy of the selected label. If its code is this option's id,
        // for example "12" for option 12, the copy must be changed too or it would still show the
        // old label.
        CString code;
        WriteInt(code, option->m_nOptionId);
        if (property->m_strCode == code) property->m_strValue = value;
        return;
    }

    // Fields of a property (305-309) or of an option (310-314).
    CProperty* property = As<CProperty>(m_pRecord);
    // m_pRecord is a single object, so the cast fits the kind of field or gives null, and the
    // check below ends the access.
    CPropertyOption* option = As<CPropertyOption>(m_pRecord);
    // Relies on KW_OPT_DESC being the lowest id of the option fields. A new property field has to
    // get an id below it.
    const bool ofOption = field >= KW_OPT_DESC;
    if (ofOption ? !option : !property) return;
    const int32_t v = ReadInt32(value.GetString());
    switch (field) {
    case KW_PROP_PARTID:
    case KW_OPT_PARTID: {
        int32_t& partId = ofOption ? option->m_nPartId : property->m_nPartId;
        if (read) {
            WriteInt(value, partId);
        } else if (mode == RULE_MODE_APPLY) {
            const bool log = ofOption ? (option->m_dwFlags & OPTFLAG_LOGS_PART_CHANGE)
                                      : (property->m_dwFlags2 & PROPFLAG2_LOGS_PART_CHANGE);
            // Written before the id is replaced, because partId refers to the stored field itself.
            // Changing 120 to 340 appends "120,340|". Only properties of an item can be logged, as
            // the text is kept on the owner.
            if (log && owner) owner->m_strPartSubstitution.AppendFormat(L"%d,%d|", partId, v);
            partId = v;
        }
        break;
    }
    case KW_PTAG:
        if (read && theApp.m_pProductSpecSet) {
            // The part comes from the selected option or the property, the tag from the number in
            // brackets. If the part or the tag is missing, the read stays empty.
            CPart* part = theApp.m_pProductSpecSet->GetPart(SelectedPartId(property));
            CTagVal* tag = part ? part->FindTagValue(uint32_t(m_nRefTag)) : nullptr;
            if (tag) value = tag->m_strValue;
        }
        break;
    case KW_PROP_FLAGT:
    case KW_PROP_FLAGF: {
        if (mode != RULE_MODE_APPLY) break;
        const bool set = field == KW_PROP_FLAGT;
        // The low three bits are taken over as they are, while the higher ones are translated one
        // by one. A value of 0x105 gives 5 in flags2 and PROPFLAG_OPTION_BUTTONS in def. FLAGT
        // sets these bits and FLAGF clears them; bits that are not in the value keep their state.
        uint32_t flags2 = uint32_t(v) & 0x7;
        if (v & 0x10) flags2 |= PROPFLAG2_FROM_CATALOG;
        uint32_t def = 0;
        if (v & 0x20) def |= PROPFLAG_LABEL_LINE;
        if (v & 0x40) def |= PROPFLAG_BUTTON_SECOND_KIND;
        if (v & 0x80) def |= PROPFLAG_SIDE_DESCRIPTION;
        if (v & 0x100) def |= PROPFLAG_OPTION_BUTTONS;
        if (v & 0x200) def |= PROPFLAG_DROP_DOWN_LIST;
        if (set) {
            property->m_dwFlags2 |= flags2;
            property->m_dwPropFlagsDef |= def;
            // Option buttons and the drop-down list exclude each other, so turning one on turns
            // the other off. Clearing a flag does not bring the other back.
            if (v & 0x100) property->m_dwPropFlagsDef &= ~PROPFLAG_DROP_DOWN_LIST;
            if (v & 0x200) property->m_dwPropFlagsDef &= ~PROPFLAG_OPTION_BUTTONS;
        } else {
            property->m_dwFlags2 &= ~flags2;
            property->m_dwPropFlagsDef &= ~def;
        }
        // 0x8 takes the group of a header down (FLAGT) or up (FLAGF) again.
        if ((v & 0x8) && owner && (set == ((property->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED) != 0)))
            owner->ExpandGeneratedProperties(property, false, false);
        break;
    }
    case KW_PROP_TOK:
        if (read) {
            // The token belongs to the selected option. If the code matches no option the read
            // stays empty, and writes are ignored.
            CPropertyOption* current = property->FindOption(ReadInt32(property->m_strCode.GetString()));
            if (current) value = current->m_strToken;
        }
        break;
    case KW_OPT_DESC:
        if (read)
            value = option->m_strTooltip;
        else
            option->m_strTooltip = value;
        break;
    case KW_OPT_FLAGT:
    case KW_OPT_FLAGF:
        if (mode != RULE_MODE_APPLY) break;
        // The three bits are kept at positions 16 to 18 of the option's flags: a value of 5 sets
        // or clears 0x50000.
        if (field == KW_OPT_FLAGT)
            option->m_dwFlags |= (uint32_t(v) & 0x7) << 16;
        else
            option->m_dwFlags &= ~((uint32_t(v) & 0x7) << 16);
        break;
    case KW_OPT_TOK:
        if (read)
            value = option->m_strToken;
        else if (mode == RULE_MODE_APPLY)
            option->m_strToken = value;
        break;
    default: break;
    }
}

// Works on the port the walk left in m_pPort. Only the connector labels can be written; the other
// fields fill value without looking at the mode.
void CRuleLogic::PortField(int field, CString& value, int mode) {
    CPort* port = m_pPort;
    if (!port) return;
    const bool read = mode == RULE_MODE_READ;
    switch (field) {
    case KW_PORT_STATE: SetText(value, port->m_bConnected ? L"1" : L"0"); break;
    // A connection decides over the cable that comes with the port, whose length counts only when
    // nothing is connected.
    case KW_CBL_LEN:
        if (port->m_pConnection)
            WriteDouble(value, port->m_pConnection->GetEffectiveLength());
        else if (port->m_dwFlags & PORTFLAG_INCLUDES_CABLE)
            WriteDouble(value, port->m_fCableLength);
        break;
    case KW_CORESIG:
        // Without a connection the port's own active id is used, but only if the port has no
        // connect id and accepts a consumable.
        if (port->m_pConnection)
            WriteInt(value, port->m_pConnection->GetTrafficId());
        else if (port->m_nConnectId == 0 && port->m_nActiveId != 0 && port->AcceptsConsumable())
            WriteInt(value, port->m_nActiveId);
        break;
    case KW_CON_LBL1:
    case KW_CON_LBL2: {
        const int index = field == KW_CON_LBL1 ? 0 : 1;
        // The first label belongs to connector 0 and the second to connector 1. A port with fewer
        // connectors gives an empty read and ignores the write.
        if (index >= port->m_connectors.GetSize()) break;
        CPortConnector* connector = port->m_connectors[index];
        if (!connector) break;
        if (read) {
            value = connector->m_strLabel;
        } else {
            connector->m_strLabel = value;
            port->m_dwFlags |= 0x10;
        }
        break;
    }
    case KW_PORT_PARTID:
        // A plugged item comes before the cable, so the cable's part is given only for a port
        // without a plugin.
        if (port->m_pPlugin)
            WriteInt(value, port->m_pPlugin->m_nPartId);
        else if (port->m_pConnection)
            WriteInt(value, port->m_pConnection->GetCablePartId());
        break;
    case KW_PARTID_F:
    case KW_PARTID_L: {
        // The search for the far end starts at this port, or, when something is plugged into it,
        // at the port by which the plugged item is connected onwards.
        CPort* near = port;
        if (CEquipment* plugged = port->m_pPlugin) {
            // The plugged item's one connected port other than the one it sits on.
            near = nullptr;
            int found = 0;
            for (CPort* candidate : plugged->m_ports)
                if (candidate && candidate->m_bEnabled && candidate->m_bConnected && candidate->m_pConnection &&
                    candidate != port->m_pChildPort)
                    near = candidate, ++found;
            // With no such port, or with more than one, there is no single way onwards, so no port
            // is chosen.
            if (found != 1) near = nullptr;
        }
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        GetPortFarEnd(nullptr, near, farItem, farPort);
        if (farItem == nullptr || farPort == nullptr) break;
        if (farItem->m_pDesignSet) farItem->m_pDesignSet->TraceConnectionEnd(farItem, farPort, nullptr, nullptr, nullptr);
        // Both fields use the item at the far end. They differ when the port belongs to something
        // inside that item: KW_PARTID_F then gives the part of that descendant, KW_PARTID_L the
        // part of the item itself.
        const CEquipment* owner = farItem;
        if (field == KW_PARTID_F && farPort->m_nEquipId != farItem->m_nEquipmentId)
            owner = farItem->FindDescendantById(farPort->m_nEquipId, false, false);
        if (owner) WriteInt(value, owner->m_nPartId);
        break;
    }
    default: break;
    }
}

// Works in three stages: fields of the item and its container, then fields of the object the walk
// returned, then dates. A field handled in one stage returns at once, so a new case that only
// breaks runs on into the stages after it.
void CRuleLogic::ObjectField(int field, int scope, CObject* object, CString& value, int mode) {
    const bool read = mode == RULE_MODE_READ;
    // Taken from m_pObject, so after a step to a parent, child or plugin the item fields belong to
    // that item and not to the current one.
    CEquipment* item = As<CEquipment>(m_pObject);
    const int32_t n = m_nRefNumber;
    switch (field) {
    // The item.
    case KW_PART:
        if (item && mode == RULE_MODE_APPLY) item->SetPart(ReadInt32(value.GetString()), false);
        return;
    case KW_HEIGHT:
    case KW_WIDTH:
    case KW_DEPTH:
        if (item && read)
            WriteDouble(value, field == KW_HEIGHT  ? item->m_fPartHeight
                               : field == KW_WIDTH ? item->m_fPartWidth
                                                   : item->m_fPartDepth);
        return;
    case KW_CHILDQTY:
        if (item == nullptr || item->m_pDesignSet == nullptr) return;
        // The same call reads and writes: -1 in place of a quantity is passed for a read, which
        // uses the returned count.
        if (read)
            WriteInt(value, item->m_pDesignSet->SetChildProductCount(item, n, -1));
        else
            item->m_pDesignSet->SetChildProductCount(item, n, int(ReadInt32(value.GetString())));
        return;
    case KW_INTQTYMULT:
        if (item && mode == RULE_MODE_APPLY) item->m_wItemQuantity = uint16_t(ReadInt32(value.GetString()));
        return;
    case KW_RACKING:
        if (!item) return;
        // A write goes through the mounting property instead of setting m_nMounting directly.
        if (read)
            WriteInt(value, item->m_nMounting);
        else
            item->SetPropertyById(SYSPROP_MOUNTING, value, value);
        return;
    case KW_RACKPOSV:
    case KW_RACKPOSH: {
        if (!item) return;
        // A reference, so that the write below changes the item itself.
        double& position = field == KW_RACKPOSV ? item->m_fSvPositionY : item->m_fSvPositionX;
        // A position has a meaning only inside a container. Without one a read gives "-1" and a
        // write is ignored.
        if (read) {
            if (item->m_nContainerId)
                WriteDouble(value, position);
            else
                SetText(value, L"-1");
        } else if (item->m_nContainerId) {
            position = ReadDouble(value.GetString());
        }
        return;
    }
    case KW_RADIO: {
        // Radios are numbered from 1 in references and from 0 in the list. A number outside the
        // list ends the access.
        CRadioData* radio = item && n >= 1 && n <= item->m_radios.GetSize() ? item->m_radios[n - 1] : nullptr;
        if (!radio) return;
        if (mode == RULE_MODE_APPLY) {
            const wchar_t* settings = value.GetString();
            // Each part between commas is one setting: "5GHZ,XMTR20" first sets the band and then
            // the transmit value. An empty part holds no word and changes nothing. A comma inside
            // a name also separates.
            for (;;) {
                const wchar_t* comma = wcschr(settings, L',');
                const int length = comma ? int(comma - settings) : int(wcslen(settings));
                ApplyRadioSetting(*radio, settings, length);
                if (!comma) break;
                settings = comma + 1;
            }
        } else {
            // Modes other than apply give back only the band word, not the other settings.
            SetText(value, RadioBandWord(radio->m_nBand));
        }
        return;
    }
    case KW_MSGINFO:
    case KW_MSGWARN:
    case KW_MSGERROR:
        // These texts are written in every mode. A read arrives here with value already emptied,
        // so it clears the text and returns nothing.
        if (item) {
            CString& text = field == KW_MSGINFO   ? item->m_strInfoText
                            : field == KW_MSGWARN ? item->m_strWarningText
                                                  : item->m_strRuleMessage;
            WriteMessageText(text, value);
        }
        if (read) value.Empty();
        return;
    case KW_MEMLOC1:
    case KW_MEMLOC2: {
        // The two cells belong to the rule logic and not to an item, so what one reference stores
        // can be read by a later one that stands on another item.
        CString& cell = field == KW_MEMLOC1 ? m_szMemory1 : m_szMemory2;
        if (read) {
            value = cell;
        } else {
            // A longer text is cut to kCellSize - 1 characters.
            const int kept = value.GetLength() < kCellSize - 1 ? value.GetLength() : kCellSize - 1;
            Assign(cell, value.GetString(), kept, kCellSize);
        }
        return;
    }
    case KW_FILTER:
    case KW_FILTHIDE:
        if (item) {
            // The masks are kept per sub-item, with m_nSubItem as the key. An entry is created on
            // first use and added to the item's list.
            CRuleGroupState* entry = nullptr;
            for (CRuleGroupState* g : item->m_ruleGroups)
                if (g && g->m_nKey == m_nSubItem) entry = g;
            if (!entry) {
                entry = new CRuleGroupState();
                entry->m_nKey = m_nSubItem;
                item->m_ruleGroups.Add(entry);
            }
            const uint64_t bits = ReadUInt64(value.GetString());
            // FILTER adds bits and FILTHIDE takes them away: on a mask of 6, FILTER with 1 gives 7
            // and FILTHIDE with 2 gives 4. Bits not named stay as they are.
            if (field == KW_FILTER)
                entry->m_qwEnabledMask |= bits;
            else
                entry->m_qwEnabledMask &= ~bits;
        }
        if (read) value.Empty();
        return;
    case KW_MAXTAGTAG:
        // Every mode installs the limit, reads included.
        if (item) AddOptionDependency(&item->m_properties, value);
        if (read) value.Empty();
        return;
    case KW_PARTQTY:
        // A read adds nothing: conditions name it on every validation.
        if (read) return;
        // In the design context the quantity goes to the design, otherwise to the design set of
        // the site, or to that of the item when there is no site. Mind the arguments: the two
        // calls take part number and quantity in opposite order.
        if (m_nContext == RULE_CONTEXT_DESIGN && m_pDesign) {
            m_pDesign->AddMiscPart(n, ReadDouble(value.GetString()));
        } else {
            CSiteDesignSet* set = m_pSite ? m_pSite->m_pDesignSet : (m_pItem ? m_pItem->m_pDesignSet : nullptr);
            if (set) set->AddMiscPartForPart(ReadDouble(value.GetString()), n);
        }
        return;
    case KW_INVOLTMIN:
        if (item) WriteInt(value, item->m_wInputVoltageMin);
        return;
    case KW_INVOLTMAX:
        if (item) WriteInt(value, item->m_wInputVoltageMax);
        return;
    case KW_USAGE:
        // The first test that holds decides, so an item created as a rule child, or any item
        // within a sub-item, gives "2" even if it is a plugin too. Without an item the answer is
        // "1", as for an ordinary one.
        if (!item)
            SetText(value, L"1");
        else if ((item->m_dwEquipFlags2 & EQUIPFLAG2_RULE_CHILD) || m_nSubItem)
            SetText(value, L"2");
        else if (item->IsStandalonePlugin())
            SetText(value, L"4");
        else if (item->IsMergedPlugin())
            SetText(value, L"3");
        else
            SetText(value, L"1");
        return;
    case KW_APP: SetText(value, L"4"); return;
    // Gives "5.600c": three decimals, then the letter.
    case KW_ADV_VERSION: value.Format(L"%.3f%s", 5.6, L"c"); return;

    // The enclosure: always the current item's container.
    case KW_INTDEPTH:
    case KW_EXTDEPTH:
    case KW_INTWIDTH:
    case KW_EXTWIDTH:
    case KW_INTHEIGHT:
    case KW_EXTHEIGHT:
    case KW_MOUNTTYPE:
    case KW_ENCTYPE:
    case KW_VERTUNIT:
    case KW_FACTINTEG: {
        const CEquipment* c = m_pContainer;
        if (!c) return;
        switch (field) {
        // Inner sizes are the outer size less the trim on both sides: a depth of 600 with trims of
        // 20 and 30 gives 550.
        case KW_INTDEPTH: WriteDouble(value, c->m_fDepth - c->m_fTrimBack - c->m_fTrimFront); break;
        case KW_EXTDEPTH: WriteDouble(value, c->m_fDepth); break;
        case KW_INTWIDTH: WriteDouble(value, c->m_fWidth - c->m_fTrimLeft - c->m_fTrimRight); break;
        case KW_EXTWIDTH: WriteDouble(value, c->m_fWidth); break;
        case KW_INTHEIGHT: WriteDouble(value, c->m_fHeight - c->m_fTrimTop - c->m_fTrimBottom); break;
        case KW_EXTHEIGHT: WriteDouble(value, c->m_fHeight); break;
        case KW_MOUNTTYPE: WriteInt(value, c->m_nMountType); break;
        case KW_ENCTYPE: WriteInt(value, c->m_nEnclType); break;
        case KW_VERTUNIT: WriteDouble(value, c->m_fVertUnit); break;
        default:
            // Gives the property's code, not its displayed value. Without the property a read
            // stays empty.
            if (const CProperty* p = c->FindProperty(SYSPROP_FACTORY_INTEGRATION)) value = p->m_strCode;
            break;
        }
        return;
    }
    default: break;
    }

    // System header, design, site, organisation, location, integration data, dates: read-only.
    CSystem* system = As<CSystem>(object);
    // From here on the object of the walk counts, not m_pObject. At most one of the two casts
    // succeeds for an ordinary object, and fields of the other kind leave value as it is.
    CDesignEffort* design = As<CDesignEffort>(object);
    switch (field) {
    case KW_ID:
        // Only the low 21 bits of the system id are given, so 0x200005 reads as 5.
        if (scope == KW_SYSTEM && system)
            WriteInt(value, int32_t(system->m_dwSystemId & 0x1FFFFF));
        else if (scope == KW_DESIGN && design)
            WriteInt(value, design->m_nDesignId);
        else if (COrganization* org = As<COrganization>(object))
            WriteInt(value, org->m_nOrgId);
        return;
    case KW_NAME: if (system) value = system->m_strName; return;
    case KW_LOC: if (system) value = system->m_strLocation; return;
    case KW_DESC: if (system) value = system->m_strDescription; return;
    case KW_CNTRY: if (system) WriteInt(value, system->m_nCountry); return;
    // Only unit 2 gives "302"; all other values give "301".
    case KW_UNITS: if (system) SetText(value, system->m_nDistUnit == 2 ? L"302" : L"301"); return;
    case KW_LABEL:
        if (design)
            value = design->m_strLabel;
        else if (CSite* site = As<CSite>(object))
            value = site->m_strName;
        return;
    case KW_TYPE:
        if (design) {
            static const wchar_t* const kTypes[] = {L"Proposal", L"Sales Order", L"Change Order"};
            // The check guards the array of three names. Another type leaves the read empty.
            if (design->m_nType >= 0 && design->m_nType <= 2) SetText(value, kTypes[design->m_nType]);
        }
        return;
    case KW_VERSION: if (design) value = design->m_strRev; return;
    case KW_PAYMENT: if (design) value = design->m_strPayment; return;
    case KW_SHIPPING: if (design) value = design->m_strShipping; return;
    case KW_DELIVERY: if (design) value = design->m_strDelivery; return;
    case KW_COMMENT: if (design) value = design->m_strComment; return;
    case KW_EXPDAYS: if (design) WriteInt(value, design->m_nExpDays); return;
    case KW_CURRENCY: if (design) value = GetCurrencyName(design->m_nCurrency); return;
    case KW_ORGNAME:
    case KW_ORGSHORTNAME:
    case KW_ORGWEB:
        if (COrganization* org = As<COrganization>(object))
            value = field == KW_ORGNAME ? org->m_strName : field == KW_ORGSHORTNAME ? org->m_strShortName : org->m_strWeb;
        return;
    case KW_ADDR1:
    case KW_ADDR2:
    case KW_CITY:
    case KW_STATE:
    case KW_COUNTRY:
    case KW_ZIP:
    case KW_MAINPHONE:
    case KW_MAINFAX:
        if (CAddress* a = As<CAddress>(object)) {
            // The entries must stand in the order of the keyword ids, which have to follow each
            // other without a gap from KW_ADDR1 to KW_MAINFAX, because the field is used as an
            // index: KW_CITY is the third entry.
            const CString* texts[] = {&a->m_strAddr1,   &a->m_strAddr2,    &a->m_strCity,  &a->m_strState,
                                      &a->m_strCountry, &a->m_strPostCode, &a->m_strPhone, &a->m_strFax};
            value = *texts[field - KW_ADDR1];
        }
        return;
    case KW_INT:
        if (CIntegrationData* entry = As<CIntegrationData>(object)) value = entry->m_strValue;
        return;
    default: break;
    }
    // Dates need no object, which is why the walk lets this scope pass with a null one.
    if (scope != KW_OTHER) return;
    // Each keyword with its strftime format. A new date field that strftime can express needs only
    // a row here.
    static const struct {
        int field;
        const char* format;
    } kDates[] = {
        {KW_LDATE, "%B %d, %Y"}, {KW_MDATE, "%b %d, %y"}, {KW_SDATE, "%m-%d-%y"}, {KW_YEAR4, "%Y"},
        {KW_YEAR2, "%y"},        {KW_MONTHNUM, "%m"},     {KW_MONTHS, "%b"},      {KW_MONTHL, "%B"},
        {KW_DAY, "%d"},          {KW_DAY_YR, "%j"},       {KW_HOUR12, "%I"},      {KW_HOUR24, "%H"},
        {KW_MINUTE, "%M"},       {KW_SECOND, "%S"},
    };
    for (const auto& d : kDates) {
        if (d.field == field) {
            FormatNow(value, d.format);
            return;
        }
    }
    // strftime has no format for the quarter, so it is calculated. tm_mon counts from 0: May is 4,
    // and 4 / 3 + 1 gives 2.
    if (field == KW_QUART) {
        struct tm local {};
        CTime(CurrentTime()).GetLocalTm(local);
        WriteInt(value, local.tm_mon / 3 + 1);
    }
}
