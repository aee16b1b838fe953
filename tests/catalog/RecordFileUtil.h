#pragma once
// Reading fixture files record by record, and writing records through a real
// file on disk and back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/FileXML.h"
#include "support/Support.h"

namespace recordfile {

// Opens a fixture of tests/data and checks its type.
inline std::unique_ptr<CFileXML> OpenFixture(const std::string& name, int32_t fileType) {
    auto file = std::make_unique<CFileXML>(FXF_READ | FXF_SHARE_READ | FXF_QUIET, fileType,
                                           CString(testsupport::TestDataPath(name)));
    EXPECT_TRUE(file->CheckFileType(fileType, false, true)) << file->GetErrorText().ToUtf8();
    return file;
}

// Writes through a file (uncompressed, so the text can be inspected), returns
// the file's bytes, and reopens it for reading in *reader.
inline std::string WriteThroughFile(const testsupport::TempDir& dir, int32_t fileType,
                                    const std::function<void(CFileXML&)>& write,
                                    std::unique_ptr<CFileXML>* reader = nullptr) {
    const std::string path = dir.File("records.mod");
    {
        CFileXML out(FXF_WRITE | FXF_NO_COMPRESS | FXF_FIXED_HEADER, fileType, CString(path));
        write(out);
        out.Close();
        EXPECT_FALSE(out.HasError()) << out.GetErrorText().ToUtf8();
    }
    if (reader) {
        *reader = std::make_unique<CFileXML>(FXF_READ | FXF_SHARE_READ | FXF_QUIET, fileType, CString(path));
        EXPECT_TRUE((*reader)->CheckFileType(fileType, false, true)) << (*reader)->GetErrorText().ToUtf8();
    }
    return testsupport::ReadFileBytes(path);
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace recordfile
