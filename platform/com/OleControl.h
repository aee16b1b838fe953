#pragma once
// The object side of an embeddable control: property bags and the property
// exchange over them, the module object, and what a control is before it has a
// window (its properties, its extent and its container's site).

#include <map>
#include <string>

#include "platform/com/Com.h"
#include "platform/draw/Gdi.h"
#include "platform/ui/WinUser.h"

// Named properties kept by the container.
class IPropertyBag {
public:
    virtual ~IPropertyBag() = default;
    // E_INVALIDARG when the bag holds no property of that name.
    virtual HRESULT Read(const wchar_t* name, VARIANT* value) = 0;
    virtual HRESULT Write(const wchar_t* name, const VARIANT* value) = 0;
};

// A bag in memory, as a host fills it from its own options.
class CMemoryPropertyBag : public IPropertyBag {
public:
    CMemoryPropertyBag() = default;
    ~CMemoryPropertyBag() override;
    CMemoryPropertyBag(const CMemoryPropertyBag&) = delete;
    CMemoryPropertyBag& operator=(const CMemoryPropertyBag&) = delete;

    HRESULT Read(const wchar_t* name, VARIANT* value) override;
    HRESULT Write(const wchar_t* name, const VARIANT* value) override;
    void SetLong(const wchar_t* name, int32_t value);
    void SetString(const wchar_t* name, const CString& value);
    bool Has(const wchar_t* name) const { return m_values.count(name) != 0; }
    size_t GetCount() const { return m_values.size(); }

private:
    std::map<std::wstring, VARIANT> m_values;
};

// One exchange of a control's properties: loading from a bag (or from no data,
// every property then taking its default) or saving into a bag.
class CPropExchange {
public:
    CPropExchange(IPropertyBag* bag, bool loading) : m_pBag(bag), m_bLoading(loading) {}
    bool IsLoading() const { return m_bLoading; }
    // The property-set version: loading keeps the stored one (or the default).
    bool ExchangeVersion(uint32_t& version, uint32_t defaultVersion);
    uint32_t GetVersion() const { return m_dwVersion; }
    IPropertyBag* GetBag() const { return m_pBag; }

private:
    IPropertyBag* m_pBag;
    bool m_bLoading;
    uint32_t m_dwVersion = 0;
};

// Loading: the bag's value converted to the type, else the default. Saving:
// the value written. False only when a save failed.
bool PX_Long(CPropExchange* px, const wchar_t* name, int32_t& value, int32_t defaultValue);
bool PX_String(CPropExchange* px, const wchar_t* name, CString& value, const CString& defaultValue);

// The module object of a control library.
class COleControlModule {
public:
    virtual ~COleControlModule() = default;
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
};

// The container's frame, told when a control runs a modal dialog.
class IOleInPlaceFrame {
public:
    virtual ~IOleInPlaceFrame() = default;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
};

// What a control reaches of its container.
class IOleClientSite {
public:
    virtual ~IOleClientSite() = default;
    // The frame of an in-place active container, or null.
    virtual IOleInPlaceFrame* GetContainerFrame() = 0;
};

class COleControl {
public:
    COleControl() = default;
    virtual ~COleControl() = default;
    COleControl(const COleControl&) = delete;
    COleControl& operator=(const COleControl&) = delete;

    // The stock properties and the extent.
    virtual void DoPropExchange(CPropExchange* px);
    // A loading exchange without data: every property at its default.
    virtual void OnResetState();
    void SetInitialSize(int cx, int cy);
    SIZE GetExtent() const { return m_extent; }

    // What the container calls to hand or keep the properties.
    HRESULT LoadFromBag(IPropertyBag* bag);
    HRESULT SaveToBag(IPropertyBag* bag);

    void SetClientSite(IOleClientSite* site) { m_pClientSite = site; }
    IOleClientSite* GetClientSite() const { return m_pClientSite; }
    // Tell the container's frame that a modal dialog starts and ends.
    void PreModalDialog(HWND owner = nullptr);
    void PostModalDialog(HWND owner = nullptr);

private:
    SIZE m_extent{0, 0};
    IOleClientSite* m_pClientSite = nullptr;
};
