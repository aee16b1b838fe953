#pragma once
// The configuration issues of a design set: an owning list in the order the
// issues were raised, with an index by site and item, so that setting or
// clearing one issue costs the same whatever the size of the design.
//
// An issue is indexed by its m_nKey (the site) and m_nEquipmentId when it is
// added; those two stay as they are while it is listed. Removing marks a hole
// that the next positional access closes, so a run of removals stays linear.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/ErrorMsg.h"

class CIssueList {
public:
    CIssueList() = default;
    CIssueList(const CIssueList&) = delete;
    CIssueList& operator=(const CIssueList&) = delete;
    ~CIssueList() { RemoveAll(); }

    // Positional access, as an owning array gives it.
    int GetSize() const { return int(Compacted().size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_nLive == 0; }
    CErrorMsg* GetAt(int i) const { return Compacted().at(size_t(i)); }
    CErrorMsg* operator[](int i) const { return GetAt(i); }
    auto begin() const { return Compacted().begin(); }
    auto end() const { return Compacted().end(); }

    // Takes the issue over and lists it last.
    int Add(CErrorMsg* issue);
    // Deletes the issue at that position.
    void RemoveAt(int i);
    // Deletes that listed issue; nothing when it is not listed.
    void Remove(CErrorMsg* issue);
    void RemoveAll();

    // The issues of one item of a site, oldest first; none when it has none.
    const std::vector<CErrorMsg*>* FindItemIssues(int32_t siteId, int32_t equipmentId) const;

private:
    static uint64_t ItemKey(int32_t siteId, int32_t equipmentId) {
        return (uint64_t(uint32_t(siteId)) << 32) | uint32_t(equipmentId);
    }
    const std::vector<CErrorMsg*>& Compacted() const;

    // Listed issues and holes (null) in order; the slot of each issue; the issues by item.
    mutable std::vector<CErrorMsg*> m_items;
    mutable std::unordered_map<const CErrorMsg*, size_t> m_slots;
    std::unordered_map<uint64_t, std::vector<CErrorMsg*>> m_byItem;
    size_t m_nLive = 0;
};
