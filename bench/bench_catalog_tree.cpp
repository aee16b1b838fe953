// The catalog tree's visibility test over every node of a generated tree of
// 20,000 nodes, against one plain walk that calls ContainsAllWords on each
// node's label and search text, measured in the same run:
//   shown_ratio: IsShown over all nodes / the plain word walk over all nodes
// Mode 1 browses (no words); mode 6 searches for two words.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "catalog/CatalogItem.h"
#include "control/HalcyrinApp.h"
#include "foundation/ListHelpers.h"
#include "platform/base/Array.h"

namespace {

constexpr int kRoots = 20;
constexpr int kFolders = 10;  // per root
constexpr int kLinks = 99;    // per folder: 20 + 200 + 19,800 nodes

// The parent is recorded by id only. The caller must also add the node to the parent's m_children,
// because the walk in BuildTree follows those arrays and not m_nParentId. Roots pass 0.
CCatalogItem* MakeNode(int32_t id, int32_t parent, int32_t type, const CString& label) {
    auto* node = new CCatalogItem();
    node->m_nItemId = id;
    node->m_nParentId = parent;
    node->m_nType = type;
    node->m_strLabel = label;
    node->m_strDisplayLabel = label;
    return node;
}

void BuildTree(CTypedPtrArray<CCatalogItem>& roots, std::vector<const CCatalogItem*>& all) {
    // Raised before each use, so the first root gets 0x202001 and no two nodes share an id.
    int32_t id = 0x202000;
    for (int r = 0; r < kRoots; ++r) {
        CCatalogItem* root = MakeNode(++id, 0, CATALOGITEM_FOLDER, FormatString(L"Family %d", r));
        roots.Add(root);
        for (int f = 0; f < kFolders; ++f) {
            CCatalogItem* folder = MakeNode(++id, root->m_nItemId, CATALOGITEM_FOLDER, FormatString(L"Series %d", f));
            root->m_children.Add(folder);
            for (int l = 0; l < kLinks; ++l) {
                CCatalogItem* link = MakeNode(++id, folder->m_nItemId, CATALOGITEM_PRODUCT,
                                              FormatString(L"Access Switch %d ports, model %d", 8 + l % 5 * 8, l));
                // Starts again at 0x200000 in each folder, so link ids repeat across folders while
                // item ids do not.
                link->m_nLinkId = 0x200000 + l;
                // The port count equals the label's: l = 7 gives 7 % 5 * 8 + 8 = 24. The number 24
                // also turns up as a model number, at l = 24, where the port count is 40.
                link->m_strSearchText = FormatString(L"KS-%04d Korvane switch %d gigabit", l, l % 5 * 8 + 8);
                folder->m_children.Add(link);
            }
        }
    }
    // Depth first with an explicit stack: a node is listed before its children, and later siblings
    // come before earlier ones. The list only borrows the nodes, so they must outlive it.
    std::vector<const CCatalogItem*> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        const CCatalogItem* node = pending.back();
        pending.pop_back();
        all.push_back(node);
        for (const CCatalogItem* child : node->m_children) pending.push_back(child);
    }
}

void BM_CatalogTreeShown(benchmark::State& state) {
    const int mode = int(state.range(0));
    const CString words = mode == CATALOGMODE_SEARCH ? CString(L"SWITCH 24") : CString();
    CTypedPtrArray<CCatalogItem> roots;
    std::vector<const CCatalogItem*> all;
    BuildTree(roots, all);
    double shownSeconds = 0, plainSeconds = 0;
    size_t shown = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The results are summed so that the calls have a use and cannot be optimized away.
        for (const CCatalogItem* node : all) shown += node->IsShown(mode, words, false, false);
        shownSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        // The joined text is built anew for each node, so the reference time includes that string
        // work as well as the word test.
        for (const CCatalogItem* node : all)
            benchmark::DoNotOptimize(ContainsAllWords(words, node->m_strLabel + L" " + node->m_strSearchText));
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(shown);
    state.counters["nodes"] = double(all.size());
    // Both sums cover the same iterations, so the ratio needs no division by their count.
    state.counters["shown_ratio"] = plainSeconds > 0 ? shownSeconds / plainSeconds : 0;
}

BENCHMARK(BM_CatalogTreeShown)->Arg(CATALOGMODE_BROWSE)->Arg(CATALOGMODE_SEARCH)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
