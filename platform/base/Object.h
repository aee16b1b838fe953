#pragma once
// Base of every stored record: a virtual destructor and the class name at run time.

#include <cstring>

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)() = nullptr;  // set for classes made by run-time class

    // A new object of the class, or none when the class cannot be made so.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

    bool IsDerivedFrom(const CRuntimeClass* base) const {
        for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
            if (c == base) return true;
        return false;
    }
};

class CObject {
public:
    virtual ~CObject() = default;
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

inline const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

// A class that declares none answers with its base's run-time class.
#define DECLARE_DYNAMIC(cls)                       \
public:                                            \
    static const CRuntimeClass class##cls;         \
    const CRuntimeClass* GetRuntimeClass() const override { return &class##cls; }

#define DECLARE_DYNCREATE(cls) \
    DECLARE_DYNAMIC(cls)       \
    static CObject* CreateObject();
#define DECLARE_SERIAL(cls) DECLARE_DYNAMIC(cls)

#define IMPLEMENT_DYNAMIC(cls, base) const CRuntimeClass cls::class##cls = {#cls, RUNTIME_CLASS(base)};
#define IMPLEMENT_DYNCREATE(cls, base)                  \
    CObject* cls::CreateObject() { return new cls; }    \
    const CRuntimeClass cls::class##cls = {#cls, RUNTIME_CLASS(base), &cls::CreateObject};
#define IMPLEMENT_SERIAL(cls, base, schema) IMPLEMENT_DYNAMIC(cls, base)
