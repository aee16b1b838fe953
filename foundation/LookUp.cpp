/*
 * Searches the pairs front to back, so when Append has stored a key twice, the earlier pair wins.
 */
#include "foundation/LookUp.h"

int32_t CLookUp::GetValue(uintptr_t key) const {
    for (const auto& [k, v] : m_pairs)
        if (k == key) return v;
    return 0;
}

void CLookUp::SetValue(uintptr_t key, int32_t value) {
    for (auto& [k, v] : m_pairs)
        if (k == key) {
            v = value;
            return;
        }
    m_pairs.emplace_back(key, value);
}
