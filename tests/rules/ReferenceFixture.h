/*
 * Builds in memory the design that the reference tests walk, and gives them short ways to read a
 * reference or apply an effect against it. SetUp hangs a document on theApp, then fills the design
 * set of its one site; racks, items and children are linked by id numbers, while plug-ins and
 * ports hang on their item by pointer. Read and Effect set the interpreter's context on every
 * call, so a test can switch items freely. TearDown clears the context and theApp's pointer before
 * the document goes.
 */
#pragma once
// A small design for the reference and field tests: two racks, an item in the
// first with list, integer and text properties, three children and two
// plug-ins of product 77, and ports with connectors.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/Port.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "pricing/DesignEffort.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "tests/support/Support.h"

#include <ostream>
#include <string>

// GoogleTest finds this overload when a CString comparison fails. Characters from 128 up print as
// a question mark, so two different strings can look alike in a failure message.
inline void PrintTo(const CString& s, std::ostream* os) {
    std::string narrow;
    for (wchar_t c : s.str()) narrow += c < 128 ? char(c) : '?';
    *os << '"' << narrow << '"';
}

namespace refstest {

inline CProperty* AddProperty(CEquipment* item, int32_t id, int32_t type, const wchar_t* value,
                              const wchar_t* code = L"") {
    auto* p = new CProperty();
    p->m_nPropertyId = id;
    p->m_nDataType = type;
    p->m_strValue = value;
    p->m_strCode = code;
    item->m_properties.Add(p);
    return p;
}

inline CPropertyOption* AddOption(CProperty* p, int32_t id, const wchar_t* label) {
    auto* o = new CPropertyOption();
    o->m_nOptionId = id;
    o->m_strLabel = label;
    p->m_options.Add(o);
    return o;
}

class ReferenceFixture : public testsupport::AppFixture {
public:
    std::unique_ptr<CVoklaDoc> doc;
    std::unique_ptr<CRuleLogic> logic = std::make_unique<CRuleLogic>();
    CSite* site = nullptr;
    CDesignEffort* design = nullptr;
    CSiteDesignSet* set = nullptr;
    CEquipment *rackA = nullptr, *rackB = nullptr, *item = nullptr, *loose = nullptr;
    CEquipment* child[3] = {};
    CEquipment *plug1 = nullptr, *plug2 = nullptr;
    CProperty *list12 = nullptr, *int13 = nullptr, *int14 = nullptr, *text5 = nullptr, *parts20 = nullptr;
    CPort *slot2 = nullptr, *port3 = nullptr;

    // Puts the item into the design set's own list. Plug-ins are not made this way, as they belong
    // in their parent's m_plugins.
    CEquipment* Add(int32_t id, int32_t product) {
        auto* e = new CEquipment(set);
        e->m_nEquipmentId = id;
        e->m_nProductId = product;
        set->m_equipment.Add(e);
        return e;
    }
    // Copies the owner's id at this moment, so the owner must have its final id before it gets
    // ports.
    CPort* AddPort(CEquipment* owner, int32_t id) {
        auto* port = new CPort();
        port->m_nPortId = id;
        port->m_nEquipId = owner->m_nEquipmentId;
        owner->m_ports.Add(port);
        return port;
    }

protected:
    void SetUp() override {
        AppFixture::SetUp();
        doc = std::make_unique<CVoklaDoc>();
        // theApp holds only a plain pointer; doc keeps the ownership, and TearDown must clear this
        // one first.
        theApp.m_pDoc = doc.get();
        site = new CSite();
        site->m_nSiteId = 1;
        site->m_strName = L"North";
        doc->m_sites.Add(site);
        set = site->m_pDesignSet;
        design = new CDesignEffort();
        design->m_nDesignId = 77;
        doc->m_designs.Add(design);
        doc->m_pCurrentDesign = design;

        rackA = Add(1, 40);
        // Depth less both trims is 1.0 - 0.1 - 0.05 = 0.85, the value INTDEPTH is expected to
        // read. Rack B has no trims set here and reads its full 2.0, so the two racks can be told
        // apart.
        rackA->m_fDepth = 1.0;
        rackA->m_fTrimBack = 0.1;
        rackA->m_fTrimFront = 0.05;
        rackA->m_fWidth = 0.6;
        rackA->m_fTrimLeft = rackA->m_fTrimRight = 0.05;
        rackA->m_nMountType = 3;
        AddProperty(rackA, 1000012, PROPTYPE_LIST, L"Yes", L"2");
        rackB = Add(2, 40);
        rackB->m_fDepth = 2.0;

        item = Add(10, 50);
        // Containment is by id: 1 is rack A. A test moves the item by changing this number alone.
        item->m_nContainerId = 1;
        item->m_fSvPositionY = 12.5;
        list12 = AddProperty(item, 12, PROPTYPE_LIST, L"Three", L"3");
        // Option 3 agrees with the property's code and value, so list12 starts with a current
        // option.
        CPropertyOption* three = AddOption(list12, 3, L"Three");
        three->m_strToken = L"tk3";
        three->m_nPartId = 500;
        three->m_qwFilters = 0x30;
        AddOption(list12, 4, L"Four")->m_qwFilters = 0x1;
        list12->m_qwFilters = 0x7;
        list12->m_nGroupId = 8;
        list12->m_strGroupLabel = L"Main";
        int13 = AddProperty(item, 13, PROPTYPE_INTEGER, L"1");
        int13->m_nMasterId = 12;
        int14 = AddProperty(item, 14, PROPTYPE_INTEGER, L"2");
        int14->m_nMasterId = 12;
        text5 = AddProperty(item, 5, PROPTYPE_TEXT, L"hello");
        text5->m_qwFilters = 0x40;
        parts20 = AddProperty(item, 20, PROPTYPE_TEXT, L"");
        parts20->m_nPartId = 700;
        parts20->m_dwFlags2 |= 0x8;
        parts20->m_nGroupId = 9;
        parts20->m_strGroupLabel = L"Other";

        // The children get ids 20 to 22 and numbers 0 to 2, and the text of property 5 repeats the
        // number (c0, c1, c2), so a value read shows which child was reached.
        for (int i = 0; i < 3; ++i) {
            child[i] = Add(20 + i, 77);
            child[i]->m_nParent = 10;
            child[i]->m_nChildNumber = i;
            AddProperty(child[i], 5, PROPTYPE_TEXT, i == 0 ? L"c0" : i == 1 ? L"c1" : L"c2");
        }

        // The plug-ins share product 77 with the children, so only the kind of reference,
        // CHLDDOM77 or PLUGDOM77, separates the two groups.
        plug1 = new CEquipment(set);
        plug1->m_nEquipmentId = 30;
        plug1->m_nProductId = 77;
        plug1->m_nParent = 10;
        plug1->m_nPartId = 901;
        AddProperty(plug1, 5, PROPTYPE_TEXT, L"p1");
        plug2 = new CEquipment(set);
        plug2->m_nEquipmentId = 31;
        plug2->m_nProductId = 77;
        plug2->m_nParent = 10;
        plug2->m_nPartId = 902;
        AddProperty(plug2, 5, PROPTYPE_TEXT, L"p2");
        item->m_plugins.Add(plug1);
        item->m_plugins.Add(plug2);
        slot2 = AddPort(item, 2);
        // Only port 2 holds a plug-in and the item has no port 1. plug1 can therefore be found by
        // its place in m_plugins but not through a port.
        slot2->m_pPlugin = plug2;
        port3 = AddPort(item, 3);
        port3->m_bConnected = true;
        port3->m_dwFlags = 0x4;
        port3->m_fCableLength = 3.5;
        for (const wchar_t* label : {L"L1", L"L2"}) {
            auto* c = new CPortConnector();
            c->m_strLabel = label;
            port3->m_connectors.Add(c);
        }

        loose = Add(60, 51);  // no container
    }

    // The context is cleared while the item it points to still exists, and the document is
    // destroyed only after theApp has let go of it.
    void TearDown() override {
        logic->SetContext(nullptr);
        theApp.m_pDoc = nullptr;
        doc.reset();
        AppFixture::TearDown();
    }

    // Returns the empty string when the reference yields nothing, so a missing object and an empty
    // value look the same here; tests tell them apart by the message boxes.
    CString Read(const wchar_t* reference, CEquipment* on = nullptr) {
        logic->SetContext(on ? on : item);
        CString value;
        logic->AccessField(reference, value, RULE_MODE_READ);
        return value;
    }
    // ruleId can carry a sub-item number in its upper 16 bits; the default 0 means none.
    void Effect(const wchar_t* effects, CEquipment* on = nullptr, int32_t ruleId = 0) {
        logic->ApplyEffects(effects, on ? on : item, ruleId, RULE_MODE_APPLY);
    }
};

}  // namespace refstest
