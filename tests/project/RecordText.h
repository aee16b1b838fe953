#pragma once
// Writing project records as bare tagged text and reading them back.

#include <functional>
#include <memory>
#include <string>

#include "foundation/FileXML.h"
#include "support/Support.h"

namespace recordtext {

inline std::string Write(const std::function<void(CFileXML&)>& write) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    write(out);
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

// A reader over the text, moved past the first tag with that name (the
// opening of the record) when one is given.
inline std::unique_ptr<CFileXML> Open(const std::string& text, const char* opening = nullptr) {
    auto file = std::make_unique<CFileXML>(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    if (opening) {
        bool found = false;
        while (!found && file->NextTag()) found = file->IsTag(opening);
        EXPECT_TRUE(found) << opening;
    }
    return file;
}

inline std::string Fixture(const std::string& name) {
    return testsupport::ReadFileBytes(testsupport::TestDataPath("project/" + name));
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace recordtext
