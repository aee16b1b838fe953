#pragma once
// Ownership for the members of records that are copied whole: a copyable
// owning array, an owned pointer that clones on copy, an owned pointer that a
// copy leaves out, and the run-time part of a record that a copy starts afresh.
// The pointers convert to T* so that readers keep their raw-pointer form; a
// `delete` of one does not compile (it owns its object).

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/base/Array.h"

// An owning array whose copy holds copies of the elements (each through T's
// copy constructor: for elements of exactly T, not of a class derived from it).
template <class T>
class CCopyablePtrArray : public CTypedPtrArray<T> {
public:
    CCopyablePtrArray() = default;
    CCopyablePtrArray(const CCopyablePtrArray& other) : CTypedPtrArray<T>() { CopyOwnedArray(*this, other); }
    CCopyablePtrArray& operator=(const CCopyablePtrArray& other) {
        CopyOwnedArray(*this, other);
        return *this;
    }
    CCopyablePtrArray(CCopyablePtrArray&&) noexcept = default;
    CCopyablePtrArray& operator=(CCopyablePtrArray&&) noexcept = default;
    ~CCopyablePtrArray() override = default;
};

// An owned object behind a pointer; Copy says what a copy of the owner holds.
// The deleter is taken where an object is handed over (its type is whole
// there), so owners may hold forward-declared types with inline members.
template <class T, class Copy>
class COwnedPtrBase {
public:
    COwnedPtrBase() = default;
    COwnedPtrBase(const COwnedPtrBase& other)
        requires(Copy::kCopyable)
    {
        if constexpr (Copy::kClones) reset(Copy::Of(other.m_p));
    }
    COwnedPtrBase& operator=(const COwnedPtrBase& other)
        requires(Copy::kCopyable)
    {
        if (this == &other) return *this;
        if constexpr (Copy::kClones) reset(Copy::Of(other.m_p));
        else Take(COwnedPtrBase());
        return *this;
    }
    COwnedPtrBase(COwnedPtrBase&& other) noexcept { Take(std::move(other)); }
    COwnedPtrBase& operator=(COwnedPtrBase&& other) noexcept {
        if (this != &other) Take(std::move(other));
        return *this;
    }
    ~COwnedPtrBase() {
        if (m_p) m_delete(m_p);
    }

    // Takes the object over, deleting the one held before.
    COwnedPtrBase& operator=(T* p) {
        reset(p);
        return *this;
    }
    void reset(T* p = nullptr) {
        if (p == m_p) return;
        T* old = m_p;
        void (*oldDelete)(T*) = m_delete;
        m_p = p;
        m_delete = p ? &Delete : nullptr;
        if (old) oldDelete(old);
    }
    // Hands the object to the caller.
    T* release() {
        T* p = m_p;
        m_p = nullptr;
        m_delete = nullptr;
        return p;
    }

    T* get() const { return m_p; }
    operator T*() const { return m_p; }
    // static_cast to a derived class, as on the raw pointer.
    template <class D>
        requires(std::is_base_of_v<T, D> && !std::is_same_v<T, D>)
    explicit operator D*() const {
        return static_cast<D*>(m_p);
    }
    // A second pointer conversion makes `delete ptr` ambiguous, so it does not compile.
    operator const volatile T*() const = delete;
    explicit operator bool() const { return m_p != nullptr; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }
    bool operator==(const COwnedPtrBase& other) const { return m_p == other.m_p; }

private:
    static void Delete(T* p) { delete p; }
    void Take(COwnedPtrBase&& other) {
        T* old = m_p;
        void (*oldDelete)(T*) = m_delete;
        m_p = other.m_p;
        m_delete = other.m_delete;
        other.m_p = nullptr;
        other.m_delete = nullptr;
        if (old) oldDelete(old);
    }

    T* m_p = nullptr;
    void (*m_delete)(T*) = nullptr;
};

struct CopyByClone {
    static constexpr bool kCopyable = true;
    static constexpr bool kClones = true;
    template <class T>
    static T* Of(const T* p) { return p ? new T(*p) : nullptr; }
};
struct CopyAsNone {
    static constexpr bool kCopyable = true;
    static constexpr bool kClones = false;
};
struct CopyRefused {
    static constexpr bool kCopyable = false;
    static constexpr bool kClones = false;
};

// Owned; a copy of the owner holds a copy of the object.
template <class T>
using CClonePtr = COwnedPtrBase<T, CopyByClone>;
// Owned; a copy of the owner starts without it (a cache made on demand).
template <class T>
using CCachePtr = COwnedPtrBase<T, CopyAsNone>;
// Owned by a record that is not copied.
template <class T>
using COwnedPtr = COwnedPtrBase<T, CopyRefused>;

// The run-time part of a record, declared as a struct of fields with their
// initial values. A copy of the record starts with those values, and an
// assignment to the record puts them back: the record's copy leaves them out.
template <class Fields>
struct CNotCopied : Fields {
    CNotCopied() = default;
    CNotCopied(const CNotCopied&) : Fields() {}
    CNotCopied& operator=(const CNotCopied&) {
        static_cast<Fields&>(*this) = Fields();
        return *this;
    }
    ~CNotCopied() = default;
};

// A fixed row of owned object slots for code that fills slots in place through
// a T** (data()); a copy holds copies of the objects. The type is whole where
// the row is copied or destroyed, so an owner of a forward-declared type
// defines its copy constructor and destructor beside that type.
template <class T, int N>
class COwnedSlots {
public:
    COwnedSlots() = default;
    COwnedSlots(const COwnedSlots& other) {
        for (int i = 0; i < N; ++i)
            if (other.m_slots[i]) m_slots[i] = new T(*other.m_slots[i]);
    }
    COwnedSlots& operator=(const COwnedSlots&) = delete;
    ~COwnedSlots() { Clear(); }

    // Deletes every object, leaving the slots empty.
    void Clear() {
        for (T*& slot : m_slots) {
            delete slot;
            slot = nullptr;
        }
    }
    T** data() { return m_slots; }
    T*& operator[](int i) { return m_slots[i]; }
    T* operator[](int i) const { return m_slots[i]; }
    T** begin() { return m_slots; }
    T** end() { return m_slots + N; }
    T* const* begin() const { return m_slots; }
    T* const* end() const { return m_slots + N; }

private:
    T* m_slots[N] = {};
};
