#pragma once
// Turns a pasted parts list into a configured equipment instance: the macro
// rules make one on the stack, build, and on success apply it to a design set.
// The build runs on a site of its own, outside the document, whose instance
// of the base product is searched until its quote lines cover the list.

#include <cstdint>
#include <set>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "rules/DiscoveryItem.h"

class CEquipment;
class CProduct;
class CSite;
class CSiteDesignSet;

// Indentation styles of a parts list.
constexpr int32_t DISCOVERY_INDENT_UNKNOWN = 0;
constexpr int32_t DISCOVERY_INDENT_BLANKS = 1;
constexpr int32_t DISCOVERY_INDENT_TABS = 2;
constexpr int32_t DISCOVERY_INDENT_OUTLINE = 3;

// Evaluations per work item before its trial ends.
constexpr int kDiscoveryBudget = 250;
// Longest part-number and quantity texts of a row; longer ones read as empty.
constexpr int kDiscoveryMaxPartNumber = 32;
constexpr int kDiscoveryMaxQuantity = 10;

class CDiscoverySupport {
public:
    CDiscoverySupport();
    virtual ~CDiscoverySupport();
    CDiscoverySupport(const CDiscoverySupport&) = delete;
    CDiscoverySupport& operator=(const CDiscoverySupport&) = delete;

    // Parses the list and searches a configuration; true when one was found.
    // product: the very product the list must give, or none.
    bool Build(const CString& text, bool quiet, CProduct* product);
    // Adds the built configuration to the design set; the new item, or none.
    CEquipment* Apply(CSiteDesignSet* designSet);

    // Deletes the temporary site, the best copy, the work items and all rows.
    void Clear();
    // Finds the separator and the two columns on a row; true once both are known.
    bool DetectColumns(const CString& row);
    // The part id of a part-number text (0 unknown); manufacturer 0 is any.
    int32_t FindPartId(const CString& partNumber, int32_t manufacturer);

    // ---- the search (rules/DiscoverySearch.cpp) ----
    bool Search(CEquipment* item, CDiscoveryItem* parentRow, CTypedPtrArray<CDiscoveryItem>& rows,
                int32_t manufacturer, double divisor);
    void CollectRelevantProperties(CDiscoveryItem& workItem);
    // The properties a rule text refers to (lists and booleans of the current
    // instance) join the set; true when one was new.
    bool AddPropertyReferences(const CString& text, int32_t ruleId, std::set<int32_t>& ids);
    void TryProperties(CDiscoveryItem& workItem, int index);
    void Evaluate(CTypedPtrArray<CDiscoveryItem>& items, const CDiscoveryItem* excluded, bool baseline);
    // Virtual so that a test counts the evaluations.
    virtual void OnEvaluate() {}

    // ---- state, public for the tests ----
    CDiscoveryItem m_root;  // its children are the top-level rows
    CTypedPtrArray<CDiscoveryItem> m_workItems;
    int32_t m_nSystemCount = 1;
    int32_t m_nPartColumn = 0;      // 1-based; 0 not found yet
    int32_t m_nQuantityColumn = 0;  // 1-based; 0 not found yet
    wchar_t m_chSeparator = 0;      // 0 until found
    int32_t m_nIndentStyle = DISCOVERY_INDENT_UNKNOWN;
    bool m_bSavedShowEndOfSale = false;
    COwnedPtr<CSite> m_pSite;
    CSiteDesignSet* m_pDesignSet = nullptr;  // the temporary site's
    CEquipment* m_pBuilt = nullptr;          // in the temporary design set
    COwnedPtr<CEquipment> m_pBestCopy;
    int32_t m_nEvaluations = 0;
    int32_t m_nItemStartEvaluations = 0;
    int32_t m_nRefusedTries = 0;  // refused values of the current work item: they cost the budget too
    double m_fCoverage = 0;
    double m_fSurplus = 0;
    double m_fBestCoverage = 0;
    double m_fBestSurplus = 0;
    int32_t m_nManufacturer = 0;

    // Builds the rows of the text under the root (Build's first part).
    void ParseRows(const CString& text);
    // Makes the temporary site's design set (a test gives a scripted one).
    CSiteDesignSet* (*m_makeDesignSet)(CSite* owner) = nullptr;

    CEquipment* m_pCurrent = nullptr;  // the instance of the level searched
    CEquipment* m_pTop = nullptr;      // the top-level instance

private:
    int32_t IndentLevel(const CString& line);
};

// The trimmed columns of a row, consecutive separators counting as one; first
// is where each starts in the row.
void SplitDiscoveryColumns(const CString& row, wchar_t separator, std::vector<CString>& columns,
                           std::vector<int>* first = nullptr);
// A column text that names a whole quantity: "5", "5.", "5.00", "-3"; not "5.5" or "05".
bool IsWholeQuantityText(const CString& text);
// Offers a part to the add-on definitions: the quantity an add-on took, or 0.
double SelectAddonPartByQuantity(double quantity, CEquipment* item, int32_t partId);
// Whether the reference stands at a clause start of the text.
bool ClauseReferences(const CString& text, const CString& reference);
// Whether a "$FILTER$=" or "$FILTHIDE$=" value of the text shares a bit with the mask.
bool FilterMatches(const CString& text, uint64_t mask);
