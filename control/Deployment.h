#pragma once
// The deployment settings of a control: what belongs to the installation rather
// than to a project. Only the flag word exists so far.

#include <cstdint>

// Bits of CDeployment::m_dwFlags read by the money formatter.
constexpr uint32_t DEPLOY_NO_CURRENCY_SYMBOL = 0x2;  // money texts without the symbol unless forced
constexpr uint32_t DEPLOY_NEGATIVE_PARENS = 0x4;     // negative amounts in parentheses

class CDeployment {
public:
    CDeployment() = default;
    virtual ~CDeployment() = default;

    uint32_t m_dwFlags = 0;
};
