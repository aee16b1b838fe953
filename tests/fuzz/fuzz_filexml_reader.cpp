// The tagged reader over any bytes: a file text (prolog, header, body, trailer)
// when the input begins with the prolog, bare tagged text otherwise. Every tag
// is handed to one of the accessors under an exact-size copy of its name, so
// that a read past the name is caught; the cursor never passes the end.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileXML.h"
#include "foundation/NatImg.h"
#include "platform/base/Geometry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void Walk(CFileXML& file) {
    uint32_t lines = 0;
    CString line;
    while (file.NextTag()) {
        const char* tag = file.GetTag();
        const size_t length = std::strlen(tag);
        auto name = std::make_unique<char[]>(length + 1);
        std::memcpy(name.get(), tag, length + 1);
        uint32_t hash = 0;
        for (size_t i = 0; i < length; ++i) hash = hash * 31 + uint8_t(tag[i]);
        bool b = false;
        int32_t i32 = 0;
        uint32_t u32 = 0;
        uint64_t u64 = 0;
        float f = 0;
        double d = 0;
        int64_t t = 0;
        std::string a;
        CString s;
        wchar_t buffer[16];
        std::vector<int32_t> list;
        std::vector<uint8_t> bytes;
        CPoint point;
        CNatImg image;
        const uint32_t before = file.GetCursor();
        switch (hash % 19) {
        case 0: file.ExchangeBool(name.get(), b); break;
        case 1: file.ExchangeInt(name.get(), i32); break;
        case 2: file.ExchangeUInt(name.get(), u32); break;
        case 3: file.ExchangeUInt64(name.get(), u64); break;
        case 4: file.ExchangeFloat(name.get(), f); break;
        case 5: file.ExchangeDouble(name.get(), d); break;
        case 6: file.ExchangeStringA(name.get(), a); break;
        case 7: file.ExchangeString(name.get(), s); break;
        case 8: file.ExchangeStringBuffer(name.get(), buffer, 16); break;
        case 9: file.ExchangeTime(name.get(), t); break;
        case 10: file.ExchangeIntList(name.get(), list); break;
        case 11: file.ExchangeImage(name.get(), image); break;
        case 12: file.ExchangeData(bytes); break;
        case 13: file.ExchangePoint(point); break;
        case 14: file.ReadValue(name.get()); break;
        case 15: file.ReadRawElement(name.get(), a); break;
        case 16: file.SkipBlock(name.get()); break;
        case 17: file.FindCloseTag(name.get()); break;
        default: file.ReadLine(line, lines); break;
        }
        if (file.GetCursor() > file.GetSize()) fuzzsupport::Fail("cursor past the end");
        if (file.GetCursor() < before) fuzzsupport::Fail("cursor moved back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InitApp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool prolog = size >= 5 && std::memcmp(data, "<?xml", 5) == 0;
    CFileXML file(FXF_READ | FXF_QUIET | (prolog ? 0 : FXF_NO_PROLOG), FILE_TYPE_NONE, data, size);
    if (prolog) file.CheckFileType(file.GetFileType(), false, true);
    Walk(file);
    return 0;
}
