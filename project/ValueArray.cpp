/*
 * Keeps numbers and flag bits in a plain list that is searched from the front by owner and key.
 * Setting, adding and flagging change the entry found or append a new one, so these calls keep one
 * entry per pair.
 */
#include "project/ValueArray.h"

IMPLEMENT_DYNAMIC(CValuePair, CObject)

CValuePair* CValueArray::Find(const CObject* owner, int32_t key) const {
    for (CValuePair* pair : *this)
        if (pair->m_pOwner == owner && pair->m_nKey == key) return pair;
    return nullptr;
}

void CValueArray::SetValue(CObject* owner, int32_t key, bool keepAccumulated, uint64_t value) {
    if (CValuePair* pair = Find(owner, key)) {
        pair->m_qwValue = value;
        if (!keepAccumulated) pair->m_qwAccumulated = value;
        return;
    }
    auto* pair = new CValuePair(owner, key);
    pair->m_qwValue = value;
    pair->m_qwAccumulated = value;
    Add(pair);
}

// Both slots must hold double bits. With value 5.0 and accumulated 5.0, adding 2.0 without
// alsoCurrent gives accumulated 7.0 and leaves the value at 5.0.
void CValueArray::AddDouble(CObject* owner, int32_t key, bool alsoCurrent, double x) {
    if (CValuePair* pair = Find(owner, key)) {
        pair->SetAccumulatedDouble(pair->GetAccumulatedDouble() + x);
        if (alsoCurrent) pair->SetValueDouble(pair->GetValueDouble() + x);
        return;
    }
    auto* pair = new CValuePair(owner, key);
    pair->SetValueDouble(x);
    pair->SetAccumulatedDouble(x);
    Add(pair);
}

double CValueArray::GetDouble(const CObject* owner, int32_t key) const {
    // An entry made by SetFlags alone counts as a match and yields 0.0, as does a missing one.
    for (CValuePair* pair : *this)
        if (pair->m_pOwner == owner && (key == 0 || pair->m_nKey == key)) return pair->GetAccumulatedDouble();
    return 0.0;
}

bool CValueArray::TestFlags(const CObject* owner, int32_t key, uint32_t bits) const {
    const CValuePair* pair = Find(owner, key);
    return pair && (pair->m_dwFlags & bits) != 0;
}

void CValueArray::SetFlags(CObject* owner, int32_t key, uint32_t bits) {
    if (CValuePair* pair = Find(owner, key)) {
        pair->m_dwFlags |= bits;
        return;
    }
    auto* pair = new CValuePair(owner, key);
    pair->m_dwFlags = bits;
    Add(pair);
}

void CValueArray::Remove(const CObject* owner, int32_t key) {
    for (int i = 0; i < GetSize(); ++i)
        if (GetAt(i)->m_pOwner == owner && GetAt(i)->m_nKey == key) {
            // Returning at once is enough while each pair has a single entry.
            RemoveAt(i);
            return;
        }
}
