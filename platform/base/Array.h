#pragma once
// Arrays of owned object pointers: removing, replacing or clearing deletes the
// elements; Detach hands one over without deleting it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/Object.h"

template <class T>
class CTypedPtrArray {
public:
    CTypedPtrArray() = default;
    CTypedPtrArray(const CTypedPtrArray&) = delete;
    CTypedPtrArray& operator=(const CTypedPtrArray&) = delete;
    CTypedPtrArray(CTypedPtrArray&& other) noexcept : m_items(std::move(other.m_items)) {
        other.m_items.clear();
        ++other.m_revision;
    }
    CTypedPtrArray& operator=(CTypedPtrArray&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            m_items = std::move(other.m_items);
            other.m_items.clear();
            ++other.m_revision;
        }
        return *this;
    }
    virtual ~CTypedPtrArray() { RemoveAll(); }

    int GetSize() const { return int(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }

    T* GetAt(int i) const { return m_items.at(Index(i)); }
    T* operator[](int i) const { return GetAt(i); }
    T* ElementAt(int i) const { return GetAt(i); }

    int Add(T* item) {
        m_items.push_back(item);
        ++m_revision;
        return GetSize() - 1;
    }
    void InsertAt(int i, T* item) {
        if (i < 0 || i > GetSize()) throw std::out_of_range("CTypedPtrArray::InsertAt: bad index");
        m_items.insert(m_items.begin() + i, item);
        ++m_revision;
    }
    // Deletes the element it replaces.
    void SetAt(int i, T* item) {
        T*& slot = m_items.at(Index(i));
        if (slot != item) delete slot;
        slot = item;
        ++m_revision;
    }
    void RemoveAt(int i, int count = 1) {
        if (count <= 0) return;
        if (i < 0 || int64_t(i) + count > GetSize()) throw std::out_of_range("CTypedPtrArray::RemoveAt: bad index");
        std::vector<T*> doomed(m_items.begin() + i, m_items.begin() + i + count);
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
        ++m_revision;
        for (T* p : doomed) delete p;
    }
    void RemoveAll() {
        std::vector<T*> doomed;
        doomed.swap(m_items);
        ++m_revision;
        for (T* p : doomed) delete p;
    }
    // Removes without deleting and hands the element to the caller.
    T* Detach(int i) {
        T* p = m_items.at(Index(i));
        m_items.erase(m_items.begin() + i);
        ++m_revision;
        return p;
    }
    // Hands every element over without deleting any.
    std::vector<T*> DetachAll() {
        std::vector<T*> out;
        out.swap(m_items);
        ++m_revision;
        return out;
    }
    // Room for that many elements, so that adding them one by one allocates once.
    void Reserve(int count) {
        if (count > 0) m_items.reserve(size_t(count));
    }
    int Find(const T* item) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == item) return int(i);
        return -1;
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    const std::vector<T*>& Items() const { return m_items; }
    // Changes whenever an element is added, removed or replaced, so that an
    // index built over the list can tell it is out of date.
    uint64_t Revision() const { return m_revision; }

private:
    size_t Index(int i) const {
        if (i < 0 || size_t(i) >= m_items.size()) throw std::out_of_range("CTypedPtrArray: index out of range");
        return size_t(i);
    }
    std::vector<T*> m_items;
    uint64_t m_revision = 0;
};

class CObArray : public CTypedPtrArray<CObject> {
public:
    using CTypedPtrArray<CObject>::CTypedPtrArray;
};

// Deep copy: each element through clone (by default the element's copy
// constructor, which slices a derived element: pass a clone for those). The
// target is replaced only once every copy is made.
template <class T, class Clone>
void CopyOwnedArray(CTypedPtrArray<T>& target, const CTypedPtrArray<T>& source, Clone clone) {
    if (&target == &source) return;
    CTypedPtrArray<T> copy;
    for (T* p : source) copy.Add(p ? clone(*p) : nullptr);
    target = std::move(copy);
}

template <class T>
void CopyOwnedArray(CTypedPtrArray<T>& target, const CTypedPtrArray<T>& source) {
    CopyOwnedArray(target, source, [](const T& item) { return new T(item); });
}
