/*
 * Loads an organization with its properties, addresses and contacts from the project XML, and
 * looks up its addresses. COrganization::Read runs the outer tag loop: it creates an object for
 * each nested element, puts it in its list and reads it to its closing tag, while the other tags
 * go to the organization's own Exchange. FindLocation then works on the loaded addresses and the
 * main location id.
 */
#include "project/Organization.h"

#include "catalog/Property.h"
#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CAddress, CObject)
IMPLEMENT_DYNAMIC(CContact, CObject)
IMPLEMENT_DYNAMIC(COrganization, CObject)

bool CAddress::Exchange(CFileXML& file) {
    return file.ExchangeInt("ORGID", m_nOrgId) ||
           file.ExchangeInt("ADDRESSID", m_nAddressId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("ADDR1", m_strAddr1) ||
           file.ExchangeString("ADDR2", m_strAddr2) ||
           file.ExchangeString("CITY", m_strCity) ||
           file.ExchangeString("STATE", m_strState) ||
           file.ExchangeString("COUNTRY", m_strCountry) ||
           file.ExchangeString("POSTCODE", m_strPostCode) ||
           file.ExchangeString("PHONE", m_strPhone) ||
           file.ExchangeString("FAX", m_strFax) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

bool CContact::Exchange(CFileXML& file) {
    return file.ExchangeInt("ORGID", m_nOrgId) ||
           file.ExchangeInt("CONTACTID", m_nContactId) ||
           file.ExchangeString("FIRST", m_strFirst) ||
           file.ExchangeString("MIDDLE", m_strMiddle) ||
           file.ExchangeString("LAST", m_strLast) ||
           file.ExchangeString("TITLE", m_strTitle) ||
           file.ExchangeString("DEPT", m_strDept) ||
           file.ExchangeString("PHONE", m_strPhone) ||
           file.ExchangeString("FAX", m_strFax) ||
           file.ExchangeString("MOBILE", m_strMobile) ||
           file.ExchangeString("PAGER", m_strPager) ||
           file.ExchangeString("EMAIL", m_strEmail) ||
           file.ExchangeString("NOTES", m_strNotes) ||
           file.ExchangeInt("ADDRESSID", m_nAddressId) ||
           file.ExchangeInt("STATUS", m_nStatus) ||
           file.ExchangeInt("OWNERUSERID", m_nOwnerUserId) ||
           file.ExchangeInt("OWNERGROUPID", m_nOwnerGroupId) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

// Defaulted here, where CProperty is a complete type, as code that deletes one needs.
COrganization::~COrganization() = default;

bool COrganization::Exchange(CFileXML& file) {
    // When reading, each tag is tried against the whole chain until one call takes it, so the
    // elements may come in a different order from the one listed.
    return file.ExchangeInt("ORGID", m_nOrgId) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeString("NAME", m_strName) ||
           file.ExchangeString("SHORTNAME", m_strShortName) ||
           file.ExchangeString("WEB", m_strWeb) ||
           file.ExchangeInt("MAINLOC", m_nMainLoc) ||
           file.ExchangeInt("CUSTOM1", m_nCustom1) ||
           file.ExchangeInt("CUSTOM2", m_nCustom2) ||
           file.ExchangeInt("CUSTOM3", m_nCustom3) ||
           file.ExchangeInt("OWNERUSERID", m_nOwnerUserId) ||
           file.ExchangeInt("OWNERGROUPID", m_nOwnerGroupId) ||
           file.ExchangeTime("MODIFIEDDATE", m_tModifiedDate) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeImage("LOGO", m_logo);
}

void COrganization::Read(CFileXML& file) {
    while (file.NextTag("/ORGANIZATION")) {
        if (file.IsTag("PROPERTY")) {
            auto* property = new CProperty;
            m_properties.Add(property);
            property->Read(file, false);
        } else if (file.IsTag("LOCATION")) {
            // An address is read in a loop of its own because ORGID and FLAGS are organization
            // fields too: in the outer loop they would overwrite the organization's values.
            auto* location = new CAddress;
            m_locations.Add(location);
            while (file.NextTag("/LOCATION")) location->Exchange(file);
        } else if (file.IsTag("CONTACT")) {
            // The same holds for a contact, which also shares OWNERUSERID and OWNERGROUPID with
            // the organization.
            auto* contact = new CContact;
            m_contacts.Add(contact);
            while (file.NextTag("/CONTACT")) contact->Exchange(file);
        } else {
            // The result is ignored, so a tag that is no field of the organization is passed over
            // and the loop goes on.
            Exchange(file);
        }
    }
}

CAddress* COrganization::FindLocation(int32_t addressId) const {
    // An id of -1 asks for the main location.
    if (addressId == -1) {
        // With no main location set, the first address in the list stands in for it, or null when
        // the list is empty.
        if (m_nMainLoc == 0) return m_locations.IsEmpty() ? nullptr : m_locations[0];
        addressId = m_nMainLoc;
    }
    // If the main location is 4, a call with -1 searches for 4. The first match in list order
    // wins.
    for (CAddress* location : m_locations)
        if (location->m_nAddressId == addressId) return location;
    // A main location id that matches no address also ends here, without falling back on the first
    // address.
    return nullptr;
}
