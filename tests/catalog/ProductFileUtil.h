/*
 * Turns the blocks of a product file into catalog and rule objects, and can put the resulting
 * products into a store. AddProducts opens the text and calls ReadProductBlocks, which handles the
 * top-level blocks and hands each RULES block that follows a product to ReadRules. Control depends
 * on order: a block belongs to the last PRODUCT read, and a rule for a sub-part finds its owner
 * only if that sub-part came earlier. Connection rules and issues are gathered by id across the
 * whole file in ProductBlocks, while the other records hang from their product.
 */
#pragma once
// Walks the blocks of a product file with the record readers, as the store's
// product-file loader does: a PRODUCT block starts a product and the blocks
// after it belong to it. Shared by the tests and the product-file benchmark.

#include <string>

#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "rules/AttributeRule.h"
#include "rules/CompatibilityIssue.h"
#include "rules/ConfigurationTree.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/EnvironmentRule.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/MetaRule.h"
#include "rules/PartNumberRule.h"
#include "rules/ProductSubPartRule.h"

namespace productfile {

// Collects what one file yields. Connection rules and issues sit beside the products, not inside
// them, because fragments from the RULES blocks of different products can belong to the same rule
// or issue id.
struct ProductBlocks {
    CTypedPtrArray<CProduct> products;
    CTypedPtrArray<CConnectionRule> connectionRules;
    CTypedPtrArray<CCompatibilityIssue> issues;
};

// Makes one record and passes it each tag up to the closing one. The caller gets a bare pointer
// and must put it into a list or delete it.
template <class T>
T* ReadFields(CFileXML& file, const char* close) {
    auto* record = new T;
    while (file.NextTag(close)) record->Exchange(file);
    return record;
}

// Like ReadFields, but for classes that read through ReadField. The rule joins the list before its
// fields are read, so an empty block still adds a rule with default values.
template <class T>
void ReadRuleFields(CFileXML& file, const char* close, CTypedPtrArray<T>& list) {
    auto* rule = new T;
    list.Add(rule);
    while (file.NextTag(close)) rule->ReadField(file);
}

inline void ReadRules(CFileXML& file, CProduct& product, ProductBlocks& out) {
    // Both scratch objects live for the whole RULES block and are not reset between fragments or
    // members, so values written by an earlier one are still there when the next is read.
    CConnectionRule scratchRule;
    CCompatibilityIssue scratchIssue;
    while (file.NextTag("/RULES")) {
        if (file.IsTag("ENVIRONMENT")) {
            ReadRuleFields(file, "/ENVIRONMENT", product.m_environmentRules);
        } else if (file.IsTag("CONFIGTREE")) {
            auto* tree = new CConfigurationTree;
            product.m_configTrees.Add(tree);
            tree->Read(file);
        } else if (file.IsTag("INTERPROP")) {
            ReadRuleFields(file, "/INTERPROP", product.m_interPropertyRules);
        } else if (file.IsTag("FORWARD")) {
            ReadRuleFields(file, "/FORWARD", product.m_forwardRules);
        } else if (file.IsTag("FORREV")) {
            ReadRuleFields(file, "/FORREV", product.m_forwardReverseRules);
        } else if (file.IsTag("ATTRIBUTE")) {
            ReadRuleFields(file, "/ATTRIBUTE", product.m_attributeRules);
        } else if (file.IsTag("PARTNUM")) {
            ReadRuleFields(file, "/PARTNUM", product.m_partNumberRules);
        } else if (file.IsTag("MIGRATIONRULE")) {
            auto* rule = new CMigrationRule;
            product.m_migrationRules.Add(rule);
            while (file.NextTag("/MIGRATIONRULE")) rule->Exchange(file);
        } else if (file.IsTag("SUBPARTRULE") || file.IsTag("SUBPART")) {
            auto* rule = new CProductSubPartRule;
            // The rule has to be read before the search below, since the part id it is matched by
            // comes from its own block.
            rule->Read(file);
            // Only the product's own sub-parts count, those with sub-model id 0. The loop has no
            // break, so with duplicate part ids the last one gets the rule. A rule that finds no
            // owner is deleted, as nothing else would hold it.
            CProductSubPart* owner = nullptr;
            for (CProductSubPart* part : product.m_subParts)
                if (part->m_nSubModelId == 0 && part->m_nPartId == rule->m_nPartId) owner = part;
            if (owner)
                owner->m_rules.Add(rule);
            else
                delete rule;
        } else if (file.IsTag("SELECTORENTRY")) {
            auto* entry = new CSelectorEntry;
            product.m_selectorEntries.Add(entry);
            entry->Read(file);
        } else if (file.IsTag("CONSUMABLE")) {
            auto* pool = new CConsumable;
            product.m_consumables.Add(pool);
            pool->Read(file);
        } else if (file.IsTag("METARULE")) {
            auto* rule = new CMetaRule;
            product.m_metaRules.Add(rule);
            rule->Read(file);
        } else if (file.IsTag("FRAGMENT")) {
            auto* fragment = new CConnectionRuleFragment;
            while (file.NextTag("/FRAGMENT")) fragment->ReadField(file, scratchRule);
            // Searches the rules of the whole file, not just of this product. For example, the
            // first fragment with rule id 12 creates the rule as a copy of the scratch one, and a
            // second fragment with id 12 then joins that rule instead of making another.
            CConnectionRule* rule = nullptr;
            for (CConnectionRule* r : out.connectionRules)
                if (r->m_nRuleId == scratchRule.m_nRuleId) rule = r;
            if (rule == nullptr) {
                rule = new CConnectionRule(scratchRule);
                out.connectionRules.Add(rule);
            }
            rule->m_fragments.Add(fragment);
        } else if (file.IsTag("ISSUE")) {
            auto* member = new CCompatibilityIssueMember;
            while (file.NextTag("/ISSUE")) member->ReadField(file, scratchIssue);
            // Works as for fragments: the first member with an issue id creates the issue from the
            // scratch values, and later members with that id are set into the same issue.
            CCompatibilityIssue* issue = nullptr;
            for (CCompatibilityIssue* i : out.issues)
                if (i->m_nIssueId == scratchIssue.m_nIssueId) issue = i;
            if (issue == nullptr) {
                issue = new CCompatibilityIssue(scratchIssue);
                out.issues.Add(issue);
            }
            issue->SetSide(member);
        }
    }
}

inline void ReadProductBlocks(CFileXML& file, ProductBlocks& out) {
    // Stays null until the first PRODUCT block, then points to the product that takes the
    // following blocks. The list in out holds the object; this is only a cursor.
    CProduct* product = nullptr;
    while (file.NextTag()) {
        if (file.IsTag("PRODUCT")) {
            product = new CProduct;
            out.products.Add(product);
            product->Read(file);
            continue;
        }
        // Tags ahead of the first PRODUCT have no owner, so they are passed over one by one.
        if (product == nullptr) continue;
        CProduct& p = *product;
        if (file.IsTag("CHILD")) {
            p.m_children.Add(ReadFields<CProductChild>(file, "/CHILD"));
        } else if (file.IsTag("SUBMODEL")) {
            p.m_subModels.Add(ReadFields<CProductSubModel>(file, "/SUBMODEL"));
        } else if (file.IsTag("PROPERTY")) {
            auto* property = new CProperty;
            property->Read(file, true);
            // The id is known only after the block has been read, so a built-in property is read
            // in full and then dropped. The pointer goes either to delete or to the list, never to
            // both.
            if (IsSystemPropertyId(property->m_nPropertyId))
                delete property;
            else
                p.m_properties.Add(property);
        } else if (file.IsTag("PORT")) {
            auto* port = new CPort;
            p.m_ports.Add(port);
            port->Read(file, true);
        } else if (file.IsTag("APPPROT")) {
            p.m_appProtocols.Add(ReadFields<CApplicationProtocol>(file, "/APPPROT"));
        } else if (file.IsTag("SUBPART")) {
            // At this level SUBPART is a part of the product. Inside RULES the same tag is read as
            // a rule for such a part.
            auto* part = new CProductSubPart;
            p.m_subParts.Add(part);
            part->Read(file);
        } else if (file.IsTag("CHASSISVIEW")) {
            auto* view = new CChassisView;
            p.m_chassisViews.Add(view);
            view->Read(file);
            // The size is copied here, after the view's flags are known, and from the product as
            // read so far. A later change to the product's size does not reach the view.
            if (view->m_dwFlags & CHASSISVIEW_PRODUCT_SIZE) {
                view->m_fHeight = p.m_fHeight;
                view->m_fWidth = p.m_fWidth;
            }
        } else if (file.IsTag("SPARE") || file.IsTag("ACCESSORY")) {
            // Spares and accessories share one class and differ only by list. The list is picked
            // before Read, while the file still stands on the opening tag.
            auto* addon = new CProductAddon;
            (file.IsTag("SPARE") ? p.m_spares : p.m_accessories).Add(addon);
            addon->Read(file);
        } else if (file.IsTag("DOCUMENT")) {
            auto* document = new CProductDocument;
            p.m_documents.Add(document);
            document->Read(file);
        } else if (file.IsTag("MESSAGE")) {
            p.m_messages.Add(ReadFields<CMessage>(file, "/MESSAGE"));
        } else if (file.IsTag("IMAGE")) {
            auto* image = new CQuorvelImage;
            p.m_images.Add(image);
            image->Serialize(file);
        } else if (file.IsTag("PROPGROUP")) {
            p.m_propertyGroups.Add(ReadFields<CPropertyGroup>(file, "/PROPGROUP"));
        } else if (file.IsTag("PORTGROUP")) {
            p.m_portGroups.Add(ReadFields<CProductPortGroup>(file, "/PORTGROUP"));
        } else if (file.IsTag("PORTTYPE")) {
            p.m_portTypes.Add(ReadFields<CProductPortType>(file, "/PORTTYPE"));
        } else if (file.IsTag("RULES")) {
            ReadRules(file, p, out);
        }
    }
}

// Puts the products of a product-file body (no prolog) into the store as its
// loader does: completed, each listed at its version, with the catalog part
// of the given number.
inline void AddProducts(CProductSpecSet& store, const std::string& body, int32_t partId, const wchar_t* partNumber) {
    // Set before any product is completed, so the store already counts these three as loaded
    // although nothing here fills them.
    store.m_bSignalsLoaded = store.m_bCableTypesLoaded = store.m_bConnectorsLoaded = 1;
    // One part is made per call, not per product, so all products in the body share this part
    // number entry.
    auto* part = new CPart;
    part->m_nPartId = partId;
    part->m_strPartNumber = partNumber;
    store.m_parts.Add(part);
    CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, body.data(), body.size());
    ProductBlocks blocks;
    ReadProductBlocks(in, blocks);
    // Only the products move on to the store. The connection rules and issues stay in blocks,
    // which ends with this function. Each product is in the store before it is completed, and its
    // listing entry repeats the id and version it was read with.
    for (CProduct* product : blocks.products.DetachAll()) {
        store.m_products.Add(product);
        store.CompleteProduct(product);
        auto* entry = new CProductListing;
        entry->m_nProductId = product->m_nProductId;
        entry->m_nModelVer = product->m_nModelVer;
        store.m_listing.Add(entry);
    }
}

}  // namespace productfile
