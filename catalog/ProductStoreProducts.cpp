// Product data files: finding or loading a product model, its RULES block and
// the completion every freshly loaded model goes through.

#include <memory>

#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/Support.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/AfxWnd.h"
#include "rules/AttributeRule.h"
#include "rules/CompatibilityIssue.h"
#include "rules/ConfigurationTree.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/EnvironmentRule.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/MetaDataManager.h"
#include "rules/MetaRule.h"
#include "rules/PartNumberRule.h"
#include "rules/ProductSubPartRule.h"

namespace {

constexpr uint32_t kDownloadFlags = FXF_READ | FXF_NO_BUFFER;
// Both bits must be set for an option to take its label from a product, so tests compare the
// masked value with the whole constant and not with zero.
constexpr uint32_t OPTFLAG_LABEL_FROM_PRODUCT = OPTFLAG_NO_TOOLTIP | OPTFLAG_LISTING_LABEL;
constexpr int kPathEndpointPorts = 24;

// A box on the user-interface thread; off it, the loader's message (an
// OK/Cancel question there counts as OK).
int ShowLoaderBox(const CString& text, uint32_t style) {
    // Callers can test for IDCANCEL on either thread, but only the user-interface thread can
    // produce it.
    if (theApp.IsUserInterfaceThread()) return AfxMessageBox(text, style);
    theApp.ReportLoaderMessage(text);
    return IDOK;
}

// Feeds each tag up to the end tag to the record. This one serves the rule classes, which offer
// ReadField; ExchangeFields below does the same for the record types that offer Exchange.
template <class T>
void ReadFields(CFileXML& file, const char* endTag, T& record) {
    while (file.NextTag(endTag)) record.ReadField(file);
}

template <class T>
void ExchangeFields(CFileXML& file, const char* endTag, T& record) {
    while (file.NextTag(endTag)) record.Exchange(file);
}

// The result of a product file: the requested pair, else the last product of
// the requested id (of any id when none was named).
void Prefer(CProduct*& result, CProduct* candidate, int32_t productId, int32_t modelVersion) {
    // Example for product 5, version 3, in a file holding versions 2, 3 and 4: version 2 is taken
    // first, version 3 replaces it, and version 4 is refused because the exact pair is held.
    // Without version 3 the result would be version 4, so a caller may receive a version other
    // than the one it asked for.
    if (productId != 0 && candidate->m_nProductId != productId) return;
    if (result && result->m_nModelVer == modelVersion && candidate->m_nModelVer != modelVersion) return;
    result = candidate;
}

}  // namespace

// Finds a loaded model or loads its file, and on failure tells the user unless asked to be quiet.
// A null result covers every failure; the one exception to that is a cancel by the user, which is
// thrown as CUserException.
CProduct* CProductSpecSet::GetProduct(int32_t productId, int32_t modelVersion, bool offerCancel, bool lookupOnly,
                                      bool quiet) {
    // Version 0 asks for the current version. It is resolved before the search, so the loaded
    // list, the file name and the failure record all use the real number.
    if (modelVersion == 0) modelVersion = GetCurrentModelVersion(productId);
    // Stays true only if no version of this product is loaded yet. It is passed down to ReadRules,
    // which then accepts the version 0 entries of the shared rules and issues.
    bool firstOfProduct = true;
    for (CProduct* product : m_products) {
        if (product->m_nProductId != productId) continue;
        firstOfProduct = false;
        if (product->m_nModelVer == modelVersion) return product;
    }
    // A pure lookup ends here, before any file is fetched, any failure recorded or any message
    // shown.
    if (lookupOnly) return nullptr;
    // Inside a failure scope a pair that failed once fails at once, silently.
    if (m_nFailureScopes > 0 && m_failedProducts.count({productId, modelVersion})) return nullptr;

    // A restricted product is never fetched. It still goes through the failure record and the
    // message below, with its own wording.
    const bool restricted = CheckAvailability(productId, m_catalogRoots, nullptr) == AVAILABILITY_RESTRICTED;
    if (!restricted) {
        const CString name = FormatString(L"%sprod%d_%d.mod", L"", productId, modelVersion);
        if (CProduct* product = LoadProductFile(name, firstOfProduct, productId, modelVersion)) return product;
    }
    // Recorded before the quiet test, so a quiet failure counts too: a later call for the same
    // pair in this scope gets null without a message.
    if (m_nFailureScopes > 0) m_failedProducts.insert({productId, modelVersion});
    if (quiet) return nullptr;

    // The label is sought for the exact version, then for version 0, and at last replaced by a
    // phrase with the manufacturer's name. The message therefore names something even for an id
    // the listing does not know.
    CString label = GetProductLabel(productId, modelVersion);
    if (label.IsEmpty()) label = GetProductLabel(productId, 0);
    if (label.IsEmpty()) {
        // The manufacturer is in the bits above the lowest 21, so id 6291461, which is 3 * 2097152
        // + 5, gives 3. The cast to unsigned before the shift keeps an id with its top bit set
        // from turning into a negative number. Without a support object the name is left empty.
        const CString maker = theApp.m_pSupport ? theApp.m_pSupport->GetManufacturerName(int32_t(uint32_t(productId) >> 21))
                                                : CString();
        label = FormatString(L"an unknown or deleted %s product", maker);
    }
    CString text;
    if (restricted) {
        text = FormatString(
            L"Product data for %s (ID:%d) could not be loaded because it is not available in the product catalog.",
            label, productId);
    } else {
        text = FormatString(L"ERROR:\nProduct data for %s (ID: %dv%d) could not be loaded.", label, productId,
                            modelVersion);
        text += L"\n\nThis may be due to a missing or corrupted file.";
    }
    if (offerCancel) {
        text += L"\n\nOPTIONS:\n1. Click Cancel to Abort\n2. Click OK to continue (NOTE: selecting this option will "
                L"remove the item from the design or template)";
        // Cancel is the default button. The exception leaves this method and must be caught by a
        // caller that offered the choice. Off the user-interface thread the box function returns
        // IDOK, so there the load goes on with a null product.
        if (ShowLoaderBox(text, MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2) == IDCANCEL) throw CUserException();
    } else {
        ShowLoaderBox(text, MB_OK | MB_ICONERROR);
    }
    return nullptr;
}

// Works in two phases: the whole file is read and its new products are added to the store, then
// each of them is completed. Other products or versions found in the file are kept as well. The
// result is null when the file fails its type test or holds no product with the requested id.
CProduct* CProductSpecSet::LoadProductFile(const CString& fileName, bool firstOfProduct, int32_t productId,
                                           int32_t modelVersion) {
    CFileXML file(kDownloadFlags, FILE_TYPE_PRODUCT);
    theApp.LoadCacheFile(L"prod/" + fileName, file);
    if (!file.CheckFileType(FILE_TYPE_PRODUCT, false, true)) return nullptr;

    // Blocks before the first product, and the blocks of a product that is
    // already loaded, are read into this sink and dropped with it.
    auto sink = std::make_unique<CProduct>();
    // Points at the product that owns the blocks being read and is never null, so the branches
    // below can add to it without a test.
    CProduct* current = sink.get();
    std::vector<CProduct*> added;
    CProduct* result = nullptr;

    while (file.NextTag()) {
        if (file.IsTag("PRODUCT")) {
            auto product = std::make_unique<CProduct>();
            // Read before the duplicate test, since the id and version to compare come from the
            // block itself.
            product->Read(file);
            CProduct* loaded = nullptr;
            for (CProduct* other : m_products)
                if (other->m_nProductId == product->m_nProductId && other->m_nModelVer == product->m_nModelVer)
                    loaded = other;
            if (loaded) {
                // A pair occurs once: the loaded model stands, this block goes.
                sink = std::move(product);
                // The assignment above freed the previous sink with all it had collected. The
                // pointer must move to the new one at once, as it may still refer to the old.
                current = sink.get();
                Prefer(result, loaded, productId, modelVersion);
                continue;
            }
            // The store's list takes ownership, while the vector of added products only remembers
            // which ones need completing. Adding now, and not after the loop, lets the test above
            // also catch a pair that occurs twice in the same file.
            current = product.release();
            m_products.Add(current);
            added.push_back(current);
            Prefer(result, current, productId, modelVersion);
            continue;
        }
        // The flag was worked out before the file was read, so a second version within the same
        // file does not turn it off.
        const bool first = current != sink.get() && firstOfProduct;
        if (file.IsTag("CHILD")) {
            auto* child = new CProductChild();
            current->m_children.Add(child);
            ExchangeFields(file, "/CHILD", *child);
        } else if (file.IsTag("SUBMODEL")) {
            auto* subModel = new CProductSubModel();
            current->m_subModels.Add(subModel);
            // Cleared before the block is read, so that a value set by the constructor does not
            // survive when the block names none.
            subModel->m_strExtLabel.Empty();
            ExchangeFields(file, "/SUBMODEL", *subModel);
        } else if (file.IsTag("PROPERTY")) {
            auto property = std::make_unique<CProperty>();
            property->Read(file, true);
            // A built-in property found in the file is dropped and freed here; CompleteProduct
            // adds its own copies of the built-in definitions.
            if (!IsSystemPropertyId(property->m_nPropertyId)) current->m_properties.Add(property.release());
        } else if (file.IsTag("PORT")) {
            auto* port = new CPort();
            current->m_ports.Add(port);
            port->Read(file, true);
        } else if (file.IsTag("APPPROT")) {
            auto* protocol = new CApplicationProtocol();
            current->m_appProtocols.Add(protocol);
            ExchangeFields(file, "/APPPROT", *protocol);
        } else if (file.IsTag("SUBPART")) {
            auto* subPart = new CProductSubPart();
            current->m_subParts.Add(subPart);
            subPart->Read(file);
        } else if (file.IsTag("CHASSISVIEW")) {
            auto* view = new CChassisView();
            current->m_chassisViews.Add(view);
            view->Read(file);
            // A view with this flag takes the product's size as it stands at this point of the
            // file, before CompleteProduct copies the catalog part's fields.
            if (view->m_dwFlags & CHASSISVIEW_PRODUCT_SIZE) {
                view->m_fHeight = current->m_fHeight;
                view->m_fWidth = current->m_fWidth;
            }
        } else if (file.IsTag("SPARE") || file.IsTag("ACCESSORY")) {
            // Both tags give the same type and differ only in the list they join. The lists stay
            // apart because CompleteProduct numbers the entries of each one separately.
            auto* addon = new CProductAddon();
            (file.IsTag("SPARE") ? current->m_spares : current->m_accessories).Add(addon);
            addon->Read(file);
        } else if (file.IsTag("DOCUMENT")) {
            auto* document = new CProductDocument();
            current->m_documents.Add(document);
            document->Read(file);
        } else if (file.IsTag("MESSAGE")) {
            auto* message = new CMessage();
            current->m_messages.Add(message);
            ExchangeFields(file, "/MESSAGE", *message);
        } else if (file.IsTag("IMAGE")) {
            auto* image = new CQuorvelImage();
            current->m_images.Add(image);
            image->Serialize(file);
        } else if (file.IsTag("PROPGROUP")) {
            auto* group = new CPropertyGroup();
            current->m_propertyGroups.Add(group);
            ExchangeFields(file, "/PROPGROUP", *group);
        } else if (file.IsTag("PORTGROUP")) {
            auto* group = new CProductPortGroup();
            current->m_portGroups.Add(group);
            ExchangeFields(file, "/PORTGROUP", *group);
        } else if (file.IsTag("PORTTYPE")) {
            auto* type = new CProductPortType();
            current->m_portTypes.Add(type);
            ExchangeFields(file, "/PORTTYPE", *type);
        } else if (file.IsTag("RULES")) {
            // The sink's rules must not reach the store's shared lists.
            if (current == sink.get()) {
                // The block must still be read to its end. Otherwise the outer loop would meet its
                // inner tags, and a SUBPART inside the rules would be taken for a sub-part of the
                // product.
                while (file.NextTag("/RULES")) {
                }
            } else {
                ReadRules(file, current, first);
            }
        }
    }
    file.Close();

    // Every product the file added is completed, in file order; one that
    // fails to complete (a cancel) leaves with the ones not yet completed.
    for (size_t i = 0; i < added.size(); ++i) {
        try {
            CompleteProduct(added[i]);
        } catch (...) {
            for (size_t k = i; k < added.size(); ++k) {
                // The index is looked up for each product, because every removal shifts the
                // entries behind it.
                const int at = m_products.Find(added[k]);
                if (at >= 0) m_products.RemoveAt(at);
            }
            // Passed on so that the cancel reaches the code that asked for the product. GetProduct
            // does not catch it either, so the pair is not recorded as failed.
            throw;
        }
    }
    return result;
}

// Sorts the rules into two places. Most kinds belong to the product alone, while connection rule
// fragments and issue members join the store's lists, which all products share. The two scratch
// records live as long as the block, so a rule or issue field that one entry leaves out keeps the
// value of the entry before it.
void CProductSpecSet::ReadRules(CFileXML& file, CProduct* product, bool firstOfProduct) {
    CConnectionRule scratchRule;
    CCompatibilityIssue scratchIssue;
    while (file.NextTag("/RULES")) {
        if (file.IsTag("ENVIRONMENT")) {
            auto* rule = new CEnvironmentRule();
            product->m_environmentRules.Add(rule);
            ReadFields(file, "/ENVIRONMENT", *rule);
        } else if (file.IsTag("CONFIGTREE")) {
            auto* tree = new CConfigurationTree();
            product->m_configTrees.Add(tree);
            tree->Read(file);
        } else if (file.IsTag("INTERPROP")) {
            auto* rule = new CInterPropertyRule();
            product->m_interPropertyRules.Add(rule);
            ReadFields(file, "/INTERPROP", *rule);
        } else if (file.IsTag("FORWARD")) {
            auto* rule = new CForwardOnlyRule();
            product->m_forwardRules.Add(rule);
            ReadFields(file, "/FORWARD", *rule);
        } else if (file.IsTag("FORREV")) {
            auto* rule = new CForwardReverseRule();
            product->m_forwardReverseRules.Add(rule);
            ReadFields(file, "/FORREV", *rule);
        } else if (file.IsTag("ATTRIBUTE")) {
            auto* rule = new CAttributeRule();
            product->m_attributeRules.Add(rule);
            ReadFields(file, "/ATTRIBUTE", *rule);
        } else if (file.IsTag("SUBPARTRULE") || file.IsTag("SUBPART")) {
            // Held by a smart pointer because the rule may find no owner, in which case it is
            // freed at the end of this branch.
            auto rule = std::make_unique<CProductSubPartRule>();
            rule->Read(file);
            for (CProductSubPart* subPart : product->m_subParts) {
                // Only sub-parts that belong to no sub-model are considered, and the first with
                // the same part id takes the rule. The SUBPART blocks must therefore come before
                // RULES in the file.
                if (subPart->m_nSubModelId == 0 && subPart->m_nPartId == rule->m_nPartId) {
                    subPart->m_rules.Add(rule.release());
                    // Required after the release: the pointer is now empty, and the next
                    // comparison would read through it.
                    break;
                }
            }
        } else if (file.IsTag("PARTNUM")) {
            auto* rule = new CPartNumberRule();
            product->m_partNumberRules.Add(rule);
            ReadFields(file, "/PARTNUM", *rule);
        } else if (file.IsTag("SELECTORENTRY")) {
            auto* entry = new CSelectorEntry();
            product->m_selectorEntries.Add(entry);
            entry->Read(file);
        } else if (file.IsTag("CONSUMABLE")) {
            auto* pool = new CConsumable();
            product->m_consumables.Add(pool);
            pool->Read(file);
        } else if (file.IsTag("METARULE")) {
            auto* rule = new CMetaRule();
            product->m_metaRules.Add(rule);
            rule->Read(file);
        } else if (file.IsTag("MIGRATIONRULE")) {
            auto* rule = new CMigrationRule();
            product->m_migrationRules.Add(rule);
            ExchangeFields(file, "/MIGRATIONRULE", *rule);
        } else if (file.IsTag("FRAGMENT")) {
            // One FRAGMENT block carries the fields of both the fragment and its rule; the rule's
            // part collects in the scratch record.
            auto fragment = std::make_unique<CConnectionRuleFragment>();
            while (file.NextTag("/FRAGMENT")) fragment->ReadField(file, scratchRule);
            // Rule 0 is the working record that every check resets.
            if (scratchRule.m_nRuleId == 0) continue;
            // Version 0 entries are taken only with the first loaded version of a product. When
            // version 3 is loaded after version 2, any that its file repeats are not appended to
            // the shared rule a second time.
            if (!firstOfProduct && fragment->m_nVersion == 0) continue;
            CConnectionRule* rule = FindConnectionRule(scratchRule.m_nRuleId);
            if (rule == nullptr) {
                // The first fragment of an unknown rule creates the rule from the scratch fields.
                // The copy starts without fragments, so it holds only those added below. A rule
                // that already exists keeps its own fields and merely gains the fragment.
                rule = new CConnectionRule(scratchRule);
                rule->m_fragments.RemoveAll();
                m_connectionRules.Add(rule);
            }
            rule->m_fragments.Add(fragment.release());
        } else if (file.IsTag("ISSUE")) {
            auto member = std::make_unique<CCompatibilityIssueMember>();
            while (file.NextTag("/ISSUE")) member->ReadField(file, scratchIssue);
            // The same condition as for fragments: version 0 members count only while no version
            // of the product was loaded before.
            if (!firstOfProduct && member->m_nVersion == 0) continue;
            CCompatibilityIssue* issue = nullptr;
            for (CCompatibilityIssue* candidate : m_issues)
                if (candidate->m_nIssueId == scratchIssue.m_nIssueId) issue = candidate;
            if (issue == nullptr) {
                issue = new CCompatibilityIssue(scratchIssue);
                // The copy must not share side pointers with the scratch record, so both start
                // empty and are filled through SetSide alone.
                issue->m_pSideA = nullptr;
                issue->m_pSideB = nullptr;
                m_issues.Add(issue);
            }
            // A later member of a side replaces the earlier one.
            issue->SetSide(member.release());
        }
    }
}

// Runs once for each new product, after its whole file has been read. Several steps append to the
// product's lists, so a second run would add the built-in properties again. The order matters: the
// sequence numbers of step 3 build on the maximum from step 2, and the meta rule made in step 6
// must exist before step 7 marks the rules.
void CProductSpecSet::CompleteProduct(CProduct* product) {
    // 1. The catalog part's fields.
    if (const CPart* part = GetPart(product->m_nPartId)) product->CPart::CopyFrom(part);

    // 2. The largest SEQUENCE; option labels taken from listed products.
    int32_t largest = 0;
    for (CProperty* property : product->m_properties) {
        if (property->m_nSequence > largest) largest = property->m_nSequence;
        // Only list properties with a nonzero unit value are relabelled. In their flagged options
        // the message id holds a product id, and the label is asked for with version 0.
        if (!property->IsList() || property->m_nUnits == 0) continue;
        for (CPropertyOption* option : property->m_options)
            if ((option->m_dwFlags & OPTFLAG_LABEL_FROM_PRODUCT) == OPTFLAG_LABEL_FROM_PRODUCT && option->m_nMsgId != 0)
                option->m_strLabel = GetProductLabel(option->m_nMsgId, 0);
    }

    // 3. The built-in properties.
    int32_t next = largest + 101;
    // Numbering starts 101 above the product's own largest sequence, so built-in properties sort
    // behind the file's. With a largest value of 40 they get 141, 142 and so on. A definition that
    // is skipped uses up no number.
    for (const CProperty* definition : m_systemProperties) {
        // This property goes only to products that carry the matching flag.
        if (definition->m_nPropertyId == SYSPROP_FACTORY_INTEGRATION &&
            (product->m_dwProdFlag & PRODFLAG_FACTORY_INTEGRATION) == 0)
            continue;
        // The path endpoint takes only the definitions marked for paths; other products take them
        // regardless of that mark.
        if (product->m_nProductId == PRODUCTID_PATH_ENDPOINT &&
            (definition->m_dwPropFlagsDef & PROPFLAG_PATH) == 0)
            continue;
        // A copy, because the owner's id, version and sequence are written into it, and the
        // definitions in the store serve every product.
        auto* copy = new CProperty(*definition);
        copy->m_nProductId = product->m_nProductId;
        copy->m_nModelVer = product->m_nModelVer;
        copy->m_nSequence = next++;
        product->m_properties.Add(copy);
    }
    // The product's definitions, the built-in ones included, lend their options to the items bound to it.
    for (CProperty* property : product->m_properties) property->m_options.AllowSharing();

    // 4. Unlabelled accessories, then spares, take their position and their part's label.
    for (CTypedPtrArray<CProductAddon>* list : {&product->m_accessories, &product->m_spares}) {
        // Counting restarts for each list and includes entries that have a label. If the first
        // accessory is labelled and the second is not, the second gets group 2.
        int32_t position = 0;
        for (CProductAddon* addon : *list) {
            ++position;
            if (!addon->m_strLabel.IsEmpty()) continue;
            addon->m_nGroupId = position;
            const CPart* part = GetPart(addon->m_nPartId);
            // A part that cannot be found still leaves a readable label, so no entry stays blank.
            addon->m_strLabel = part ? part->m_strLabel : CString(L"Unknown Part");
        }
    }

    // 5. Forward rules.
    for (CForwardOnlyRule* rule : product->m_forwardRules) rule->FinalizeForProduct(product);

    // 6. The user-defined items' edit button.
    if (product->m_nProductId == PRODUCTID_USER_ITEM || product->m_nProductId == PRODUCTID_USER_ENCLOSURE) {
        // Built in code and not read from the file. Its start date is the product's, so the
        // activity test in step 7 treats it like the rules that were loaded.
        auto* rule = new CMetaRule();
        product->m_metaRules.Add(rule);
        rule->m_nRuleId = 1;
        rule->m_tDateBeg = product->m_tDateBegin;
        auto* action = new CMetaAction();
        rule->m_actions.Add(action);
        action->m_nActionId = 1;
        action->m_nType = 2;
        action->m_nIconOrTag = 101;
        action->m_strHover = L"Click to add/edit part";
        action->m_dwWhere = 4;
        action->m_nItem1 = product->m_nProductId;
        action->m_nItem2 = 20;
        action->m_dwFlags = 0x408;
        // Called once the action's fields are all set, since the rule takes its masks from the
        // action as it stands now.
        rule->MergeActionMasks(*action);
    }

    // 7. Meta rules that are not active now are marked.
    for (CMetaRule* rule : product->m_metaRules) {
        // Both branches write the bit, so a mark that came with the file does not survive.
        if (theApp.m_metaDataManager.IsRuleActive(*rule, false))
            rule->m_dwFlags &= ~METARULE_INACTIVE;
        else
            rule->m_dwFlags |= METARULE_INACTIVE;
    }

    // 8. The path endpoint's ports.
    if (product->m_nProductId == PRODUCTID_PATH_ENDPOINT) {
        // Ports are numbered from 1, and id, type and group are the same number: port 7 has 7 in
        // all three. Each gets one default traffic entry, so its traffic list is not empty.
        for (int32_t n = 1; n <= kPathEndpointPorts; ++n) {
            auto* port = new CPort();
            product->m_ports.Add(port);
            port->m_nPortId = n;
            port->m_nTypeId = n;
            port->m_nGroupId = n;
            port->m_nEquipId = 0;
            port->m_strLabel = L"Unassigned";
            port->m_traffic.Add(new CPortTraffic());
        }
    }

    // 9. The user-defined item's fixed rules.
    if (product->m_nProductId == PRODUCTID_USER_ITEM) {
        if (CProperty* images = product->FindProperty(2)) {
            // Added only if the file has not supplied an option -1 already, so the id stays unique
            // within the property.
            if (images->FindOption(-1) == nullptr) {
                auto* option = new CPropertyOption();
                option->m_nOptionId = -1;
                option->m_strLabel = L"[other images]";
                images->m_options.Add(option);
            }
        }
        for (CConsumable* pool : product->m_consumables) {
            // Only the first pool that matches both ids is adjusted; the loop ends after it.
            if (pool->m_nConId != 1 || pool->m_nPoolId != 1) continue;
            pool->m_strCondition = L"($PROP5$!=$OPT3$)";
            // The second rule is added only when the file gave exactly one. A pool with none, or
            // with two or more, keeps its rules, although its condition has been replaced in
            // either case.
            if (pool->m_rules.GetSize() == 1) {
                auto* rule = new CConsumableRule();
                rule->m_nRuleId = 2;
                rule->m_strCondition = L"$TRUE$";
                rule->m_strEffect = L"1,101-199,";
                rule->m_nFlags = 1;
                rule->m_fValMax = 999999.0;
                pool->m_rules.Add(rule);
            }
            break;
        }
        if (CProperty* power = product->FindProperty(5)) {
            power->m_strTooltip =
                L"PoE is enabled on any port in Group 1 while AC/DC power is only enabled on the first port in Group 1.";
            // The option's own tooltip is cleared when option 4 exists; the text now stands on the
            // property.
            if (CPropertyOption* option = power->FindOption(4)) option->m_strTooltip.Empty();
        }
    }

    // 10. A chassis without a view gets the default one.
    if ((product->m_dwProdFlag & PRODFLAG_RACK) && product->m_chassisViews.IsEmpty()) {
        // Applies only when the file brought no view at all. The flags are added to those the
        // constructor set. This comes before the sub-models are merged, so the merge already finds
        // the default view.
        auto* view = new CChassisView();
        view->m_nChassisId = 1;
        view->m_dwFlags |= CHASSISVIEW_DEFAULT | CHASSISVIEW_BACK;
        product->m_chassisViews.Add(view);
    }

    // 11. The sub-models, in order.
    for (int i = 0; i < product->m_subModels.GetSize(); ++i) product->MergeSubModel(*product->m_subModels[i], true);
}
