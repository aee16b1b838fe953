#pragma once
// A configurable property of a product, port, equipment instance, connection or
// path, and its options. The definition form is read from the catalog; the
// instance form carries the current value and flags and is what projects store.

#include <cstdint>
#include <memory>
#include <vector>

#include "catalog/ItemTextCache.h"
#include "catalog/PropertyFlags.h"
#include "catalog/SharedText.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;
class CEquipment;
class CPropertyButton;

// DATATYPE codes; any other value is free text.
constexpr int32_t PROPTYPE_TEXT = 0;
constexpr int32_t PROPTYPE_LIST = 1;
constexpr int32_t PROPTYPE_INTEGER = 3;
constexpr int32_t PROPTYPE_DECIMAL = 4;
constexpr int32_t PROPTYPE_BOOLEAN = 9;

constexpr int kPropertyButtonSlots = 5;

// With unit system 2: ft -> m, in -> cm; otherwise m -> ft, cm -> in.
int32_t ConvertUnitCodeForUnitSystem(int32_t unitCode);

class CProperty;

// As CFileXML::ExchangeString, for a text records may share: reading gives the
// record its own text, writing leaves the sharing as it is.
bool ExchangeSharedText(CFileXML& file, const char* name, CSharedText& text, bool skipDefault = false);

// What an option holds for the user interface: its text cache and buttons.
struct CPropertyOptionControls {
    CItemTextCache m_textCache;
    CPropertyButton* m_buttons[kPropertyButtonSlots] = {};  // not owned
};

// A copy takes the fields and the enabled and excluded marks; the text cache
// and the buttons start afresh.
class CPropertyOption : public CObject, public CNotCopied<CPropertyOptionControls> {
    DECLARE_DYNAMIC(CPropertyOption)
public:
    CPropertyOption() = default;
    CPropertyOption(const CPropertyOption& other) = default;
    CPropertyOption& operator=(const CPropertyOption&) = delete;
    ~CPropertyOption() override = default;

    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    bool IsGroupHeader() const { return (m_dwFlags & (OPTFLAG_GROUP_HEADER | OPTFLAG_NO_TOOLTIP)) == OPTFLAG_GROUP_HEADER; }
    // Keeps the status it found in m_nMetaStatus.
    bool IsAvailable(CEquipment* item, CProperty* property, uint32_t filter);
    // The same answer, keeping nothing (for options shared with a definition).
    bool IsAvailableFor(CEquipment* item, const CProperty* property, uint32_t filter) const;

    int32_t m_nOptionId = 0;
    CString m_strLabel;
    CString m_strTooltip;
    int32_t m_nImageId = 0;
    int32_t m_nMsgId = 0;
    int32_t m_nPartId = 0;
    CString m_strToken;
    uint64_t m_qwFilters = 0;
    uint32_t m_dwFlags = 0;
    uint8_t m_bEnabled = 1;
    uint8_t m_bExcluded = 0;
    int32_t m_nMetaStatus = 0;
    int32_t m_nValue1 = 0;
    int32_t m_nValue2 = 0;

private:
    bool IsOwnStatusAvailable(CEquipment* item, const CProperty* property, int32_t& status) const;
    bool IsHeaderAvailable(CEquipment* item, const CProperty* property, uint32_t filter) const;
};

// The options of a property. A property copied from a catalog definition
// shares the definition's options until either side changes one: any access
// that can change an option (the non-const members) first gives that side its
// own copy, so each behaves as if it held a copy from the start. Read-only
// passes go through the const members and keep the sharing. A pointer taken
// from a const member may point into the shared options: it is not kept across
// a non-const access of the same list. The own array (Own, GetOptions) stays
// the same object until the list is shared again and then changed.
class COptionList {
public:
    using Array = CTypedPtrArray<CPropertyOption>;

    // Iteration over a const list hands out const options.
    class ConstIterator {
    public:
        explicit ConstIterator(std::vector<CPropertyOption*>::const_iterator at) : m_at(at) {}
        const CPropertyOption* operator*() const { return *m_at; }
        ConstIterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(const ConstIterator& other) const { return m_at == other.m_at; }
        bool operator!=(const ConstIterator& other) const { return m_at != other.m_at; }

    private:
        std::vector<CPropertyOption*>::const_iterator m_at;
    };

    COptionList() = default;
    // As CopyFrom: sharing where the source allows it.
    COptionList(const COptionList& other) { CopyFrom(other); }
    COptionList& operator=(const COptionList&) = delete;
    COptionList& operator=(Array&& options);

    // Read-only access; keeps the sharing.
    int GetSize() const { return m_list ? m_list->GetSize() : 0; }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return GetSize() == 0; }
    const CPropertyOption* GetAt(int i) const { return View().GetAt(i); }
    const CPropertyOption* operator[](int i) const { return GetAt(i); }
    int Find(const CPropertyOption* option) const { return m_list ? m_list->Find(option) : -1; }
    ConstIterator begin() const { return ConstIterator(View().Items().begin()); }
    ConstIterator end() const { return ConstIterator(View().Items().end()); }

    // Access that may change options: this list's own options from here on.
    Array& Own();
    CPropertyOption* GetAt(int i) { return Own().GetAt(i); }
    CPropertyOption* operator[](int i) { return GetAt(i); }
    CPropertyOption* ElementAt(int i) { return GetAt(i); }
    auto begin() { return Own().begin(); }
    auto end() { return Own().end(); }
    int Add(CPropertyOption* option) { return Own().Add(option); }
    void InsertAt(int i, CPropertyOption* option) { Own().InsertAt(i, option); }
    void SetAt(int i, CPropertyOption* option) { Own().SetAt(i, option); }
    void RemoveAt(int i, int count = 1) { Own().RemoveAt(i, count); }
    void RemoveAll();
    CPropertyOption* Detach(int i) { return Own().Detach(i); }
    std::vector<CPropertyOption*> DetachAll() { return Own().DetachAll(); }

    // This list as a copy of the source: shared where the source allows it (or
    // itself shares a definition's options) and its options are in the state a
    // copy starts in, else copied option by option.
    void CopyFrom(const COptionList& source);
    // Catalog definitions allow their copies to share: the catalog does not keep
    // pointers to its options across binding items.
    void AllowSharing() { m_bShareable = true; }
    bool IsSharedWith(const COptionList& other) const { return m_list && m_list == other.m_list; }
    bool IsShared() const { return m_list && m_list.use_count() > 1; }

private:
    const Array& View() const;
    std::shared_ptr<Array> m_list;  // none while empty
    bool m_bShareable = false;
    // m_list came from a sharing definition and has not been reached for a change
    // since, so a copy of this list may share it as well.
    bool m_bDefinitionOptions = false;
};

class CPropertyGroup : public CObject {
    DECLARE_DYNAMIC(CPropertyGroup)
public:
    CPropertyGroup() = default;
    CPropertyGroup(const CPropertyGroup&) = default;
    ~CPropertyGroup() override = default;
    bool Exchange(CFileXML& file);

    int32_t m_nGroupId = 0;
    CString m_strLabel;
    int32_t m_nSequence = 0;
    uint64_t m_qwFilters = 0;
};

// A property's buttons and five run-time values.
struct CPropertyControls {
    CPropertyButton* m_buttons[kPropertyButtonSlots] = {};
    int32_t m_nRunTime[5] = {};
};

// A copy takes every field, the label cache and the options (shared where the
// definition allows it); the buttons and run-time values start afresh. The
// definition's texts are shared with the record copied from until either is
// given its own (CSharedText).
class CProperty : public CObject, public CNotCopied<CPropertyControls> {
    DECLARE_DYNAMIC(CProperty)
public:
    CProperty() = default;
    CProperty(const CProperty& other) = default;
    CProperty& operator=(const CProperty&) = delete;
    ~CProperty() override = default;

    virtual void Serialize(CFileXML&) {}

    // Entered on PROPERTY, reads to /PROPERTY; the definition form also reads
    // the options and starts the value at its defaults.
    void Read(CFileXML& file, bool definition);
    // The instance form.
    void Write(CFileXML& file);
    bool Exchange(CFileXML& file, bool definition);

    bool IsList() const { return m_nDataType == PROPTYPE_LIST; }
    bool IsBoolean() const { return m_nDataType == PROPTYPE_BOOLEAN; }
    bool IsNumber() const { return m_nDataType == PROPTYPE_INTEGER || m_nDataType == PROPTYPE_DECIMAL; }

    // The options of a list; a boolean gets TRUE (1) and FALSE (2) once; none otherwise.
    CTypedPtrArray<CPropertyOption>* GetOptions();
    CPropertyOption* FindOption(int32_t id, bool byPart = false);
    void EnableOption(int32_t id, bool clearExclusionOnly);
    void DisableOption(int32_t id, bool clearWhenCurrent, bool exclude);
    bool IsCurrentOptionValid();

    // Flags are the rule effects (RULE_EFFECT_*): hide, lock, no change,
    // grey or hide an option, label, tooltip, minimum, maximum.
    bool SetValue(const CString& text, bool byCode, uint32_t flags = 0, CEquipment* item = nullptr);
    void CopyValueFrom(const CProperty& source);
    void ClearValue();
    void RestoreDefault();
    void RefreshFromCatalog(const CProperty* definition);

    bool IsAvailable(CEquipment* item, bool hidePortMembers);
    // Shows what is wrong and answers false when the typed value is refused.
    bool ValidateEnteredValue(const CString& text, CEquipment* item);

    CString GetDisplayValue(bool convert) const;
    void ConvertToDisplayUnits(CString& text) const;

    void SetOptionAsValue(const CPropertyOption& option);

    // Run-time fields.
    int32_t m_nViewValue1 = 0;
    int32_t m_nViewValue2 = 0;
    uint8_t m_bReady = 1;

    // Definition.
    int32_t m_nProductId = 0;
    int32_t m_nModelVer = 0;
    int32_t m_nMsgId = 0;
    int32_t m_nPartId = 0;
    int32_t m_nMasterId = 0;
    int32_t m_nImageId = 0;
    uint64_t m_qwFilters = 0;
    uint32_t m_dwFlags2 = PROPFLAG2_NEW;
    int32_t m_nClientId = 0;
    int32_t m_nUseBitField = 0;
    int32_t m_nPortId = 0;
    int32_t m_nPropertyId = 0;
    int32_t m_nGroupId = 0;
    CSharedText m_strLabel;
    int32_t m_nDataType = PROPTYPE_TEXT;
    int32_t m_nUnits = 0;
    CSharedText m_strTooltip;
    uint32_t m_dwPropFlagsDef = 0;
    CSharedText m_strValueDef;
    CSharedText m_strCodeDef;
    double m_fValueMin = 0;
    double m_fValueMax = 0;
    int32_t m_nSequence = 0;
    CSharedText m_strGroupLabel;
    int32_t m_nGroupSequence = 0;

    // Instance.
    CString m_strValue;
    CString m_strCode;
    uint32_t m_dwPropFlagsCur = 0;
    int32_t m_nSyncPropId = 0;

    int32_t m_nMetaStatus = 0;
    CSharedText m_strOptionDependencies;  // limits, each followed by '|'
    COptionList m_options;
    CItemTextCache m_labelCache;

private:
    // The first option of the id, read only.
    const CPropertyOption* FindListOption(int32_t id) const;
    // Whether the option at the index is offered; keeps its status only where the option is this property's own.
    bool IsOptionAvailable(int index, CEquipment* item, uint32_t filter);
};
