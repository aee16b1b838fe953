#pragma once
// A small map from a key (an object or an id) to an integer, kept in insertion
// order. One lookup holds one kind of key.

#include <cstdint>
#include <utility>
#include <vector>

class CLookUp {
public:
    CLookUp() = default;
    virtual ~CLookUp() = default;

    static uintptr_t Key(const void* object) { return reinterpret_cast<uintptr_t>(object); }

    // The value of the first pair with the key; 0 when there is none.
    int32_t GetValue(uintptr_t key) const;
    int32_t GetValue(const void* object) const { return GetValue(Key(object)); }
    // Replaces the value of the first pair with the key, or appends a pair.
    void SetValue(uintptr_t key, int32_t value);
    void SetValue(const void* object, int32_t value) { SetValue(Key(object), value); }
    // Appends without looking for the key.
    void Append(uintptr_t key, int32_t value) { m_pairs.emplace_back(key, value); }
    void Append(const void* object, int32_t value) { Append(Key(object), value); }

    std::vector<std::pair<uintptr_t, int32_t>> m_pairs;
};
