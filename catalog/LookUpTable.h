#pragma once
// A catalog lookup table: columns of tab-separated cells (name, flags, then one
// value per row) that rule texts consult by key.

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

// Cell 2 of a column.
constexpr uint32_t LOOKUP_COLUMN_NUMERIC = 0x1;
constexpr uint32_t LOOKUP_COLUMN_SORTED = 0x2;

// Selector: bits 0-7 the result column, bits 8-15 the key column, and options.
constexpr uint32_t LOOKUP_NEAREST = 0x10000;
constexpr uint32_t LOOKUP_INTERPOLATE = 0x20000;
constexpr uint32_t LOOKUP_CASE_SENSITIVE = 0x40000;
// The rule language's $LOOK( only: the key's tail after U+001D gives the result column.
constexpr uint32_t LOOKUP_COLUMN_FROM_KEY = 0x200000;

// The broken bar between lookup arguments.
constexpr wchar_t kLookArgumentSeparator = 0x00A6;
constexpr int kMaxLookArgument = 255;

class CLookUpTable : public CObject {
    DECLARE_DYNAMIC(CLookUpTable)
public:
    CLookUpTable() = default;
    CLookUpTable(const CLookUpTable& other) = default;
    CLookUpTable& operator=(const CLookUpTable& other) = default;
    ~CLookUpTable() override = default;

    bool Exchange(CFileXML& file);
    // Entered on LOOKUP: COLUMN elements are appended in file order, every other
    // element goes to Exchange, up to "/LOOKUP".
    void Read(CFileXML& file);

    // The value of the result column in the row the key selects: a bare number,
    // a quoted text, the empty text for no match, or "ERROR" for a bad column.
    // startRow, when given, is the first cell index to look at and receives the
    // last one reached.
    CString GetValue(const CString& key, uint32_t selector, int32_t* startRow = nullptr) const;

    int32_t m_nLookupId = 0;
    CString m_strLabel;
    uint32_t m_dwFlags = 0;
    std::vector<CString> m_columns;
};

// Splits "(id¦key¦selector)" outside quotes. Sets all three and returns true, or
// sets nothing and returns false when a separator is missing or an argument is
// longer than 255 characters.
bool ParseLookArguments(const CString& text, int32_t& tableId, CString& key, uint32_t& selector);
