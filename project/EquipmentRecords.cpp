// Records an equipment instance owns: part lines, add-on selections, radios.

#include "foundation/AppState.h"
#include "project/AddonSelection.h"
#include "project/EquipmentPart.h"
#include "project/RadioData.h"
#include "project/User.h"

// Builds an equipment instance's radio records, either new from a band and the current user's
// defaults or copied from another radio, with the caller naming the owner each time.
IMPLEMENT_DYNAMIC(CEquipmentPart, CObject)
IMPLEMENT_DYNAMIC(CAddonSelection, CObject)
IMPLEMENT_DYNAMIC(CRadioData, CObject)

namespace {

// RADIOBAND_6 shares the width setting of RADIOBAND_5. The mask keeps the low four bits, so 0x12
// gives 2; with no user or another band the code is 0.
uint32_t DefaultWidthCode(int32_t band) {
    const CUser* user = theApp.m_pUser;
    if (user == nullptr) return 0;
    if (band == RADIOBAND_24) return user->m_wChannelWidth24 & 0xFu;
    if (band == RADIOBAND_5 || band == RADIOBAND_6) return user->m_wChannelWidth5 & 0xFu;
    return 0;
}

}  // namespace

CRadioData::CRadioData(CEquipment* owner, int32_t dataId, int32_t band)
    : m_nBand(band),
      m_nDataId(dataId),
      m_fHeight(theApp.m_pUser ? theApp.m_pUser->m_fAntennaHeight : kDefaultAntennaHeight),
      m_dwFlags((uint32_t(band) & RADIOFLAG_BAND_MASK) | (DefaultWidthCode(band) << RADIOFLAG_WIDTH_SHIFT)),
      m_pOwner(owner) {}

// Everything, including the data id, comes from the source except the owner, so the copy never
// points back to the source's equipment.
CRadioData::CRadioData(CEquipment* owner, const CRadioData& source)
    : CObject(source),
      m_nBand(source.m_nBand),
      m_nDataId(source.m_nDataId),
      m_nChannel(source.m_nChannel),
      m_fPowerModifier(source.m_fPowerModifier),
      m_fLoss(source.m_fLoss),
      m_fRotate(source.m_fRotate),
      m_fTilt(source.m_fTilt),
      m_fHeight(source.m_fHeight),
      m_nShiftX(source.m_nShiftX),
      m_nShiftY(source.m_nShiftY),
      m_dwFlags(source.m_dwFlags),
      m_pOwner(owner) {}
