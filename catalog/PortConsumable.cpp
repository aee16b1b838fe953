#include "catalog/Port.h"

// Ports that take a consumable part: enabled inputs whose traffic in use
// carries a generic, strictly flagged core signal.
bool CPort::AcceptsConsumable() const {
    return m_bEnabled && m_nDirCode == 1 && HasFlaggedCoreSignal(true, true);
}
