// The host's quote and export commands run as a process over the sample data:
// the quote printed as GetBOM gives it, the files the engine writes (the
// workbook read back by openpyxl), the exit statuses of a missing folder and of
// formats the host cannot take.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/Support.h"

namespace {

using testsupport::ProgramResult;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TestDataPath;

const std::string kSample = HALCYRIN_SAMPLE_DATA;
constexpr std::chrono::milliseconds kLimit{120000};

// The host over the sample project priced from the sample's list, as the run
// script's job runs it. The host holds its project exclusively, so each run
// opens a copy of its own.
ProgramResult Host(const std::vector<std::string>& commands, const std::vector<std::string>& options = {}) {
    const TempDir folder;
    std::vector<std::string> args = {testsupport::HostProgramPath(), "--quiet", "--data", kSample, "--price-list",
                                     "2097153", "--currency", "840"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder.CopyIn(kSample + "/projects/sample.qzf"));
    args.insert(args.end(), commands.begin(), commands.end());
    return testsupport::RunProgram(args, kLimit, {{"ASAN_OPTIONS", "detect_leaks=1"}});
}

// The golden's bytes; with HALCYRIN_WRITE_GOLDENS set it is written first.
std::string Golden(const std::string& name, const std::string& output) {
    const std::string path = TestDataPath("exports/" + name);
    if (std::getenv("HALCYRIN_WRITE_GOLDENS") != nullptr) testsupport::WriteFileBytes(path, output);
    return ReadFileBytes(path);
}

TEST(ExportHostTest, QuotePrintsTheSampleQuotationAsGetBomGivesIt) {
    const ProgramResult run = Host({"quote"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Golden("sample.tsv", run.out));
    EXPECT_EQ(run.out.rfind("Line#\tPart Number\tDescription\tUnit Price\tQuantity\tTotal\r\n1.0\t", 0), 0u) << run.out;
}

TEST(ExportHostTest, ExportWritesTheTextFilesTheEngineWrites) {
    TempDir folder;
    struct Case { std::vector<std::string> command; const char* file; const char* golden; };
    const Case cases[] = {
        {{"export", folder.File("quote.txt")}, "quote.txt", "sample.tsv"},
        {{"export", folder.File("quote.CSV")}, "quote.CSV", "sample.csv"},
        {{"export", folder.File("quote.xml")}, "quote.xml", "sample.xml"},
        {{"export", folder.File("quote.dat"), "csv"}, "quote.dat", "sample.csv"},
        {{"export", folder.File("quote.csv"), "txt"}, "quote.csv", "sample.tsv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramResult run = Host(c.command);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        const std::string written = ReadFileBytes(folder.File(c.file));
        EXPECT_EQ(written, Golden(c.golden, written));
    }
    // The tab text is the quote command's text, byte for byte.
    EXPECT_EQ(ReadFileBytes(folder.File("quote.txt")), Host({"quote"}).out);

    // The workbook, as openpyxl reads it: the one site's sheet with the quote's lines.
    const ProgramResult book = Host({"export", folder.File("quote.xlsx")});
    ASSERT_FALSE(book.timedOut);
    EXPECT_EQ(book.status, 0) << book.err;
    EXPECT_EQ(ReadFileBytes(folder.File("quote.xlsx")).rfind("PK\x03\x04", 0), 0u);
    const ProgramResult read = testsupport::RunProgram(
        {"/usr/bin/python3", TestDataPath("../support/read_workbook.py"), folder.File("quote.xlsx")}, kLimit);
    EXPECT_EQ(read.status, 0) << read.err;
    for (const char* text : {"\"name\": \"Sheet1\"", "\"KS-2024\"", "\"KL-8F\"", "\"Quorvel Halcyrin\""})
        EXPECT_NE(read.out.find(text), std::string::npos) << text << "\n" << read.out.substr(0, 400);

    // Prices hidden: the equipment list.
    const ProgramResult hidden = Host({"export", folder.File("list.txt")}, {"--options", "8"});
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    const std::string list = ReadFileBytes(folder.File("list.txt"));
    EXPECT_EQ(list.rfind("Line#\tPart Number\tDescription\tQuantity\r\n1.0\t", 0), 0u) << list;
    EXPECT_EQ(list.find('$'), std::string::npos) << list;
}

TEST(ExportHostTest, AMissingFolderAndFormatsTheHostCannotTakeLeaveNothing) {
    TempDir folder;
    const ProgramResult missing = Host({"export", folder.File("none/quote.txt")});
    ASSERT_FALSE(missing.timedOut);
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("the folder of " + folder.File("none/quote.txt") + " is missing"), std::string::npos)
        << missing.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("none")));

    struct Case { std::vector<std::string> command; std::vector<std::string> options; const char* err; };
    const Case cases[] = {
        {{"export"}, {}, "export needs a FILE"},
        {{"export", "quote"}, {}, "export needs a FILE"},
        {{"export", folder.File("quote.bin")}, {}, "export needs a FORMAT for"},
        {{"export", folder.File("quote.txt"), "pdf"}, {}, "unknown export format pdf"},
        {{"export", folder.File("quote.xlsx"), "kestrane"}, {}, "the export format kestrane is not offered"},
        {{"export", folder.File("quote.iff")}, {"--client-id", "101", "--options", "8"}, "iff is not offered"},
        {{"export", folder.File("quote.xml"), "roi"}, {"--client-id", "101"}, "roi is not offered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ProgramResult run = Host(c.command, c.options);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
