/*
 * Turns a pasted parts list into configured equipment. Build parses the text into a tree of rows
 * under m_root, takes the first top-level row that the catalog finds as the product, adds that
 * product to a site of its own and has Search work on it with the rows. Apply then adds the same
 * product to a caller's design set and copies the result over, so it needs a Build that set
 * m_pBuilt. Separator, columns, indent style and manufacturer are learned from the first rows that
 * reveal them and kept in members for later rows.
 */
#include "rules/DiscoverySupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"
#include "ui/AddItemDlg.h"
#include "ui/SiteDesignView.h"

namespace {

// The tab matters here: a row split at the comma of ",\t" leaves the tab at the front of the next
// column.
constexpr const wchar_t* kTrimSet = L" \t\r\n";

// The instance option word the build and the hand-over run under.
constexpr uint32_t kPlainNewItems = USEROPT_PLAIN_NEW_ITEMS;

}  // namespace

// Sets a value for its life and puts the old one back on every way out; a
// missing target (no user, no header) is left alone.
template <class T>
class CValueRestore {
public:
    // The target must outlive this object, because the destructor writes through the pointer.
    // Whatever others store in the target meanwhile is overwritten by the saved value.
    CValueRestore(T* target, T value) : m_target(target) {
        if (m_target) {
            m_saved = *m_target;
            *m_target = value;
        }
    }
    CValueRestore(T& target, T value) : CValueRestore(&target, value) {}
    ~CValueRestore() { Restore(); }
    // A copy would write the saved value back a second time, possibly over a newer one.
    CValueRestore(const CValueRestore&) = delete;
    CValueRestore& operator=(const CValueRestore&) = delete;
    // May be called early. Clearing m_target makes a second call, or the destructor after it, do
    // nothing, so a value set after Restore stays.
    void Restore() {
        if (m_target) *m_target = m_saved;
        m_target = nullptr;
    }

private:
    T* m_target;
    T m_saved{};
};

// ---- rows ----

CDiscoveryItem::CDiscoveryItem(const CDiscoveryItem& other)
    : CPart(other),
      m_nStatus(other.m_nStatus),
      m_fQuantity(other.m_fQuantity),
      m_fRemaining(other.m_fRemaining),
      m_bProductRow(other.m_bProductRow) {
    // The subitems are not copied. The message only reports this, and the copy is still made with
    // an empty child list.
    if (!other.m_children.IsEmpty()) AfxMessageBox(CString(L"Split called with subitems"), MB_OK);
}

// With divide false this only tests whether the quantities of the whole subtree, rounded, are
// multiples of n; with divide true it changes them without testing. Call it first as the test,
// since dividing has no way back. For n = 3, quantities 3 and 6 pass and become 1 and 2, while a 4
// anywhere fails the test.
bool CDiscoveryItem::ScaleQuantities(int32_t n, bool divide) {
    if (n == 0) return false;
    if (divide) {
        m_fQuantity /= n;
        m_fRemaining /= n;
    } else {
        // fmod keeps quantities past 64 bits out of an integer conversion.
        if (std::fmod(RoundHalfAway(m_fQuantity), double(n)) != 0) return false;
    }
    for (CDiscoveryItem* child : m_children)
        if (!child->ScaleQuantities(n, divide)) return false;
    return true;
}

// Returns the new row, the row merged into, or null when a surplus row has next to no quantity or
// has the id PARTID_NO_FILE. A status of 0 means "not given": merging then accepts a row of any
// status, and a new row keeps its initial one.
CDiscoveryItem* AddDiscoveryItem(CTypedPtrArray<CDiscoveryItem>& list, int32_t partId, const CString& text,
                                 int32_t status, bool merge, bool productRow, double quantity) {
    if (status == DISCOVERY_SURPLUS && (quantity < kTolerance || partId == PARTID_NO_FILE)) return nullptr;
    if (merge) {
        for (CDiscoveryItem* item : list) {
            // Unknown parts share id 0, so they are told apart by their text; otherwise two
            // different unknown numbers would merge.
            const bool samePart = partId != 0 ? item->m_nPartId == partId
                                              : item->m_nPartId == 0 && item->m_strPartNumber == text;
            if (!samePart || (status != 0 && item->m_nStatus != status)) continue;
            item->m_fQuantity += quantity;
            // The remaining quantity is kept only for parts with an id. For id 0 it is left as it
            // was, here and for a new row below.
            if (partId != 0) item->m_fRemaining += quantity;
            return item;
        }
    }
    auto* item = new CDiscoveryItem();
    if (partId != 0 && theApp.m_pProductSpecSet)
        if (CPart* part = theApp.m_pProductSpecSet->GetPart(partId)) item->CopyFrom(part);
    // CopyFrom fills the row from the catalog part. The member list is emptied afterwards, and the
    // id, text and quantity set below replace whatever was copied, so this must follow the copy.
    item->m_members.RemoveAll();
    item->m_nPartId = partId;
    item->m_strPartNumber = text;
    item->m_fQuantity = quantity;
    item->m_bProductRow = productRow;
    if (status != 0) item->m_nStatus = status;
    if (partId != 0) item->m_fRemaining = quantity;
    list.Add(item);
    return item;
}

// Looks through this one list, not into subitems, and returns the first match. A null status
// accepts any, which leaves every status value, 0 included, free to be searched for.
CDiscoveryItem* FindDiscoveryItem(const CTypedPtrArray<CDiscoveryItem>& list, int32_t partId, const int32_t* status) {
    for (CDiscoveryItem* item : list)
        if (item->m_nPartId == partId && (status == nullptr || item->m_nStatus == *status)) return item;
    return nullptr;
}

// ---- columns ----

void SplitDiscoveryColumns(const CString& row, wchar_t separator, std::vector<CString>& columns,
                           std::vector<int>* first) {
    // A run of separators counts as one, so "A,,5" gives two columns, while "A, ,5" gives three
    // with an empty one in the middle. The offsets in first refer to the untrimmed row and stay in
    // step with columns.
    columns.clear();
    if (first) first->clear();
    const std::wstring& s = row.str();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == separator) ++i;
        if (i >= s.size()) break;
        const size_t end = std::min(s.find(separator, i), s.size());
        CString column(s.substr(i, end - i));
        column.Trim(kTrimSet);
        columns.push_back(column);
        if (first) first->push_back(int(i));
        i = end;
    }
}

// Accepts text that is exactly a whole number, optionally negative, with a fraction of zeros
// allowed. "12", "-3" and "5.00" pass; "5.50" fails because its point remains, and "007" and "+5"
// fail too. This keeps codes with leading zeros from being taken for quantities.
bool IsWholeQuantityText(const CString& text) {
    std::wstring s = text.str();
    const size_t point = s.find(L'.');
    if (point != std::wstring::npos) {
        size_t end = s.size();
        while (end > point + 1 && s[end - 1] == L'0') --end;
        if (end == point + 1) s.erase(point);  // "5.00" and "5." leave "5"
    }
    if (s.empty()) return false;
    const wchar_t* digits = s.c_str() + (s[0] == L'-' || s[0] == L'+' ? 1 : 0);
    if (*digits == 0 || s[0] == L'+') return false;
    for (const wchar_t* p = digits; *p; ++p)
        if (*p < L'0' || *p > L'9') return false;
    // The decimal text of the integer value: no leading zero, "-0" not either.
    if (digits[0] == L'0' && (digits[1] != 0 || s[0] == L'-')) return false;
    return true;
}

// Learns the separator and the 1-based part and quantity columns from a row. The members are set
// only once both columns are found, so a heading row that fails leaves nothing behind and the next
// row is tried afresh. After a success the answer holds for the rows that follow.
bool CDiscoverySupport::DetectColumns(const CString& row) {
    if (m_nPartColumn > 0 && m_nQuantityColumn > 0) return true;
    const std::wstring& s = row.str();
    wchar_t separator = 0;
    // Here the comma is the real separator and the tab just padding. The list below tries the tab
    // first and would otherwise choose it. The blank comes last because it may also occur inside a
    // column.
    if (s.find(L",\t") != std::wstring::npos)
        separator = L',';
    else
        for (wchar_t candidate : {L'\t', L',', L';', L'|', L'^', L' '})
            if (s.find(candidate) != std::wstring::npos) {
                separator = candidate;
                break;
            }
    if (separator == 0) return false;
    std::vector<CString> columns;
    std::vector<int> first;
    SplitDiscoveryColumns(row, separator, columns, &first);
    int partColumn = 0;
    for (size_t i = 0; i < columns.size() && partColumn == 0; ++i)
        if (!columns[i].IsEmpty() && FindPartId(columns[i], 0) != 0) partColumn = int(i) + 1;
    if (partColumn == 0) return false;
    // In outline style the text before the first tab is the row's number, never its quantity.
    const size_t tab = s.find(L'\t');
    int quantityColumn = 0;
    for (size_t i = 0; i < columns.size() && quantityColumn == 0; ++i) {
        if (int(i) + 1 == partColumn) continue;
        // In "1.\tABC\t2" the first column covers offsets 0 to 2 and ends at the tab, so it is
        // passed over. Without this, "1." would read as the whole number 1 and be taken as the
        // quantity instead of the 2.
        if (m_nIndentStyle == DISCOVERY_INDENT_OUTLINE && tab != std::wstring::npos &&
            size_t(first[i]) + size_t(columns[i].GetLength()) <= tab)
            continue;
        if (IsWholeQuantityText(columns[i])) quantityColumn = int(i) + 1;
    }
    if (quantityColumn == 0) return false;
    m_chSeparator = separator;
    m_nPartColumn = partColumn;
    m_nQuantityColumn = quantityColumn;
    return true;
}

// Tries the full text, then its last word, so "Switch X100" can be found as "X100". If the given
// manufacturer yields nothing, both tries are repeated with manufacturer 0. Returns 0 when nothing
// is found.
int32_t CDiscoverySupport::FindPartId(const CString& partNumber, int32_t manufacturer) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr || partNumber.IsEmpty()) return 0;
    auto lookUp = [&](int32_t maker) {
        int32_t id = store->FindPartByNumber(partNumber, maker, false, false);
        const int blank = partNumber.ReverseFind(L' ');
        if (id == 0 && blank >= 0) {
            const CString lastWord = partNumber.Mid(blank + 1);
            if (!lastWord.IsEmpty()) id = store->FindPartByNumber(lastWord, maker, false, false);
        }
        return id;
    };
    int32_t id = lookUp(manufacturer);
    if (id == 0 && manufacturer != 0) id = lookUp(0);
    return id;
}

// ---- the list ----

CDiscoverySupport::CDiscoverySupport() : m_bSavedShowEndOfSale(theApp.m_bShowEndOfSale != 0) {}

// The switch goes back to its value at construction, whatever was set in between.
CDiscoverySupport::~CDiscoverySupport() {
    theApp.m_bShowEndOfSale = m_bSavedShowEndOfSale ? 1 : 0;
    Clear();
}

// Drops the result of the last build and the parsed rows. m_pDesignSet and m_pBuilt come from the
// site, so they must not be used once it is let go. The learned columns and style are not touched;
// Build resets those itself.
void CDiscoverySupport::Clear() {
    if (m_pSite) {
        // The interpreter may still point into the site's items.
        theApp.m_ruleLogic.SetContext(nullptr);
        m_pSite = nullptr;
    }
    m_pDesignSet = nullptr;
    m_pBuilt = nullptr;
    m_pCurrent = nullptr;
    m_pTop = nullptr;
    m_pBestCopy = nullptr;
    m_workItems.RemoveAll();
    m_root.m_children.RemoveAll();
}

// Returns the nesting depth of an untrimmed line, 0 being the top. The first line that shows an
// indent fixes the style for the rest of the list; until then the style stays unknown and lines
// count as level 0.
int32_t CDiscoverySupport::IndentLevel(const CString& line) {
    const std::wstring& s = line.str();
    int32_t level = 0;
    if (m_nIndentStyle == DISCOVERY_INDENT_UNKNOWN || m_nIndentStyle == DISCOVERY_INDENT_OUTLINE) {
        const size_t tab = s.find(L'\t');
        if (tab != std::wstring::npos) {
            // Dots before the first tab give the depth: "1.\t" has one and is level 0, "1.2.\t"
            // has two and is level 1.
            const int32_t dots = int32_t(std::count(s.begin(), s.begin() + std::ptrdiff_t(tab), L'.'));
            if (dots > 0) {
                m_nIndentStyle = DISCOVERY_INDENT_OUTLINE;
                return dots - 1;
            }
        }
        if (m_nIndentStyle == DISCOVERY_INDENT_OUTLINE) return 0;
    }
    if (m_nIndentStyle == DISCOVERY_INDENT_UNKNOWN || m_nIndentStyle == DISCOVERY_INDENT_BLANKS) {
        // One leading blank is one level. For a line of blanks alone the search finds nothing, and
        // min turns that into the line length.
        level = int32_t(std::min(s.find_first_not_of(L' '), s.size()));
        if (level > 0) {
            m_nIndentStyle = DISCOVERY_INDENT_BLANKS;
            return level;
        }
        if (m_nIndentStyle == DISCOVERY_INDENT_BLANKS) return 0;
    }
    level = int32_t(std::min(s.find_first_not_of(L'\t'), s.size()));
    if (level > 0) m_nIndentStyle = DISCOVERY_INDENT_TABS;
    return level;
}

void CDiscoverySupport::ParseRows(const CString& text) {
    // The stack holds the path from the root to the last row added, so the entry at index n is the
    // parent for a row of level n.
    std::vector<CDiscoveryItem*> stack{&m_root};
    const std::wstring& s = text.str();
    size_t start = 0;
    // The "<=" lets a last row without a newline be handled by the same code. Text ending in a
    // newline gives one more empty line, which is skipped.
    while (start <= s.size()) {
        const size_t end = std::min(s.find(L'\n', start), s.size());
        CString line(s.substr(start, end - start));
        start = end + 1;
        if (line.IsEmpty()) continue;
        // Must come before the Trim below, which removes the leading blanks or tabs that carry the
        // level.
        const int32_t level = IndentLevel(line);
        // A row may go at most one level deeper than the row before it. After a top-level row the
        // stack has two entries, so levels 0 and 1 are fine and level 2 ends the parsing; rows
        // read so far are kept.
        if (size_t(level) > stack.size() - 1) break;
        stack.resize(size_t(level) + 1);
        CDiscoveryItem* parent = stack.back();
        line.Trim(kTrimSet);
        if (line.IsEmpty() || !DetectColumns(line)) continue;
        std::vector<CString> columns;
        SplitDiscoveryColumns(line, m_chSeparator, columns);
        CString partNumber = size_t(m_nPartColumn) <= columns.size() ? columns[size_t(m_nPartColumn) - 1] : CString();
        CString quantityText =
            size_t(m_nQuantityColumn) <= columns.size() ? columns[size_t(m_nQuantityColumn) - 1] : CString();
        // An overlong part number drops the row, whereas an overlong quantity is only read as
        // empty text and the row stays.
        if (partNumber.GetLength() > kDiscoveryMaxPartNumber) partNumber.Empty();
        if (quantityText.GetLength() > kDiscoveryMaxQuantity) quantityText.Empty();
        if (partNumber.IsEmpty()) continue;
        const int32_t partId = FindPartId(partNumber, m_nManufacturer);
        // The first part found decides the manufacturer that later rows are looked up with first.
        if (partId != 0 && m_nManufacturer == 0) m_nManufacturer = int32_t(CatalogManufacturer(partId));
        // A negative count names nothing to build: it reads as none.
        const double quantity = std::max(0.0, rules_detail::ReadDouble(quantityText.GetString()));
        // Merging is off, so a part listed twice keeps two rows, each with its own subitems.
        CDiscoveryItem* row =
            AddDiscoveryItem(parent->m_children, partId, partNumber, DISCOVERY_OPEN, false, false, quantity);
        stack.push_back(row);
    }
}

// ---- the build ----

bool CDiscoverySupport::Build(const CString& text, bool quiet, CProduct* product) {
    Clear();
    m_nPartColumn = m_nQuantityColumn = 0;
    m_chSeparator = 0;
    m_nIndentStyle = DISCOVERY_INDENT_UNKNOWN;
    m_nSystemCount = 1;
    m_nManufacturer = 0;
    m_fBestCoverage = m_fBestSurplus = m_fCoverage = m_fSurplus = 0;
    // End-of-sale items must be found while the build runs; the destructor
    // puts the switch back as well.
    CValueRestore<uint8_t> endOfSale(theApp.m_bShowEndOfSale, 1);
    if (product) {
        // With a given product the layout is fixed as part number, comma, quantity. Setting both
        // columns makes DetectColumns return at once without guessing.
        m_nPartColumn = 1;
        m_nQuantityColumn = 2;
        m_chSeparator = L',';
        m_nManufacturer = int32_t(CatalogManufacturer(product->m_nPartId));
    }
    ParseRows(text);

    if (m_root.m_children.IsEmpty()) {
        // Put back before the message box opens rather than after it closes.
        endOfSale.Restore();
        if (!quiet)
            AfxMessageBox(CString(L"Clipboard does not contain valid Part Number and Quantity data.\n\n"
                                  L"Clipboard should contain 1 or more rows with each row having a part number "
                                  L"and quantity separated by a comma or a tab character."),
                          MB_ICONSTOP);
        return false;
    }

    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // The catalog dialog may never have run: the tree loads on its first use.
    if (store && store->m_catalogRoots.IsEmpty()) LoadProductCatalog(nullptr);
    CCatalogItem* hit = nullptr;
    for (CDiscoveryItem* row : m_root.m_children) {
        hit = store ? store->FindCatalogItemByText(row->m_strPartNumber, m_nManufacturer) : nullptr;
        if (hit == nullptr) continue;
        // The first row found in the catalog must be the requested product; a different one ends
        // the search and fails the build.
        if (product && hit->m_nLinkId != product->m_nProductId) {
            hit = nullptr;
            break;
        }
        row->m_bProductRow = true;
        if (row->m_fQuantity > 1) {
            // Very large counts are capped, as converting a double beyond the int32_t range is
            // undefined.
            const double count = RoundHalfAway(row->m_fQuantity);
            m_nSystemCount = count >= double(INT32_MAX) ? INT32_MAX : int32_t(count);
        }
        break;
    }
    if (hit == nullptr) {
        if (!quiet)
            AfxMessageBox(CString(L"The pasted parts do not contain enough detail to generate a build."),
                          MB_ICONINFORMATION);
        return false;
    }
    if (m_nSystemCount > 1) {
        // The count is split off only if the whole list divides by it. A product row of 3 with
        // parts of 6 and 3 becomes three systems of 1, 2 and 1. With a part of 4 the list stays as
        // it is and counts as one system.
        if (!m_root.ScaleQuantities(m_nSystemCount, false))
            m_nSystemCount = 1;
        else
            m_root.ScaleQuantities(m_nSystemCount, true);
    }

    // What the build changes is put back on every way out, a cancel's exception included.
    CSystem* header = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
    CValueRestore<uint64_t> activeCode(header ? &header->m_qwActiveCode : nullptr, ~uint64_t(0));
    CUser* user = theApp.m_pUser;
    CValueRestore<uint32_t> userOptions(user ? &user->m_dwUserOptions : nullptr,
                                        user ? user->m_dwUserOptions | kPlainNewItems : 0);

    // The site is a member because Apply still reads m_pBuilt from it after Build returns; it is
    // held until the next Clear.
    m_pSite = new CSite(m_makeDesignSet);
    m_pSite->m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
    m_pDesignSet = m_pSite->m_pDesignSet;
    // The design set's advisor counter: its design-wide checks wait while the search runs.
    CValueRestore<int32_t> advisor(&m_pDesignSet->m_nCheckLock, m_pDesignSet->m_nCheckLock - 1);

    CEquipment* item = m_pDesignSet->AddEquipmentByProduct(hit->m_nLinkId, hit->m_nModelVer, nullptr, 0, 0, 0, 0, 0,
                                                           hit->m_strConfig);
    bool found = false;
    if (item) {
        found = Search(item, nullptr, m_root.m_children, m_nManufacturer, 1.0);
        item->SetPropertyById(SYSPROP_STATUS, CString(), CString(L"0"));
        item->ApplyPropertiesRecursive();
        m_pDesignSet->ValidateEquipment(item, nullptr, 0x10000);
        // Set even when Search reports no success, so a non-null m_pBuilt does not mean that Build
        // returned true.
        m_pBuilt = item;
    }
    // A list whose product could not be added built nothing.
    if (product) return item != nullptr && m_fBestCoverage > 1 - kToleranceF;
    return found;
}

// Returns the equipment added to the target, or null if there is no target, no built item or the
// add fails. Through the site's design view when there is one, otherwise directly into the design
// set.
CEquipment* CDiscoverySupport::Apply(CSiteDesignSet* designSet) {
    if (designSet == nullptr || m_pBuilt == nullptr) return nullptr;
    CUser* user = theApp.m_pUser;
    CValueRestore<uint32_t> userOptions(user ? &user->m_dwUserOptions : nullptr,
                                        user ? user->m_dwUserOptions | kPlainNewItems : 0);
    CSite* site = designSet->m_pOwnerSite;
    CEquipment* added = nullptr;
    if (site && site->m_pDesignView)
        added = site->m_pDesignView->AddProduct(m_pBuilt->m_nProductId, m_pBuilt->m_nModelVersion, CString());
    else
        added = designSet->AddEquipmentByProduct(m_pBuilt->m_nProductId, m_pBuilt->m_nModelVersion, nullptr, 0, 0,
                                                 0, 0, 0, CString());
    // No id left in the target: nothing to copy into.
    if (added == nullptr) return nullptr;
    added->CopyAspects(0x1104, m_pBuilt, nullptr, false);
    // Only top-level rows are looked at. Their quantities are per system, because Build has
    // already divided them by the system count.
    for (CDiscoveryItem* row : m_root.m_children)
        if (row->m_nStatus == DISCOVERY_ADDON) SelectAddonPartByQuantity(row->m_fQuantity, added, row->m_nPartId);
    // Brings back the count that Build divided out: 6 add-ons for 3 systems were selected above as
    // 2, and the multiplier of 3 makes up the rest.
    if (m_nSystemCount > 1) {
        CString count;
        count.Format(L"%d", m_nSystemCount);
        added->SetPropertyById(SYSPROP_QUANTITY_MULTIPLIER, count, CString());
    }
    return added;
}
