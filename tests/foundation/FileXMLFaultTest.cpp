// Failures of the tagged format that must not lose data or pass as success:
// allocation, a failing save, damaged bodies, writers without a buffer, huge
// bodies and values that hold their own close tag.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <iostream>

#include "FileXMLTestUtil.h"
#include "foundation/Compression.h"
#include "foundation/FileXML.h"
#include "support/Support.h"

using namespace testsupport;
using fxtest::Text;

namespace {

class AllocFailures {
public:
    explicit AllocFailures(int count) : m_left(std::make_shared<int>(count)) {
        auto left = m_left;
        m_previous = CFileXML::SetAllocFailureHook([left](size_t) { return *left != 0 && (*left < 0 || (*left)-- > 0); });
    }
    ~AllocFailures() { CFileXML::SetAllocFailureHook(m_previous); }

private:
    std::shared_ptr<int> m_left;  // failures still to inject; negative: always
    CFileXML::AllocFailureHook m_previous;
};

void WriteBlock(CFileXML& file, int elements) {
    for (int i = 0; i < elements; ++i) file.ExchangeInt("NUMBER", i);
}

const wchar_t kReallocBox[] =
    L"Memory Realloc Error: not enough memory available for write operation\n\n"
    L"Old mem size:\t 0.1 MB\nNew mem size:\t 0.1 MB\n\n"
    L"You can try to free memory by closing other applications and then clicking Retry or click Cancel to "
    L"abort the process and exit the application.";

TEST(FileXMLAllocation, RetryRetriesTheAllocation) {
    MessageBoxRecorder boxes;
    boxes.Answer(IDRETRY);
    AllocFailures failures(1);
    CFileXML file(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    WriteBlock(file, 5000);  // past 100,000 bytes
    MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, kReallocBox);
    EXPECT_EQ(box.style, MB_RETRYCANCEL | MB_ICONSTOP);
    EXPECT_EQ(file.GetSize(), 120000u);
    file.Close();
    EXPECT_TRUE(file.GetErrorText().IsEmpty());

    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, file.GetBuffer(), file.GetFinalLength());
    int count = 0, last = -1;
    while (reader.NextTag())
        if (reader.ExchangeInt("NUMBER", last)) ++count;
    EXPECT_EQ(count, 5000);
    EXPECT_EQ(last, 4999);
}

TEST(FileXMLAllocation, CancelAbandonsTheWriteAndKeepsTheFile) {
    TempDir dir;
    dir.Write("project.qzf", "the old project");
    MessageBoxRecorder boxes;
    boxes.Answer(IDCANCEL);
    AllocFailures failures(-1);
    CFileXML file(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("project.qzf"));
    ASSERT_TRUE(file.GetErrorText().IsEmpty());
    WriteBlock(file, 6000);
    EXPECT_EQ(boxes.TakeOne().text, kReallocBox);
    EXPECT_EQ(file.GetErrorText(), L"Memory Realloc Error: not enough memory available for write operation");
    // Later appends do nothing and ask nothing.
    uint32_t cursor = file.GetCursor();
    WriteBlock(file, 10);
    file.WriteTag("MORE");
    file.Append("xyz", 3);
    EXPECT_EQ(file.GetCursor(), cursor);
    EXPECT_EQ(file.Close(), 0u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dir.Read("project.qzf"), "the old project");
}

// Runs in the death-test child: a size limit makes the save fail while writing.
[[noreturn]] void SaveUnderSizeLimit(const CString& path, const std::string& nativePath, const std::string& old) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    CFileXML file(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT, path);
    WriteBlock(file, 2000);
    uint32_t length = file.Close();
    CString prefix = L"An error occurred while writing " + path + L" (cause ";
    bool reported = file.GetErrorText().Left(prefix.GetLength()) == prefix &&
                    file.GetErrorText().Right(12) == L", error 27).";
    bool kept = ReadFileBytes(nativePath) == old;
    if (!reported) std::cerr << "error text: " << file.GetErrorText().ToUtf8() << "\n";
    if (!kept) std::cerr << "target changed\n";
    std::_Exit(reported && kept && length == 0 ? 0 : 1);
}

// A save that fails while writing (a full disk, a size limit) keeps the old file.
TEST(FileXMLSaveDeathTest, FailedWriteKeepsTargetAndReportsIt) {
    TempDir dir;
    const std::string old(500, 'o');
    dir.Write("project.qzf", old);
    EXPECT_EXIT(SaveUnderSizeLimit(dir.WFile("project.qzf"), dir.File("project.qzf"), old),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.Read("project.qzf"), old);
}

TEST(FileXMLSave, SuccessfulSaveReplacesTheFile) {
    TempDir dir;
    dir.Write("project.qzf", std::string(300000, 'o'));
    {
        CFileXML file(FXF_WRITE, FILE_TYPE_PROJECT, dir.WFile("project.qzf"));
        WriteBlock(file, 3);
        EXPECT_GT(file.Close(), 0u);
        EXPECT_TRUE(file.GetErrorText().IsEmpty());
    }
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, dir.WFile("project.qzf"));
    ASSERT_TRUE(reader.CheckFileType(FILE_TYPE_PROJECT, false, true));
    int32_t value = -1;
    ASSERT_TRUE(reader.NextTag());
    EXPECT_TRUE(reader.ExchangeInt("NUMBER", value));
    EXPECT_EQ(value, 0);
}

std::string CompressedFile(int elements) {
    return fxtest::WriteStored([&](CFileXML& f) { WriteBlock(f, elements); });
}

TEST(FileXMLInflate, BodyCutShortFailsWithTheBoxText) {
    std::string stored = CompressedFile(2000);
    const std::string trailer = "</QUORVEL_FILE_EX>\n";
    size_t bodyStart = stored.find("</USER>\n") + 8;
    size_t bodyLength = stored.size() - trailer.size() - bodyStart;
    std::string cut = stored.substr(0, bodyStart + bodyLength / 2) + trailer;

    MessageBoxRecorder boxes;
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, cut.data(), cut.size());
    MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, L"Error in zlib inflate function (error code -5).");
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.style, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    EXPECT_EQ(reader.GetErrorText(), box.text);
    EXPECT_FALSE(reader.CheckFileType(FILE_TYPE_PROJECT, false, true));
}

TEST(FileXMLInflate, CorruptStreamFailsWithZlibCode) {
    std::string stored = CompressedFile(50);
    size_t bodyStart = stored.find("</USER>\n") + 8;
    stored[bodyStart + 5] = char(stored[bodyStart + 5] ^ 0x5A);
    stored[bodyStart + 6] = char(stored[bodyStart + 6] ^ 0x5A);
    MessageBoxRecorder boxes;
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, stored.data(), stored.size());
    EXPECT_EQ(boxes.TakeOne().text, reader.GetErrorText());
    EXPECT_EQ(reader.GetErrorText().Left(37), L"Error in zlib inflate function (error");
}

class InflateLimit {
public:
    explicit InflateLimit(size_t limit) : m_previous(SetMaxInflatedSize(limit)) {}
    ~InflateLimit() { SetMaxInflatedSize(m_previous); }

private:
    size_t m_previous;
};

TEST(FileXMLInflate, BodyPastTheSizeLimitFails) {
    // 4000 elements inflate to about 80,000 bytes from a few kilobytes.
    std::string stored = CompressedFile(4000);
    CFileXML plain(FXF_READ, FILE_TYPE_PROJECT, stored.data(), stored.size());
    ASSERT_TRUE(plain.GetErrorText().IsEmpty());
    const size_t inflated = plain.GetSize();
    {
        InflateLimit limit(inflated);  // exactly at the limit: fine
        CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, stored.data(), stored.size());
        EXPECT_TRUE(reader.GetErrorText().IsEmpty());
        EXPECT_EQ(reader.GetSize(), inflated);
    }
    InflateLimit limit(inflated - 1);
    MessageBoxRecorder boxes;
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, stored.data(), stored.size());
    EXPECT_EQ(boxes.TakeOne().text, L"Error in zlib inflate function (error code -4).");
    EXPECT_EQ(reader.GetErrorText(), L"Error in zlib inflate function (error code -4).");
}

TEST(FileXMLInflate, DefaultLimitIsFourGiBMinusOne) { EXPECT_EQ(GetMaxInflatedSize(), size_t(0xFFFFFFFFu)); }

TEST(FileXMLNoBuffer, WriterWhoseFileDidNotOpenDoesNothing) {
    TempDir dir;
    CFileXML file(FXF_WRITE, FILE_TYPE_PROJECT, CString(dir.File("missing/folder/project.qzf")));
    EXPECT_EQ(file.GetErrorText(), L"An unknown error has occurred.");
    EXPECT_EQ(file.GetBuffer(), nullptr);
    int32_t i = 5;
    CString s = L"text";
    std::vector<int32_t> list{1};
    std::vector<uint8_t> data{1};
    EXPECT_FALSE(file.ExchangeInt("I", i));
    EXPECT_FALSE(file.ExchangeString("S", s));
    EXPECT_FALSE(file.ExchangeIntList("L", list));
    EXPECT_FALSE(file.ExchangeData(data));
    file.WriteTag("BLOCK");
    file.WriteRawText(L"raw");
    file.Append("x", 1);
    EXPECT_EQ(file.GetCursor(), 0u);
    EXPECT_EQ(file.Close(), 0u);
    EXPECT_EQ(file.GetErrorText(), L"An unknown error has occurred.");
    EXPECT_FALSE(file.CheckFileType(FILE_TYPE_PROJECT, false, false));
}

TEST(FileXMLNoBuffer, EveryOperationAcceptsAnEmptyObject) {
    CFileXML reader(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_PRODUCT);
    int32_t i = 3;
    CString line;
    uint32_t position = 0;
    EXPECT_FALSE(reader.NextTag());
    EXPECT_EQ(reader.FindCloseTag("X"), 0u);
    EXPECT_FALSE(reader.ExchangeInt("X", i));
    EXPECT_FALSE(reader.ReadLine(line, position));
    EXPECT_EQ(reader.Close(), 0u);

    CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT);
    writer.FreeBuffer();
    writer.Append("abc", 3);
    EXPECT_FALSE(writer.ExchangeInt("X", i));
    EXPECT_EQ(writer.Close(), 0u);
}

TEST(FileXMLOwnCloseTag, LabelCannotInjectElements) {
    const CString label = L"x</LABEL><FLAGS>7</FLAGS>";
    uint32_t flags = 3;
    CString written = label;
    std::string text = fxtest::WriteStored([&](CFileXML& f) {
        f.WriteTag("IMAGE");
        f.ExchangeString("LABEL", written);
        f.ExchangeUInt("FLAGS", flags);
        f.WriteTag("/IMAGE");
    });

    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    CString readLabel;
    uint32_t readFlags = 0;
    int flagsSeen = 0;
    ASSERT_TRUE(reader.NextTag());
    ASSERT_TRUE(reader.IsTag("IMAGE"));
    while (reader.NextTag("/IMAGE")) {
        if (reader.ExchangeString("LABEL", readLabel)) continue;
        if (reader.ExchangeUInt("FLAGS", readFlags)) ++flagsSeen;
    }
    EXPECT_EQ(readLabel, label);
    EXPECT_EQ(readFlags, 3u);
    EXPECT_EQ(flagsSeen, 1);
}

TEST(FileXMLOwnCloseTag, GuardIsInvisibleAndExact) {
    struct Case {
        CString text;
        const char* stored;  // the element's value bytes
    } cases[] = {
        {L"a</LABEL>b", "a<\xE2\x80\x8B/LABEL>b"},
        {L"a</LABELS>", "a<\xE2\x80\x8B/LABELS>"},
        // Any close tag: a value inside a kept element never closes the element around it.
        {L"a</OTHER>", "a<\xE2\x80\x8B/OTHER>"},
        {L"a<b", "a<b"},
        {L"a<\u200B/x", "a<\xE2\x80\x8B\xE2\x80\x8B/x"},  // a guard already there stays exact
        {L"<\u200B\u200B/", "<\xE2\x80\x8B\xE2\x80\x8B\xE2\x80\x8B/"},
        {L"<\u200Bx", "<\xE2\x80\x8Bx"},
        {L"</LABEL", "<\xE2\x80\x8B/LABEL"},
        {L"</LABE", "<\xE2\x80\x8B/LABE"},
        {L"<", "<"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        std::string wide = fxtest::WriteBare([&](CFileXML& f) { f.ExchangeString("LABEL", text); });
        EXPECT_EQ(wide, std::string("<LABEL>") + c.stored + "</LABEL>\n") << text.ToUtf8();
        std::string narrow = text.ToUtf8();
        std::string bytes = fxtest::WriteBare([&](CFileXML& f) { f.ExchangeStringA("LABEL", narrow); });
        EXPECT_EQ(bytes, wide);

        CFileXML reader(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, wide.data(), wide.size());
        ASSERT_TRUE(reader.NextTag());
        CString back;
        EXPECT_TRUE(reader.ExchangeString("LABEL", back));
        EXPECT_EQ(back, text);
        CFileXML again(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, wide.data(), wide.size());
        ASSERT_TRUE(again.NextTag());
        std::string backBytes;
        EXPECT_TRUE(again.ExchangeStringA("LABEL", backBytes));
        EXPECT_EQ(backBytes, narrow);
    }
}

TEST(FileXMLOwnCloseTag, StringBufferIsGuardedToo) {
    wchar_t buffer[32] = L"p</NOTE>q";
    std::string text = fxtest::WriteBare([&](CFileXML& f) { f.ExchangeStringBuffer("NOTE", buffer, 32); });
    EXPECT_EQ(text, "<NOTE>p<\xE2\x80\x8B/NOTE>q</NOTE>\n");
    CFileXML reader(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(reader.NextTag());
    wchar_t back[32] = {};
    EXPECT_TRUE(reader.ExchangeStringBuffer("NOTE", back, 32));
    EXPECT_EQ(std::wstring(back), L"p</NOTE>q");
}

// A NUL inside a tag's name: the tag is an unknown element, matched by no
// name that stops at the NUL, and the element after it is still read.
TEST(FileXMLNulInTagName, TagIsUnknownAndTheNextElementIsRead) {
    const std::string text("<ID\0XYZW>5</ID>\n<NEXT>1</NEXT>\n", 31);
    CFileXML reader(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    int32_t id = -1, next = -1;
    int idTags = 0;
    while (reader.NextTag()) {
        if (reader.IsTag("ID")) ++idTags;
        if (reader.ExchangeInt("ID", id)) continue;
        reader.ExchangeInt("NEXT", next);
    }
    EXPECT_EQ(idTags, 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(next, 1);
    EXPECT_FALSE(reader.HasError());

    // No accessor takes the tag under the name before its NUL.
    CFileXML again(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(again.NextTag());
    CString s;
    std::string a;
    double d = 0;
    std::vector<int32_t> list;
    EXPECT_FALSE(again.ExchangeString("ID", s));
    EXPECT_FALSE(again.ExchangeStringA("ID", a));
    EXPECT_FALSE(again.ExchangeDouble("ID", d));
    EXPECT_FALSE(again.ExchangeIntList("ID", list));
    EXPECT_TRUE(again.NextTag());
    EXPECT_TRUE(again.IsTag("/ID"));
}

}  // namespace
