#include "foundation/FileXML.h"
#include "project/Equipment.h"

// The record itself comes with the project-file work: the reader passes over
// the element and binds nothing, so the design-set reader drops the item.
void CEquipment::Write(CFileXML&) {}

void CEquipment::Read(CFileXML& file, CProduct*) {
    int depth = 0;  // plug-ins are nested EQUIPMENT elements
    while (file.NextTag()) {
        if (file.IsTag("EQUIPMENT")) ++depth;
        else if (file.IsTag("/EQUIPMENT") && depth-- == 0) break;
    }
}

void CEquipment::Exchange(CFileXML&) {}
