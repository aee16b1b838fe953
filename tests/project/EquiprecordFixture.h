#pragma once
// The equipment fixture with a product listing (so that binding finds the
// current versions), products made in code, and EQUIPMENT text helpers.

#include <functional>
#include <memory>
#include <string>

#include "EquipmentFixture.h"
#include "RecordText.h"
#include "catalog/ProductListing.h"
#include "project/SiteDesignSet.h"

namespace equiprecordtest {

using namespace equiptest;

class EquiprecordFixture : public EquipmentFixture {
protected:
    void SetUp() override {
        EquipmentFixture::SetUp();
        for (const CProduct* product : m_store->m_products) List(product->m_nProductId, product->m_nModelVer);
    }

    void List(int32_t productId, int32_t modelVersion) {
        for (CProductListing* entry : m_store->m_listing)
            if (entry->m_nProductId == productId) {
                entry->m_nModelVer = modelVersion;
                return;
            }
        auto* listing = new CProductListing;
        listing->m_nProductId = productId;
        listing->m_nModelVer = modelVersion;
        m_store->m_listing.Add(listing);
    }

    // A product made in code, completed and listed as the current version.
    CProduct* MakeProduct(int32_t productId, int32_t modelVersion, const std::function<void(CProduct&)>& setUp = {}) {
        auto* product = new CProduct;
        product->m_nProductId = productId;
        product->m_nModelVer = modelVersion;
        product->m_strBVLabel = L"P";
        if (setUp) setUp(*product);
        m_store->m_products.Add(product);
        m_store->CompleteProduct(product);
        List(productId, modelVersion);
        return product;
    }

    static CProperty* MakeProperty(CProduct& product, int32_t propertyId, int32_t dataType = PROPTYPE_TEXT) {
        auto* property = new CProperty;
        property->m_nProductId = product.m_nProductId;
        property->m_nModelVer = product.m_nModelVer;
        property->m_nPropertyId = propertyId;
        property->m_nDataType = dataType;
        property->m_strLabel = FormatString(L"P%d", propertyId);
        product.m_properties.Add(property);
        return property;
    }

    static std::string WriteItem(CEquipment& item) {
        return recordtext::Write([&](CFileXML& file) { item.Write(file); });
    }

    // Reads the element into a new top-level item of the design set; the item
    // is kept only when it was bound (as the design-set reader does).
    CEquipment* ReadItem(const std::string& text, CFileXML** reader = nullptr) {
        m_reader = recordtext::Open(text, "EQUIPMENT");
        if (reader) *reader = m_reader.get();
        auto* item = new CEquipment(m_set);
        m_set->m_equipment.Add(item);
        item->Read(*m_reader, nullptr);
        if (item->m_pModel == nullptr) {
            m_set->m_equipment.RemoveAt(m_set->m_equipment.GetSize() - 1);
            return nullptr;
        }
        return item;
    }

    static std::string Fixture(const std::string& name) { return recordtext::Fixture("equiprecord_items/" + name); }

    std::unique_ptr<CFileXML> m_reader;
};

inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace equiprecordtest
