#pragma once
// A run-time table of numbers keyed by an object and an integer: what each
// resource pool provides and consumes per item, and per-entry flag bits.
// Nothing of it is stored.

#include <bit>
#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"

class CValuePair : public CObject {
    DECLARE_DYNAMIC(CValuePair)
public:
    CValuePair() = default;
    CValuePair(CObject* owner, int32_t key) : m_pOwner(owner), m_nKey(key) {}
    ~CValuePair() override = default;

    // The two slots hold raw 64-bit words; the caller reads them as integers or doubles.
    int64_t GetValueInt() const { return int64_t(m_qwValue); }
    double GetValueDouble() const { return std::bit_cast<double>(m_qwValue); }
    int64_t GetAccumulatedInt() const { return int64_t(m_qwAccumulated); }
    double GetAccumulatedDouble() const { return std::bit_cast<double>(m_qwAccumulated); }
    void SetValueDouble(double x) { m_qwValue = std::bit_cast<uint64_t>(x); }
    void SetAccumulatedDouble(double x) { m_qwAccumulated = std::bit_cast<uint64_t>(x); }

    CObject* m_pOwner = nullptr;  // not owned
    int32_t m_nKey = 0;
    uint64_t m_qwValue = 0;
    uint64_t m_qwAccumulated = 0;
    uint32_t m_dwFlags = 0;
};

class CValueArray : public CTypedPtrArray<CValuePair> {
public:
    CValueArray() = default;
    ~CValueArray() override = default;
    CValueArray(const CValueArray&) = delete;
    CValueArray& operator=(const CValueArray&) = delete;

    CValuePair* Find(const CObject* owner, int32_t key) const;
    // The raw word becomes the value, and the accumulated value too unless kept.
    void SetValue(CObject* owner, int32_t key, bool keepAccumulated, uint64_t value);
    void AddDouble(CObject* owner, int32_t key, bool alsoCurrent, double x);
    // The accumulated value as a double; key 0 takes the owner's first entry.
    double GetDouble(const CObject* owner, int32_t key) const;
    bool TestFlags(const CObject* owner, int32_t key, uint32_t bits) const;
    void SetFlags(CObject* owner, int32_t key, uint32_t bits);
    void Remove(const CObject* owner, int32_t key);
};
