// The catalog store consults the open project's custom parts: by PARTID in
// 30000-30100 and, for any manufacturer, by part number first.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

namespace {

// Runs each test with a fresh, empty store and document that the fixture owns, while theApp only
// borrows raw pointers to both.
class CustomPartCatalog : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = m_store.get();
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
    }
    // Clears the borrowed pointers before the objects die, so theApp never points at a deleted
    // document or store; the base fixture goes last, mirroring SetUp.
    void TearDown() override {
        theApp.m_pDoc = nullptr;
        theApp.m_pProductSpecSet = nullptr;
        m_doc.reset();
        m_store.reset();
        AppFixture::TearDown();
    }
    // Creates the header on the first call only, so later parts append to the same array and keep
    // their call order.
    void AddHeaderPart(int32_t id, const wchar_t* number) {
        if (!m_doc->m_pSystem) m_doc->m_pSystem = new CSystem;
        auto* part = new CPart;
        part->m_nPartId = id;
        part->m_strPartNumber = number;
        part->m_nManufacturerId = 30000;
        m_doc->m_pSystem->m_customParts.Add(part);
    }
    std::unique_ptr<CProductSpecSet> m_store;
    std::unique_ptr<CVoklaDoc> m_doc;
};

TEST_F(CustomPartCatalog, GetPartFindsTheHeadersCustomPartWithoutAFetch) {
    testsupport::MessageBoxRecorder boxes;  // a fetch failure would show a box
    AddHeaderPart(30049, L"OTHER");
    AddHeaderPart(30050, L"SW-1");
    CPart* part = m_store->GetPart(30050);
    ASSERT_TRUE(part);
    // Index 1 is the second part added, 30050; comparing pointers shows that the store returns the
    // document's own object, not a copy.
    EXPECT_EQ(part, m_doc->m_pSystem->m_customParts[1]);
    // 30051 lies in the custom range but was not added, so the result is null.
    EXPECT_EQ(m_store->GetPart(30051), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CustomPartCatalog, WithoutAHeaderNoneAndNoBox) {
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(m_store->GetPart(30050), nullptr);
    // Only the borrowed pointer is cleared; m_doc still owns the document until TearDown.
    theApp.m_pDoc = nullptr;
    EXPECT_EQ(m_store->GetPart(30050), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CustomPartCatalog, FindPartByNumberAsksTheDocumentFirst) {
    AddHeaderPart(30003, L"SW-1");
    // Lower-case sw-1 matches SW-1, and manufacturer 0 still finds a part of manufacturer 30000.
    EXPECT_EQ(m_store->FindPartByNumber(L"sw-1", 0, false, false), 30003);
}

}  // namespace
