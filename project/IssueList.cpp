/*
 * Owns the issues in the order they were added and finds them by pointer or by site and item.
 * Remove leaves a null in the issue's slot, and Compacted closes these holes and renumbers the
 * slots before any access by position.
 */
#include "project/IssueList.h"

#include <algorithm>
#include <stdexcept>

int CIssueList::Add(CErrorMsg* issue) {
    if (issue == nullptr || m_slots.count(issue)) throw std::invalid_argument("CIssueList: no issue, or listed twice");
    m_slots.emplace(issue, m_items.size());
    m_items.push_back(issue);
    m_byItem[ItemKey(issue->m_nKey, issue->m_nEquipmentId)].push_back(issue);
    ++m_nLive;
    // The position after compaction, not the slot: with three slots of which one is a hole, the
    // issue goes to slot 3 and 2 is returned.
    return int(m_nLive) - 1;
}

void CIssueList::RemoveAt(int i) { Remove(GetAt(i)); }

void CIssueList::Remove(CErrorMsg* issue) {
    auto slot = m_slots.find(issue);
    if (slot == m_slots.end()) return;
    m_items[slot->second] = nullptr;
    m_slots.erase(slot);
    auto entry = m_byItem.find(ItemKey(issue->m_nKey, issue->m_nEquipmentId));
    if (entry != m_byItem.end()) {
        std::vector<CErrorMsg*>& issues = entry->second;
        issues.erase(std::find(issues.begin(), issues.end(), issue));
        if (issues.empty()) m_byItem.erase(entry);
    }
    --m_nLive;
    delete issue;
}

void CIssueList::RemoveAll() {
    std::vector<CErrorMsg*> doomed;
    doomed.swap(m_items);
    m_slots.clear();
    m_byItem.clear();
    m_nLive = 0;
    for (CErrorMsg* issue : doomed) delete issue;
}

const std::vector<CErrorMsg*>* CIssueList::FindItemIssues(int32_t siteId, int32_t equipmentId) const {
    auto entry = m_byItem.find(ItemKey(siteId, equipmentId));
    return entry == m_byItem.end() ? nullptr : &entry->second;
}

const std::vector<CErrorMsg*>& CIssueList::Compacted() const {
    if (m_items.size() == m_nLive) return m_items;
    size_t to = 0;
    for (CErrorMsg* issue : m_items) {
        if (issue == nullptr) continue;
        // The write index never passes the reading position, so no unread issue is overwritten.
        m_slots[issue] = to;
        m_items[to++] = issue;
    }
    m_items.resize(to);
    return m_items;
}
