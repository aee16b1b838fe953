#pragma once
// A document with one site whose design set is a scriptable test design set,
// over a catalog store that loads the pipeline fixture products from a local
// data folder through file:// addresses, as the control loads them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "../catalog/StoreTestUtil.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "foundation/ErrorMsg.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/PipelineFlags.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace pipelinetest {

// Fixture products (tests/data/rules/pipeline_store/cache/prod).
constexpr int32_t kTreeProduct = 500;      // tree (10, 11) and INTERPROP 10 -> 11
constexpr int32_t kPlain = 501;            // text 5, list 12; INTERPROP pass 1 and 2 marks
constexpr int32_t kSelfChild = 502;        // INTERPROP writes $CHLDDOM502.PROP5$
constexpr int32_t kMasks = 503;            // mask source 20 -> target 21
constexpr int32_t kRestricted = 504;       // PARTSTATUS 16
constexpr int32_t kStandalone = 505;       // PRODFLAG 0x40, PARTSTATUS 16
constexpr int32_t kRackModel = 506;        // PRODFLAG 0x1
constexpr int32_t kPassRules = 510;        // INTERPROP FLAGS 0, 0x1, 0x4000, 0x4001, 0x1000
constexpr int32_t kGroups = 511;           // MODFLAG 0x100, rules of groups 2 then 3
constexpr int32_t kDomains = 512;          // MODFLAG 0x100, FILTERS with two "$DOM$" tokens
constexpr int32_t kNoDomains = 513;        // MODFLAG 0x100, FILTERS without "$DOM$"
constexpr int32_t kDirect = 514;           // MODFLAG 0x40, port 1 FLAGS 0x41, property 30 on it
constexpr int32_t kEnvironment = 515;      // ENVIRONMENT kinds 0, 2, 3
constexpr int32_t kTrees = 516;            // trees with FLAGS 0x8 and 0x4
constexpr int32_t kNotForSale = 517;       // the store's verdict decides; otherwise no rules
constexpr int32_t kRackMember = 519;       // MODFLAG 0x80000: re-checked with its rack
constexpr int32_t kWideTarget = 520;       // a notification rule writing property 1000003

inline std::string PipelineStoreRoot() { return testsupport::TestDataPath("rules/pipeline_store"); }

class PipelineFixture : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    // The data folder of the fixture products.
    explicit PipelineFixture(std::string root = PipelineStoreRoot()) : m_root(std::move(root)) {}
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(m_root, testsupport::TestDataPath(""));
        testsupport::SkipPhysicalLayer(*m_store);
        OpenDocument();
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        CloseDocument();
        theApp.m_pCurrentCtrl = nullptr;
        SiteFixture::TearDown();
    }

    // A top-level item of the design set, not yet validated.
    CEquipment* Add(int32_t product, int32_t id) { return Place(product, id); }
    static CProperty* Prop(CEquipment* item, int32_t id) {
        CProperty* property = item->FindProperty(id);
        EXPECT_NE(property, nullptr) << "property " << id;
        return property;
    }
    static std::string Text(const CString& text) { return text.ToUtf8(); }
    // The kind-1 issues of the item.
    int IncompleteIssues(const CEquipment* item) const {
        int n = 0;
        for (const CErrorMsg* issue : m_set->m_issues)
            if (issue && issue->m_nEquipmentId == item->m_nEquipmentId && issue->m_nKind == ERRORMSG_INCOMPLETE) ++n;
        return n;
    }
    const std::string m_root;
};

}  // namespace pipelinetest
