// Tagged files in memory and on disk: compressed round trips across buffer
// growth, opening and sharing of real files, and the open errors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "FileXMLTestUtil.h"
#include "foundation/FileXML.h"
#include "platform/base/File.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Writes elements until the body passes the given size; returns the capacities seen.
std::vector<uint32_t> WriteNames(CFileXML& file, int count) {
    std::vector<uint32_t> capacities{file.GetSize()};
    for (int i = 0; i < count; ++i) {
        CString name = FormatString(L"Element %d \u00e9", i);
        file.ExchangeString("NAME", name);
        if (file.GetSize() != capacities.back()) capacities.push_back(file.GetSize());
    }
    return capacities;
}

int ReadNames(CFileXML& file) {
    int count = 0;
    CString name;
    while (file.NextTag()) {
        if (!file.ExchangeString("NAME", name)) continue;
        if (name != FormatString(L"Element %d \u00e9", count)) {
            ADD_FAILURE() << "element " << count << " reads " << name.ToUtf8();
            return -1;
        }
        ++count;
    }
    return count;
}

struct SizeCase {
    int elements;
    std::vector<uint32_t> capacities;
};

class FileXMLRoundTrip : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileXMLRoundTrip, CompressedInMemory) {
    CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT);
    EXPECT_EQ(WriteNames(writer, GetParam().elements), GetParam().capacities);
    uint32_t length = writer.Close();
    std::string text = fxtest::Text(writer);
    ASSERT_EQ(text.size(), length);
    size_t body = text.find("</USER>\n") + 8;
    EXPECT_EQ(uint8_t(text[body]), 0x78);
    EXPECT_EQ(uint8_t(text[body + 1]), 0x9C);
    EXPECT_EQ(text.substr(text.size() - 19), "</QUORVEL_FILE_EX>\n");

    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    ASSERT_TRUE(reader.CheckFileType(FILE_TYPE_PROJECT, false, true));
    EXPECT_EQ(ReadNames(reader), GetParam().elements);
}

TEST_P(FileXMLRoundTrip, CompressedOnDisk) {
    TempDir dir;
    {
        CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
        EXPECT_EQ(WriteNames(writer, GetParam().elements), GetParam().capacities);
        EXPECT_GT(writer.Close(), 0u);
        EXPECT_TRUE(writer.GetErrorText().IsEmpty());
    }
    for (uint32_t share : {0u, FXF_SHARE_READ, FXF_SHARED_UPDATE}) {
        CFileXML reader(FXF_READ | share, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
        ASSERT_TRUE(reader.CheckFileType(FILE_TYPE_PROJECT, false, true));
        EXPECT_EQ(ReadNames(reader), GetParam().elements);
    }
}

TEST_P(FileXMLRoundTrip, PlainBodyReadsThroughTheSamePath) {
    CFileXML writer(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    WriteNames(writer, GetParam().elements);
    writer.Close();
    std::string text = fxtest::Text(writer);
    EXPECT_EQ(text.substr(text.find("</USER>\n") + 8, 6), "<NAME>");
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    EXPECT_EQ(ReadNames(reader), GetParam().elements);
}

// Each element takes 26 to 29 bytes; the header about 250.
INSTANTIATE_TEST_SUITE_P(Sizes, FileXMLRoundTrip,
                         ::testing::Values(SizeCase{1, {100000}}, SizeCase{2000, {100000}},
                                           SizeCase{3500, {100000, 120000}},
                                           SizeCase{4500, {100000, 120000, 144000}}),
                         [](const auto& info) { return std::to_string(info.param.elements); });

// A memory reader reads its header and inflates straight from the caller's
// bytes: whatever it keeps is its own, so the bytes may go at once. Each case
// against a reader whose bytes stay (ASan reports any use of freed bytes).
struct MemoryCase {
    const char* name;
    uint32_t readFlags;
    std::function<std::string()> bytes;
};

class FileXMLMemoryReader : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(FileXMLMemoryReader, KeepsNothingOfTheCallersBytes) {
    const std::string stored = GetParam().bytes();
    MessageBoxRecorder boxes;
    CFileXML kept(FXF_READ | GetParam().readFlags, FILE_TYPE_PROJECT, stored.data(), stored.size());
    const size_t keptBoxes = boxes.Count();
    auto gone = std::make_unique<std::vector<char>>(stored.begin(), stored.end());
    CFileXML reader(FXF_READ | GetParam().readFlags, FILE_TYPE_PROJECT, gone->data(), gone->size());
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2 * keptBoxes);
    for (size_t i = 0; i < keptBoxes; ++i) EXPECT_EQ(shown[keptBoxes + i].text, shown[i].text);
    std::fill(gone->begin(), gone->end(), 'x');
    gone.reset();

    EXPECT_EQ(reader.GetErrorText(), kept.GetErrorText());
    ASSERT_EQ(reader.GetSize(), kept.GetSize());
    if (kept.GetSize() != 0) {
        EXPECT_EQ(std::memcmp(reader.GetBuffer(), kept.GetBuffer(), kept.GetSize()), 0);
    }
    EXPECT_EQ(reader.GetFileType(), kept.GetFileType());
    EXPECT_EQ(ReadNames(reader), ReadNames(kept));
}

std::string NamesStored(uint32_t flags) {
    CFileXML writer(FXF_WRITE | flags, FILE_TYPE_PROJECT);
    WriteNames(writer, 300);
    writer.Close();
    return fxtest::Text(writer);
}

INSTANTIATE_TEST_SUITE_P(Bodies, FileXMLMemoryReader,
                         ::testing::Values(MemoryCase{"Compressed", 0, [] { return NamesStored(0); }},
                                           MemoryCase{"Plain", 0, [] { return NamesStored(FXF_NO_COMPRESS); }},
                                           MemoryCase{"Bare", FXF_NO_PROLOG, [] { return NamesStored(FXF_NO_PROLOG); }},
                                           MemoryCase{"PrologOnly", FXF_PROLOG_ONLY, [] { return NamesStored(0); }},
                                           MemoryCase{"NoHeader", 0,
                                                      [] { return std::string("<NAME>Element 0 \xc3\xa9</NAME>\n"); }},
                                           MemoryCase{"CorruptBody", 0,
                                                      [] {
                                                          std::string stored = NamesStored(0);
                                                          const size_t body = stored.find("</USER>\n") + 8;
                                                          stored[body + 5] = char(stored[body + 5] ^ 0x5A);
                                                          stored[body + 6] = char(stored[body + 6] ^ 0x5A);
                                                          return stored;
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileXMLGrowth, CapacityPassesByFactorsOf12) {
    CFileXML writer(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_NONE);
    std::string chunk(50000, 'x');
    writer.Append(chunk.data(), chunk.size());
    EXPECT_EQ(writer.GetSize(), 100000u);
    writer.Append(chunk.data(), chunk.size());  // 100,000 + header reaches the capacity
    EXPECT_EQ(writer.GetSize(), 120000u);
    std::string big(300000, 'y');
    writer.Append(big.data(), big.size());  // one append past several steps
    EXPECT_EQ(writer.GetSize(), 429980u);
}

TEST(FileXMLGrowth, DeflatedBodyLongerThanPlainFits) {
    // Random bytes do not compress; the deflated body is longer than the plain one.
    CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT);
    std::vector<uint8_t> data(99000);
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
        if (b == '<') b = 0;
    }
    writer.ExchangeData(data);
    writer.Close();
    std::string text = fxtest::Text(writer);
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(reader.NextTag());
    EXPECT_TRUE(reader.ExchangeData(back));
    EXPECT_EQ(back, data);
}

// ---- opening real files ----

TEST(FileXMLOpen, SecondWriterGetsSharingViolation) {
    TempDir dir;
    CFileXML first(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
    ASSERT_TRUE(first.GetErrorText().IsEmpty());
    CFileXML second(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
    EXPECT_EQ(second.GetErrorText(), L"A sharing violation error has occurred.");
    EXPECT_EQ(second.GetBuffer(), nullptr);
    CFileXML reader(FXF_READ | FXF_SHARE_READ, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
    EXPECT_FALSE(reader.GetErrorText().IsEmpty());
    first.Close();
    CFileXML third(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("p.qzf"));
    EXPECT_TRUE(third.GetErrorText().IsEmpty());
}

TEST(FileXMLOpen, WriterSeesFileHeldByAnotherProcess) {
    TempDir dir;
    const CString path = dir.WFile("p.qzf");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFile file;
        bool opened = file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
        char c = opened ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT, path);
        EXPECT_EQ(writer.GetErrorText(), L"A sharing violation error has occurred.");
    }
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT, path);
    EXPECT_TRUE(writer.GetErrorText().IsEmpty());
}

TEST(FileXMLOpen, MissingFile) {
    TempDir dir;
    const CString path = dir.WFile("absent.mod");
    CFileXML quiet(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_NONE, path);
    EXPECT_TRUE(quiet.GetErrorText().IsEmpty());
    EXPECT_EQ(quiet.GetSize(), 0u);

    CFile probe;
    CFileException error;
    ASSERT_FALSE(probe.Open(path, CFile::modeRead, &error));
    CString platformText;
    ASSERT_TRUE(error.GetErrorMessage(platformText));
    CFileXML typed(FXF_READ, FILE_TYPE_PROJECT, path);
    EXPECT_EQ(typed.GetErrorText(), platformText);
    EXPECT_FALSE(typed.GetErrorText().IsEmpty());
    EXPECT_EQ(typed.GetBuffer(), nullptr);
}

TEST(FileXMLOpen, FileOver4GiBFailsToOpen) {
    TempDir dir;
    std::string path = dir.File("huge.qzf");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    int rc = ftruncate(fd, off_t(0x100000000LL));
    close(fd);
    if (rc != 0) GTEST_SKIP() << "no sparse file of 4 GiB here";
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, CString(path));
    EXPECT_EQ(reader.GetErrorText(),
              FormatString(L"An error occurred while opening %s (cause %d, error %d).", CString(path), 1, EFBIG));
    EXPECT_EQ(reader.GetBuffer(), nullptr);
}

TEST(FileXMLOpen, ReaderOfEmptyFileIsAFormatError) {
    // A local file without bytes has no prolog: the header check fails as for
    // any other file without one (quietly), whether or not the caller asks for
    // the empty test, which is the downloads' verdict.
    TempDir dir;
    dir.Write("empty.mod", "");
    MessageBoxRecorder boxes;
    CFileXML reader(FXF_READ, FILE_TYPE_CABLE_TYPES, dir.WFile("empty.mod"));
    EXPECT_EQ(reader.GetFileType(), -1);
    EXPECT_EQ(reader.GetErrorText(), L"Invalid File Format");
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(reader.CheckFileType(FILE_TYPE_CABLE_TYPES, false, true));
    EXPECT_EQ(reader.GetErrorText(), L"Invalid File Format");
}

}  // namespace
