#pragma once
// The items met on a walk up a parent or bond chain, so that a cycle in
// project text ends the walk. The first few are kept in place: the usual chain
// of one to a few items, walked on every validation, makes no allocation.

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

class CEquipment;

class CMetItems {
public:
    CMetItems() = default;
    explicit CMetItems(const CEquipment* first) { Add(first); }

    bool Contains(const CEquipment* item) const {
        const auto end = m_inline.begin() + std::min(m_size, kInline);
        return std::find(m_inline.begin(), end, item) != end ||
               std::find(m_more.begin(), m_more.end(), item) != m_more.end();
    }
    void Add(const CEquipment* item) {
        if (m_size < kInline)
            m_inline[m_size] = item;
        else
            m_more.push_back(item);
        ++m_size;
    }
    size_t size() const { return m_size; }

private:
    static constexpr size_t kInline = 8;
    std::array<const CEquipment*, kInline> m_inline{};
    std::vector<const CEquipment*> m_more;
    size_t m_size = 0;
};
