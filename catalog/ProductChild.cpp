/*
 * Lists the file fields of child products and sub-models, one tag per field.
 */
#include "catalog/ProductChild.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CProductChild, CObject)
IMPLEMENT_DYNAMIC(CProductSubModel, CObject)

bool CProductChild::Exchange(CFileXML& file) {
    // m_nSubModelId and m_bRunTime are not exchanged, so they keep their default 0 after a read
    // until other code sets them.
    return file.ExchangeInt("CHILDPRODID", m_nChildProdId) ||
           file.ExchangeInt("CHILDMODVER", m_nChildModVer) ||
           file.ExchangeInt("QUANTITY", m_nQuantity) ||
           file.ExchangeInt("BOND", m_nBond);
}

bool CProductSubModel::Exchange(CFileXML& file) {
    return file.ExchangeInt("SUBMODID", m_nSubModId) ||
           file.ExchangeInt("PRODID", m_nProdId) ||
           file.ExchangeInt("VERSION", m_nVersion) ||
           file.ExchangeInt("LOCID", m_nLocId) ||
           file.ExchangeInt("FLAGS", m_nFlags) ||
           file.ExchangeString("EXTLABEL", m_strExtLabel);
}
