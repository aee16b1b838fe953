// The rule functions of rule texts ($LOOK(, $COUNT(, ...) and the paste list
// of free-form statements. Arguments that are expressions are evaluated in a
// nested work area, so the text being rewritten and its call stay as they are.

#include <cmath>
#include <cwchar>
#include <memory>
#include <string_view>

#include "catalog/LookUpTable.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "pricing/PriceCostCache.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/PartUsage.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

using namespace rules_detail;

namespace {

enum FunctionKind { FN_LOOK, FN_COUNT, FN_PORTCOUNT, FN_PARTID, FN_INLIST, FN_TOKVAL, FN_ITEMSTATE };

// $COUNT( flag word.
constexpr uint32_t COUNT_SCOPE_MASK = 0xF;
// The low four bits hold one scope value and are compared as a whole, not tested bit by bit. A
// value without special handling counts the whole design set of the current site.
constexpr uint32_t COUNT_SCOPE_ITEM = 1;
constexpr uint32_t COUNT_SCOPE_CONTAINER = 2;
constexpr uint32_t COUNT_SCOPE_CACHED = 5;
constexpr uint32_t COUNT_SCOPE_ALL_SITES = 6;
// The matching mode is a value too: 0x10 compares product ids, 0x20 compares part ids, and
// anything else treats the list as tag conditions. A flag word of 0x121 thus asks whether the
// current item has any listed part.
constexpr uint32_t COUNT_MATCH_MASK = 0xF0;
constexpr uint32_t COUNT_MATCH_PRODUCT = 0x10;
constexpr uint32_t COUNT_MATCH_PART = 0x20;
constexpr uint32_t COUNT_EXISTS = 0x100;
constexpr uint32_t COUNT_TAG_SUM = 0x200;
constexpr uint32_t COUNT_SKIP_INACTIVE = 0x800;
constexpr uint32_t COUNT_SOURCE_1_3 = 0x1000;
constexpr uint32_t COUNT_SOURCE_6 = 0x2000;
constexpr uint32_t COUNT_SOURCE_12 = 0x4000;
constexpr uint32_t COUNT_SPARES = 0x8000;
// Has two effects: it lets part lines of source 11 count in SourceCounts, and it adds the design
// set's own miscellaneous parts in CountInSite.
constexpr uint32_t COUNT_SOURCE_11_MISC = 0x10000;
constexpr uint32_t COUNT_CABLES = 0x20000;
constexpr uint32_t COUNT_PRICES = 0x40000;
constexpr uint32_t COUNT_PRICE_OPTION = 0x80000;
constexpr uint32_t COUNT_RESULT_BITS = 0x100000;

// $PORTCOUNT( flag word.
constexpr uint32_t PORTCOUNT_BY_GROUP = 0x1;
constexpr uint32_t PORTCOUNT_BY_TYPE = 0x2;
constexpr uint32_t PORTCOUNT_FREE = 0x8;
constexpr uint32_t PORTCOUNT_PLUGGED = 0x10;
constexpr uint32_t PORTCOUNT_CORE_SIGNAL = 0x20;
constexpr uint32_t PORTCOUNT_TRAFFIC = 0x40;

// $ITEMSTATE( state bits.
constexpr uint32_t ITEMSTATE_KEYED = 0x1;
constexpr uint32_t ITEMSTATE_NOT_COUNTED = 0x2;
constexpr uint32_t ITEMSTATE_DECLINE_ADDONS = 0x4;

// The paste rule's flag word.
constexpr int32_t PASTE_RULE_FLAGS = 0x38000010;
constexpr int32_t PASTE_RULE_OPO = 0x400000;

// Sums above this threshold count as present, and tag values at or below it in size count as no
// match, so rounding residue is not taken for a hit.
constexpr double kPositive = 1.0 / 8388608.0;  // 2^-23
constexpr wchar_t kBrokenBar = 0xA6;
constexpr wchar_t kGroupSeparator = 0x1D;

// The next c at or after from outside double quotes, or -1.
int FindUnquotedChar(const CString& text, wchar_t c, int from) {
    // The text before from is scanned as well, only to learn whether from lies inside quotes. The
    // caller must pass a position no greater than the text's length; an unclosed quote hides
    // everything after it.
    const wchar_t* s = text.GetString();
    bool quoted = false;
    for (int i = 0; i < from && s[i]; ++i)
        if (s[i] == L'"') quoted = !quoted;
    for (int i = from; s[i]; ++i) {
        if (s[i] == L'"')
            quoted = !quoted;
        else if (!quoted && s[i] == c)
            return i;
    }
    return -1;
}

// Whether the list holds the exact piece U+001E id U+001E.
bool ListHasId(const CString& list, int32_t id) {
    wchar_t piece[16];
    // The piece is built from the end backwards, as the digits come out lowest first. Two
    // separators, a sign and ten digits need 13 of the 16 places. The separators on both sides
    // keep id 12 from matching inside 123.
    wchar_t* end = piece + 16;
    wchar_t* p = end;
    *--p = 0x1E;
    // Negating as unsigned also works for the smallest int32_t, whose positive value does not fit
    // the signed type.
    uint32_t magnitude = id < 0 ? 0u - uint32_t(id) : uint32_t(id);
    do {
        *--p = wchar_t(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (id < 0) *--p = L'-';
    *--p = 0x1E;
    return std::wstring_view(list.GetString(), size_t(list.GetLength())).find(std::wstring_view(p, size_t(end - p))) !=
           std::wstring_view::npos;
}

// "(flags¦list)": the flag word and the list, without allocating.
bool ParseCountArguments(const CString& call, uint32_t& flags, CString& list) {
    // Each search starts behind the previous separator and a failure carries through as -1, so one
    // test of close covers all three. A list too long for kTextSize also fails, and EvaluateCount
    // then writes 0.
    const int open = FindUnquotedChar(call, L'(', 0);
    const int bar = open < 0 ? -1 : FindUnquotedChar(call, kBrokenBar, open + 1);
    const int close = bar < 0 ? -1 : FindUnquotedChar(call, L')', bar + 1);
    if (close < 0) return false;
    if (!Assign(list, call.GetString() + bar + 1, close - bar - 1, CRuleLogic::kTextSize)) return false;
    flags = uint32_t(ReadInt32(call.GetString() + open + 1));
    return true;
}

// What a part adds per counted unit in the matching mode: listed or not, or
// its tag conditions' value.
double PartFactor(const CPart& part, const CString& list, uint32_t flags) {
    const uint32_t mode = flags & COUNT_MATCH_MASK;
    if (mode == COUNT_MATCH_PART) return ListHasId(list, part.m_nPartId) ? 1 : 0;
    if (mode == COUNT_MATCH_PRODUCT) return 0;  // a product list names no part
    // In a price count the tag value only decides whether the part takes part, so the summing bit
    // is taken out before the conditions are evaluated.
    return part.MatchTagConditions(list, (flags & COUNT_PRICES) ? flags & ~COUNT_TAG_SUM : flags);
}

// Part lines of these sources count only with their bit; others always.
bool SourceCounts(int32_t source, uint32_t flags) {
    switch (source) {
    case 1:
    case 3: return (flags & COUNT_SOURCE_1_3) != 0;
    case 6: return (flags & COUNT_SOURCE_6) != 0;
    case 11: return (flags & COUNT_SOURCE_11_MISC) != 0;
    case 12: return (flags & COUNT_SOURCE_12) != 0;
    default: return true;
    }
}

// The Quantity Multiplier of a top-level item; 1 for the master of a synced set.
double ItemFactor(const CEquipment& item) {
    // Code 1 on the synced set property overrides the multiplier. An item without a multiplier
    // property gets 0, so nothing in it adds to the count.
    const CProperty* synced = item.FindProperty(SYSPROP_CREATE_SYNCED_SET);
    if (synced && synced->m_strCode == L"1") return 1;
    const CProperty* multiplier = item.FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
    return multiplier ? double(ReadInt32(multiplier->m_strValue.GetString())) : 0;
}

// True only when the caller asked for existence and something was found. The counting methods then
// stop early and hand back 1 instead of the partial sum.
bool Exists(uint32_t flags, double sum) { return (flags & COUNT_EXISTS) && sum > kPositive; }

// "%u|%u|%u|%u" as the C library reads it: blanks, an optional sign, digits.
bool ReadUnsigned(const wchar_t*& p, uint32_t& value) {
    while (IsBlank(*p)) ++p;
    // Mimics unsigned parsing with a sign: "-1" becomes 0xFFFFFFFF. Once the value passes 32 bits
    // it stops growing while the digits are still consumed, and the result is 0xFFFFFFFF before
    // the sign is applied. On failure p may already have moved past blanks and a sign.
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9') return false;
    uint64_t v = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) v = v > 0xFFFFFFFFull ? v : v * 10 + uint64_t(*p - L'0');
    value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
    if (negative) value = 0u - value;
    return true;
}

}  // namespace

// Writes the function's result to value. False comes only from the $INLIST, $TOKVAL and $ITEMSTATE
// cases, when their arguments are malformed; the others report problems through an empty text or
// 0.
bool CRuleLogic::EvaluateFunctionCall(int kind, const CString& call, CString& value) {
    switch (kind) {
    case FN_LOOK: return EvaluateLook(call, value);
    case FN_COUNT: return EvaluateCount(call, value);
    case FN_PORTCOUNT: WriteInt(value, CountPorts(call)); return true;
    case FN_PARTID: {
        CString number;
        // The part number may itself be an expression, so it is evaluated before the search.
        // Without a product store the id is 0.
        EvaluateArgument(call.GetString(), call.GetLength(), number);
        CProductSpecSet* store = theApp.m_pProductSpecSet;
        WriteInt(value, store ? store->FindPartByNumber(number, 0, false, false) : 0);
        return true;
    }
    case FN_INLIST: return EvaluateInList(call, value);
    case FN_TOKVAL: return EvaluateTokenValue(call, value);
    case FN_ITEMSTATE: return EvaluateItemState(call, value);
    default: value.Empty(); return true;
    }
}

// Bad arguments, a missing store and an unknown table all leave the value empty and still return
// true, so the call is replaced by nothing.
bool CRuleLogic::EvaluateLook(const CString& call, CString& value) {
    value.Empty();
    int32_t tableId = 0;
    CString key;
    uint32_t selector = 0;
    if (!ParseLookArguments(call, tableId, key, selector)) return true;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    CLookUpTable* table = store ? store->GetLookUpTable(tableId) : nullptr;
    if (!table) return true;
    // A reference protected from the earlier steps comes back.
    bool quoted = false;
    // Only separators outside quotes turn back into a dollar sign; quoted ones are part of the
    // text. This has to happen before the key is evaluated, or the reference would not be
    // recognised.
    for (wchar_t& c : key.str()) {
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == kKeyedListSeparator)
            c = L'$';
    }
    // The column can come from an expression behind the first group separator in the key. Its low
    // byte replaces that of the selector, and the other selector bits stay. Without a separator
    // the selector's own column is used.
    if (selector & LOOKUP_COLUMN_FROM_KEY) {
        const int at = key.Find(kGroupSeparator);
        if (at >= 0) {
            CString column;
            EvaluateArgument(key.GetString() + at + 1, key.GetLength() - at - 1, column);
            selector = (selector & ~0xFFu) | (uint32_t(ReadInt32(column.GetString())) & 0xFFu);
            // The key is cut only after the column was evaluated, because that evaluation reads
            // from the same buffer.
            key.str().resize(size_t(at));
        }
    }
    CString evaluated;
    EvaluateArgument(key.GetString(), key.GetLength(), evaluated);
    value = table->GetValue(evaluated, selector);
    return true;
}

bool CRuleLogic::EvaluateCount(const CString& call, CString& value) {
    // The list is parsed into a buffer owned by the current work area and is then passed by
    // reference through the whole count, so it must not be reused until CountAll returns.
    CString& list = Work().countList;
    uint32_t flags = 0;
    if (!ParseCountArguments(call, flags, list)) {
        WriteDouble(value, 0);
        return true;
    }
    uint32_t bits = 0;
    const double count = CountAll(list, flags, bits);
    // With this flag the caller gets the collected state bits in place of the count, which is
    // still computed on the way.
    if (flags & COUNT_RESULT_BITS)
        WriteUInt64(value, bits);
    else
        WriteDouble(value, count);
    return true;
}

// Every scope except ALL_SITES looks at the rule's own site alone. For all sites the results are
// added and the bits of each site are combined with OR.
double CRuleLogic::CountAll(const CString& list, uint32_t flags, uint32_t& resultBits) {
    if ((flags & COUNT_SCOPE_MASK) != COUNT_SCOPE_ALL_SITES) return CountInSiteCached(m_pSite, list, flags, resultBits);
    CVoklaDoc* doc = theApp.m_pDoc;
    double sum = 0;
    if (!doc) return 0;
    for (CSite* site : doc->m_sites) {
        sum += CountInSiteCached(site, list, flags, resultBits);
        if (Exists(flags, sum)) return 1.0;
    }
    return sum;
}

// Looks for an entry with the same flags and exactly the same list before counting. A hit also has
// to merge the stored bits, or a cached call would lose them.
double CRuleLogic::CountInSiteCached(CSite* site, const CString& list, uint32_t flags, uint32_t& resultBits) {
    if (!site) return 0;
    CVoklaDoc* doc = theApp.m_pDoc;
    if (!doc || !doc->m_bExpressionCache) return CountInSite(site, list, flags, resultBits);
    // A list the entry cannot hold is counted each time.
    const bool fits = list.GetLength() < CExpressionCacheEntry::kListSize;
    if (fits) {
        for (const CExpressionCacheEntry& entry : site->m_expressionCache) {
            if (entry.m_dwFlags == flags && wcscmp(entry.m_szList, list.GetString()) == 0) {
                resultBits |= entry.m_dwResultBits;
                return entry.m_fValue;
            }
        }
    }
    // Collected in a fresh variable so that the stored entry holds this site's bits alone, not
    // those the caller already gathered from other sites.
    uint32_t bits = 0;
    const double count = CountInSite(site, list, flags, bits);
    resultBits |= bits;
    const uint32_t scope = flags & COUNT_SCOPE_MASK;
    // Only these two scopes are stored. The item and container scopes choose their items by the
    // rule's current item, so a stored value would be wrong for the next one.
    if (fits && (scope == COUNT_SCOPE_CACHED || scope == COUNT_SCOPE_ALL_SITES)) {
        CExpressionCacheEntry entry;
        wmemcpy(entry.m_szList, list.GetString(), size_t(list.GetLength()) + 1);
        entry.m_dwFlags = flags;
        entry.m_fValue = count;
        entry.m_dwResultBits = bits;
        site->m_expressionCache.push_back(entry);
    }
    return count;
}

// Adds up to four sources: the items with their plug-ins, then cables, spares and miscellaneous
// parts, the last three only when their flag is set. In an existence count each source can end the
// method with 1.
double CRuleLogic::CountInSite(CSite* site, const CString& list, uint32_t flags, uint32_t& resultBits) {
    if (!site || !site->m_pDesignSet) return 0;
    CSiteDesignSet& set = *site->m_pDesignSet;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const uint32_t scope = flags & COUNT_SCOPE_MASK;
    CEquipment* current = m_pItem;
    const bool itemScope = scope == COUNT_SCOPE_ITEM || scope == COUNT_SCOPE_CONTAINER;
    double sum = 0;

    // Item and container scope have no meaning without a current item, so the item pass is skipped
    // for them.
    if (!itemScope || current) {
        if (scope == COUNT_SCOPE_ITEM) {
            sum += CountInItem(current, list, flags, resultBits, false);
        } else {
            for (CEquipment* item : set.m_equipment) {
                // Container scope takes the items that share the current item's container id, the
                // current item included.
                if (!item || (scope == COUNT_SCOPE_CONTAINER && item->m_nContainerId != current->m_nContainerId))
                    continue;
                sum += CountInItem(item, list, flags, resultBits, false);
                if (Exists(flags, sum)) return 1.0;
            }
        }
        if (Exists(flags, sum)) return 1.0;
    }

    if (flags & COUNT_CABLES) {
        for (CConnection* connection : set.m_connections.m_stored) {
            if (!connection) continue;
            // In item scope a cable belongs to the item when either of its ends does.
            if (scope == COUNT_SCOPE_ITEM && (!current || (connection->m_nEquipIdA != current->m_nEquipmentId &&
                                                           connection->m_nEquipIdB != current->m_nEquipmentId)))
                continue;
            if ((flags & COUNT_SKIP_INACTIVE) && connection->GetEffectiveStatus() >= 2) continue;
            const CPart* cable = connection->GetCablePart();
            if (!cable) continue;
            // A multiplier below 1 is treated as 1: multiplier 0 with 2 cables counts 2,
            // multiplier 3 counts 6. With a product list the factor is 0, so cables add nothing.
            sum += double(std::max(connection->m_nQtyMult, 1)) * double(connection->m_nCableCount) *
                   PartFactor(*cable, list, flags);
            if (Exists(flags, sum)) return 1.0;
        }
    }

    if ((flags & COUNT_SPARES) && store) {
        for (CProductAddon* spare : set.m_spares) {
            if (!spare) continue;
            // Spares belong to the design set, so item scope counts only those whose part the
            // current item uses, and their status is then judged for that item.
            if (scope == COUNT_SCOPE_ITEM && (!current || !IsPartUsedByItem(current, spare->m_nPartId))) continue;
            if ((flags & COUNT_SKIP_INACTIVE) &&
                spare->GetDefaultStatus(scope == COUNT_SCOPE_ITEM ? current : nullptr) >= 2)
                continue;
            const CPart* part = store->GetPart(spare->m_nPartId);
            if (!part) continue;
            sum += double(spare->m_nQuantity) * PartFactor(*part, list, flags);
            if (Exists(flags, sum)) return 1.0;
        }
    }

    // Miscellaneous parts hang on the design set and not on an item, so item scope leaves them
    // out.
    if ((flags & COUNT_SOURCE_11_MISC) && scope != COUNT_SCOPE_ITEM && store) {
        for (CMiscPart* misc : set.m_miscParts) {
            if (!misc) continue;
            const CPart* part = store->GetPart(misc->m_nPartId);
            if (!part) continue;
            sum += misc->m_fMiscPartQty * PartFactor(*part, list, flags);
            if (Exists(flags, sum)) return 1.0;
        }
    }
    return sum;
}

// Counts one item and, by recursion, its plug-ins. An item that is excluded at the top takes its
// plug-ins out of the count with it.
double CRuleLogic::CountInItem(CEquipment* item, const CString& list, uint32_t flags, uint32_t& resultBits,
                               bool isPlugin) {
    if (!item || (item->m_dwEquipFlags2 & EQUIPFLAG2_NOT_COUNTED)) return 0;
    if (m_pItem) {
        // Reads the entries that EvaluateItemState stores. After "2|1|57|0" has run for an item,
        // counts made by rules of product 57 pass over that item, while other products still count
        // it.
        const CRuleStateEntry* state = item->FindRuleStateEntry(1, m_pItem->m_nProductId, 0, 0);
        if (state && (state->m_dwState & ITEMSTATE_NOT_COUNTED)) return 0;
    }
    double sum = 0;
    // Product matching counts the item itself as 1 and never looks at part lines. The bits come
    // from the second key of the item's keyed state entry, which $ITEMSTATE( fills.
    if ((flags & COUNT_MATCH_MASK) == COUNT_MATCH_PRODUCT) {
        const bool skipped = (flags & COUNT_SKIP_INACTIVE) && item->GetEffectiveStatus() >= 2;
        if (!skipped && ListHasId(list, item->m_nProductId)) {
            sum = 1;
            if (flags & COUNT_RESULT_BITS) {
                const CRuleStateEntry* first = item->FindRuleStateEntry(0, 0, 0, ITEMSTATE_KEYED);
                if (first) resultBits |= uint32_t(first->m_nKey2);
            }
        }
    } else if (CProductSpecSet* store = theApp.m_pProductSpecSet) {
        CPriceCostCache* prices = theApp.m_pPriceCostCache;
        for (const CEquipmentPart* line : item->m_partLines) {
            if (!line || !SourceCounts(line->m_nSource, flags)) continue;
            if ((flags & COUNT_SKIP_INACTIVE) && line->m_nStatus > 1) continue;
            const CPart* part = store->GetPart(line->m_nPartId);
            if (!part) continue;
            double factor = PartFactor(*part, list, flags);
            if (flags & COUNT_PRICES) {
                // The tag value only filters; the price is what is summed.
                if ((flags & COUNT_MATCH_MASK) != COUNT_MATCH_PART && std::fabs(factor) <= kPositive) continue;
                // A tag value of 5 must not multiply the price by five, so the factor is set to 1
                // once the filter has passed. In part mode it is already 0 or 1. Without a price
                // cache the price is 0.
                if ((flags & COUNT_MATCH_MASK) != COUNT_MATCH_PART) factor = 1;
                factor *= prices ? prices->GetPartIdPrice(line->m_nPartId, (flags & COUNT_PRICE_OPTION) ? 1 : 0) : 0;
            }
            // The hidden quantity counts too: 2 visible plus 1 hidden at a price of 40 add 120.
            sum += (line->m_fQuantity + line->m_fHiddenBom) * factor;
            if (Exists(flags, sum)) {
                sum = 1.0;
                break;
            }
        }
    }
    if (!Exists(flags, sum)) {
        for (CEquipment* plugin : item->m_plugins) {
            // Plug-ins return their plain sum, because the multiplier belongs to the top-level
            // item and is applied once at the end. With multiplier 3, two own parts and one in a
            // plug-in give (2 + 1) x 3 = 9.
            sum += CountInItem(plugin, list, flags, resultBits, true);
            if (Exists(flags, sum)) {
                sum = 1.0;
                break;
            }
        }
    }
    return isPlugin ? sum : sum * ItemFactor(*item);
}

// Expects "(flags|ids|signals)" with plain bars, unlike the broken bar of $COUNT(. Malformed text
// gives 0. The ports are those of the object being handled, or of the rule's item when there is
// none.
int32_t CRuleLogic::CountPorts(const CString& call) {
    const int open = FindUnquotedChar(call, L'(', 0);
    const int bar1 = open < 0 ? -1 : FindUnquotedChar(call, L'|', open + 1);
    const int bar2 = bar1 < 0 ? -1 : FindUnquotedChar(call, L'|', bar1 + 1);
    const int close = bar2 < 0 ? -1 : FindUnquotedChar(call, L')', bar2 + 1);
    if (close < 0) return 0;
    CEquipment* object = ItemAt(m_pObject);
    if (!object) object = m_pItem;
    if (!object) return 0;
    const uint32_t flags = uint32_t(ReadInt32(call.GetString() + open + 1));
    const CString ids(call.GetString() + bar1 + 1, bar2 - bar1 - 1);
    const CString signals(call.GetString() + bar2 + 1, close - bar2 - 1);
    int32_t count = 0;
    for (CPort* port : object->m_ports) {
        // Ports that carry another item's id are not counted, nor are disabled ones.
        if (!port || port->m_nEquipId != object->m_nEquipmentId || !port->m_bEnabled) continue;
        // A free port has neither a connection nor a plug-in, and a plugged one has both, so
        // asking for the two together always gives 0.
        if ((flags & PORTCOUNT_FREE) && (port->m_bConnected || port->m_pPlugin)) continue;
        if ((flags & PORTCOUNT_PLUGGED) && !(port->m_bConnected && port->m_pPlugin)) continue;
        // Group takes precedence over type when both bits are set, and with neither the id list is
        // ignored. The traffic bit takes precedence over the core signal bit in the same way.
        if (flags & PORTCOUNT_BY_GROUP) {
            if (!IsInRangeList(ids, port->m_nGroupId)) continue;
        } else if (flags & PORTCOUNT_BY_TYPE) {
            if (!IsInRangeList(ids, port->m_nTypeId)) continue;
        }
        if (flags & PORTCOUNT_TRAFFIC) {
            // This tests the traffic of the actual connection, so an unconnected port never
            // passes. The core signal test below looks at what the port could carry and accepts
            // any enabled match.
            if (!port->m_pConnection || !IsInRangeList(signals, port->m_pConnection->GetTrafficId())) continue;
        } else if (flags & PORTCOUNT_CORE_SIGNAL) {
            bool found = false;
            for (CPortTraffic* traffic : port->m_traffic)
                if (traffic && traffic->m_bEnabled && IsInRangeList(signals, traffic->GetCoreSignalId(true))) {
                    found = true;
                    break;
                }
            if (!found) continue;
        }
        ++count;
    }
    return count;
}

bool CRuleLogic::EvaluateInList(const CString& arguments, CString& value) {
    // Only the first unquoted bar separates the number from the list, so further bars stay in the
    // list. Without a bar the call is malformed and false is returned.
    const int bar = FindUnquotedChar(arguments, L'|', 0);
    if (bar < 0) return false;
    CString number, list;
    EvaluateArgument(arguments.GetString(), bar, number);
    EvaluateArgument(arguments.GetString() + bar + 1, arguments.GetLength() - bar - 1, list);
    value.str().assign(IsInRangeList(list, ReadInt32(number.GetString())) ? L"1" : L"0");
    return true;
}

bool CRuleLogic::EvaluateTokenValue(const CString& arguments, CString& value) {
    const CString keyText = ExtractColumn(arguments, 1, L'|', false, true);
    const CString listText = ExtractColumn(arguments, 2, L'|', false, true);
    if (keyText == kColumnExtractionError || listText == kColumnExtractionError) return false;
    const int32_t mode = ReadInt32(ExtractColumn(arguments, 3, L'|', false, true).GetString());
    value.Empty();
    // With this bit the key is a column number and the list is used as written, without
    // evaluation: "2|a,b,c|16" gives b. A column that does not exist leaves the value empty.
    if (mode & 0x10) {
        const CString column = ExtractColumn(listText, ReadInt32(keyText.GetString()), L',', true, true);
        if (column != kColumnExtractionError) value = column;
        return true;
    }
    CString key, list;
    EvaluateArgument(keyText.GetString(), keyText.GetLength(), key);
    EvaluateArgument(listText.GetString(), listText.GetLength(), list);
    // Brings the evaluated list into keyed form first, as both the text lookup and the numeric
    // search below depend on it.
    ConvertKeyedList(list, L',', L'=', true);
    // Mode 0 looks the key up as text. Modes 1 and 2 search by number, and a higher mode without
    // bit 0x10 leaves the value empty.
    if (mode == 0) {
        GetKeyedValue(key, list, value);
        return true;
    }
    double found = 0;
    if (mode < 3 && FindKeyedNumber(list, ReadDouble(keyText.GetString()), mode, found)) value = DoubleToString(found);
    return true;
}

// Takes "state|key|key2|id" and records the state on the rule's item. The value is always empty,
// as the function is used for its effect. False is returned only when the four numbers cannot be
// read; text after the fourth is ignored.
bool CRuleLogic::EvaluateItemState(const CString& arguments, CString& value) {
    uint32_t s = 0, k = 0, k2 = 0, id = 0;
    const wchar_t* p = arguments.GetString();
    if (!ReadUnsigned(p, s) || *p++ != L'|' || !ReadUnsigned(p, k) || *p++ != L'|' || !ReadUnsigned(p, k2) ||
        *p++ != L'|' || !ReadUnsigned(p, id))
        return false;
    value.Empty();
    CEquipment* item = m_pItem;
    if (!item) return true;
    // This bit is acted on at once and then removed, so it is never stored in a state entry.
    if (s & ITEMSTATE_DECLINE_ADDONS) {
        item->m_dwEquipFlags |= EQUIPFLAG_ADDONS_WANTED;
        if (item->m_pDesignSet) item->m_pDesignSet->ClearAddonSelections(item, nullptr, false, true);
        s &= ~ITEMSTATE_DECLINE_ADDONS;
    }
    if (s & ITEMSTATE_KEYED) {
        // An item keeps one keyed entry. A later call merges only its second key, so 1 and then 4
        // give 5, while the first key and the id stay those of the first call.
        if (CRuleStateEntry* keyed = item->FindRuleStateEntry(0, 0, 0, ITEMSTATE_KEYED))
            keyed->m_nKey2 |= int32_t(k2);
        else
            item->m_ruleStates.push_back({s, int32_t(k), int32_t(k2), int32_t(id)});
        s &= ~ITEMSTATE_KEYED;
    }
    // The remaining bits go to the entry with the same three keys. For "3|7|4|9" on an item
    // without entries, the step above stores state 3, and the 2 left over merges into that same
    // entry instead of adding a duplicate.
    if (s) {
        if (CRuleStateEntry* same = item->FindRuleStateEntry(int32_t(k), int32_t(k2), int32_t(id), 0))
            same->m_dwState |= s;
        else
            item->m_ruleStates.push_back({s, int32_t(k), int32_t(k2), int32_t(id)});
    }
    return true;
}

void CRuleLogic::RunPaste(const CString& list) {
    CEquipment* item = m_pItem;
    if (!item || !item->m_pDesignSet) return;
    CString text(list);
    // The rule text is one line with bars between statements, and the paste code receives them as
    // separate lines.
    text.Replace(L"|", L"\n");
    int32_t flags = PASTE_RULE_FLAGS;
    // The marker is an instruction and not part of the list, so it is cut out wherever it occurs
    // and passed on as a flag bit.
    if (text.Find(L"#OPO") >= 0) {
        text.Replace(L"#OPO", L"");
        flags |= PASTE_RULE_OPO;
    }
    // Deleted afterwards, also when the paste throws.
    auto rule = std::make_unique<CForwardOnlyRule>();
    // A temporary rule carries the arguments into ExecutePaste, with the flag word travelling in
    // m_nPluginId. The rule lives only for this call, so its pointer must not be kept.
    rule->m_nPluginId = flags;
    rule->m_strInitConfig = text;
    item->m_pDesignSet->ExecutePaste(rule.get(), item);
}
