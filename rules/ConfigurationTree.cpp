#include "rules/ConfigurationTree.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CConfigurationTree, CObject)

void CConfigurationTree::Read(CFileXML& file) {
    while (file.NextTag("/CONFIGTREE")) {
        int32_t node = 0;
        CString branch;
        if (file.ExchangeInt("NODE", node)) {
            m_nodes.push_back(node);
        } else if (file.ExchangeString("BRANCH", branch)) {
            m_branches.push_back(branch);
        } else {
            file.ExchangeInt("TREEID", m_nTreeId) ||
                file.ExchangeString("LABEL", m_strLabel) ||
                file.ExchangeString("CONDITION", m_strCondition) ||
                file.ExchangeUInt("FLAGS", m_dwFlags);
        }
    }
}
