#pragma once
// A quote adjustment (ADJUSTMENT of the DESIGN record): a fixed amount added
// to the quote's totals with a line of its own, or taken off one part's cost.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

// FLAGS.
constexpr int32_t ADJUSTMENT_FIRST_TOTAL = 0x1;   // counted in the first adjustments total
constexpr int32_t ADJUSTMENT_SECOND_TOTAL = 0x2;  // the second total, placed after the other adjustment lines
constexpr int32_t ADJUSTMENT_COST = 0x4;          // lowers the cost of PARTID; no line of its own
constexpr int32_t ADJUSTMENT_PERCENT = 0x8;       // the cost adjustment is a percentage

class CQuoteAdjustment : public CObject {
    DECLARE_DYNAMIC(CQuoteAdjustment)
public:
    CQuoteAdjustment() = default;
    ~CQuoteAdjustment() override = default;

    bool Exchange(CFileXML& file);
    // "ADJUSTMENT", every field, "/ADJUSTMENT".
    void Write(CFileXML& file);
    // Entered on ADJUSTMENT, reads to /ADJUSTMENT.
    void Read(CFileXML& file);

    int32_t m_nAdjustId = 0;  // its group is -ADJUSTID
    CString m_strLabel;
    double m_fValue = 0;
    int32_t m_nPartId = 0;
    int32_t m_nCostId = 0;
    CString m_strNote;
    int32_t m_nFlags = 0;  // ADJUSTMENT_*
};
