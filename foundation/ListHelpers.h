#pragma once
// Text and list helpers shared by catalog and rule texts: columns, key=value
// lists with record separators, range lists, word search, XML escaping,
// operations on object lists, and the measuring loop of wrapped labels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/String.h"

class CWnd;
class CListCtrl;
class CDC;

// What ExtractColumn gives for a column that does not exist.
extern const wchar_t* const kColumnExtractionError;  // "_COLUMN_EXTRACTION_ERROR_"

// Separates the entries of a key=value list.
constexpr wchar_t kKeyedListSeparator = 0x1E;

// Column n (from 1) of the text split at the delimiter, or kColumnExtractionError.
CString ExtractColumn(const CString& text, int column, wchar_t delimiter, bool stripQuotes, bool quoteGrouping);

// The value of the first entry with the key; false and empty when absent. A
// value with no closing separator runs to the end of the list.
bool GetKeyedValue(const CString& key, const CString& list, CString& value);
// The key's value without thousands commas, read as a decimal number.
bool GetKeyedNumber(const CString& list, const CString& key, double& value);
// The next key at or after the position, which moves to its '='; empty at the end.
CString NextKeyedEntry(const CString& list, int& position);
// The value of the key chosen by mode (0 equal, 1 equal or above, 2 equal or
// the last below); false when no key is chosen. Keys are taken as ascending.
bool FindKeyedNumber(const CString& list, double x, int mode, double& value);
// Between a caller's separators and the key=value list form.
void ConvertKeyedList(CString& list, wchar_t entrySeparator, wchar_t keyValueSeparator, bool toList);

// The sorted numbers as range text: "%d-%d," for runs, "%d," for single numbers.
CString FormatRangeList(std::vector<int32_t> list);
// Whether the number is one of the range text's numbers or ranges.
bool IsInRangeList(const CString& text, int64_t number);
// Whether every word of the space-separated words occurs in the target.
bool ContainsAllWords(const CString& words, const CString& target);

// Inflates zlib-compressed bytes, else copies them; into target, or in place
// when there is none. Returns the new length.
size_t InflateByteArray(std::vector<uint8_t>& bytes, std::vector<uint8_t>* target = nullptr);

// & ' " < > as entities.
void EscapeXml(CString& text);

// Object lists: owning arrays and plain vectors of pointers alike.
template <class T, class U>
int FindInArray(const CTypedPtrArray<T>* list, const U* object) {
    return list ? list->Find(object) : -1;
}
template <class T, class U>
int FindInArray(const std::vector<T*>* list, const U* object) {
    if (!list) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] == object) return int(i);
    return -1;
}

// The object's index, appending it when absent; -1 without a list.
template <class T, class U>
int AddUnique(CTypedPtrArray<T>* list, U* object) {
    if (!list) return -1;
    const int i = list->Find(object);
    return i >= 0 ? i : list->Add(object);
}
template <class T, class U>
int AddUnique(std::vector<T*>* list, U* object) {
    if (!list) return -1;
    const int i = FindInArray(list, object);
    if (i >= 0) return i;
    list->push_back(object);
    return int(list->size()) - 1;
}

// Moves the item at from to stand before the item that stood at to (to equal
// to the count moves it to the end). False for a bad index or no list.
template <class T>
bool MoveArrayItem(CTypedPtrArray<T>* list, int from, int to) {
    if (!list || from < 0 || from >= list->GetSize() || to < 0 || to > list->GetSize()) return false;
    if (from == to) return true;
    T* item = list->Detach(from);
    list->InsertAt(to > from ? to - 1 : to, item);
    return true;
}
template <class T>
bool MoveArrayItem(std::vector<T*>* list, int from, int to) {
    const int count = list ? int(list->size()) : 0;
    if (!list || from < 0 || from >= count || to < 0 || to > count) return false;
    if (from == to) return true;
    T* item = (*list)[size_t(from)];
    list->erase(list->begin() + from);
    list->insert(list->begin() + (to > from ? to - 1 : to), item);
    return true;
}

// Removes the first occurrence of the object from the list, then deletes it
// (also when it was not listed). An owning array gives it up before the delete,
// so it is deleted once.
template <class T, class U>
void RemoveAndDelete(U* object, CTypedPtrArray<T>* list) {
    if (!object) return;
    if (list) {
        const int i = list->Find(object);
        if (i >= 0) list->Detach(i);
    }
    delete object;
}
template <class T, class U>
void RemoveAndDelete(U* object, std::vector<T*>* list) {
    if (!object) return;
    if (list) {
        const int i = FindInArray(list, object);
        if (i >= 0) list->erase(list->begin() + i);
    }
    delete object;
}

// Clipboard and shell, over the window layer.
bool CopyTextToClipboard(CWnd* window, const CString& text);
void CopyListToClipboard(CWnd* window, CListCtrl* list, bool selectedOnly);
void ShellOpen(const CString& target, const CString& parameters);

// The width of the last line of the label broken at spaces to fit maxWidth
// (mean: halfway between that width and maxWidth). A word wider than maxWidth
// is a line of its own.
using TextMeasure = std::function<int(const CString&)>;
int GetWrappedTextWidth(const TextMeasure& measure, int maxWidth, const CString& label, bool mean);
int GetWrappedTextWidth(CDC* dc, int maxWidth, const CString& label, bool mean);
