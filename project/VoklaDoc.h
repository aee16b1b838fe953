#pragma once
// The project document of one control: the user-level operations over the core
// (a new project, save, open with its checks, the price list and discount).

#include <cstdint>

#include "platform/base/String.h"
#include "project/VoklaDocCore.h"

class CFileXML;

class CVoklaDoc : public CVoklaDocCore {
public:
    CVoklaDoc() = default;
    ~CVoklaDoc() override = default;

    // DeleteContents, then the control has no current site.
    void Clear();
    // A header, a design effort and "Site 1", which becomes the current site.
    void NewProject();
    // The project file (type 5, compressed body); false after a box.
    bool SaveToFile(const CString& path);
    // A project file, or one of the sibling products' (types 1 and 8); false
    // when refused or failed, the project then being a new one.
    bool OpenFile(const CString& path);
    // Reads a project from the reader (positioned after the header). False
    // when the load was refused, which leaves a new project; an exception
    // leaves a new project too and goes on to the caller.
    bool LoadProject(CFileXML& file, const CString& subject = L"The selected file");
    // The current design's price list and currency, and its first discount as
    // a percentage (none at 0 or below).
    void SetPriceList(double percent, int32_t priceListId, int32_t currency);
};
