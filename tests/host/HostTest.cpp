/*
 * Runs the host program as a child process over the sample data and checks its exit status,
 * standard output and standard error. Host starts the program for the tests that need it, while
 * Rows and Amount turn a printed quote into cells and numbers that can be compared. A project is
 * opened exclusively, so the tests that open the sample project first copy it into a temporary
 * folder of their own. The last test checks RunProgram itself, on which the others rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/Support.h"

namespace {

using testsupport::ProgramResult;
using testsupport::RunProgram;

const std::string kSample = HALCYRIN_SAMPLE_DATA;
// The limit for one run. A run that exceeds it comes back with timedOut set, so most tests assert
// on that before they look at the output.
constexpr std::chrono::milliseconds kLimit{120000};

// Takes the arguments by value so that the program's path can go in front of them. In an
// AddressSanitizer build the environment setting turns on leak detection, whose report makes the
// exit status non-zero and so fails the status checks as well.
ProgramResult Host(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::HostProgramPath());
    return RunProgram(args, kLimit, {{"ASAN_OPTIONS", "detect_leaks=1"}});
}

TEST(HostTest, ShowListsTheSampleProject) {
    // The default project is DIR/projects/sample.qzf, which the host opens
    // exclusively: a data root of its own, as other tests read the sample too,
    // with its initialization data naming the copy's cache and deployment.
    testsupport::TempDir folder;
    const std::string data = folder.File("sample");
    std::filesystem::copy(kSample, data, std::filesystem::copy_options::recursive);
    {
        std::string init = testsupport::ReadFileBytes(data + "/init/halcyrin1.sec");
        // Each search starts again from the front, so the loop ends only as long as the new path
        // does not contain kSample itself.
        for (size_t at; (at = init.find(kSample)) != std::string::npos;) init.replace(at, kSample.size(), data);
        folder.Write("sample/init/halcyrin1.sec", init);
    }
    const ProgramResult run = Host({"--data", data, "--currency", "840", "--price-list", "2097153"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("site 1: Main office"), std::string::npos) << run.out;
    for (const char* part : {"KS-2024", "KC-6", "KL-8F", "KA-200"}) EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    EXPECT_NE(run.out.find("quantity 1"), std::string::npos);
    // The line card sits under its chassis, one level deeper.
    const size_t chassis = run.out.find("KC-6"), card = run.out.find("KL-8F");
    // Both positions are those of the first mention. The check covers the order of the two parts,
    // not the indentation.
    ASSERT_NE(card, std::string::npos);
    EXPECT_GT(card, chassis);
    EXPECT_EQ(run.out.find("loading the catalog"), std::string::npos) << "progress is for standard error only";
    EXPECT_NE(run.err.find("halcyrin-host: loading the catalog\xe2\x80\xa6"), std::string::npos) << run.err;

    // This run names the show command and leaves out --currency, yet must print the same text as
    // the first. That pins show as what the host does when no command is given.
    const ProgramResult quiet = Host({"--quiet", "--data", data, "--price-list", "2097153", "show"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, run.out);
}

// The money text of a row's last cell, "$1,495.00", as a number.
double Amount(const std::string& cell) {
    // Keeps only digits, the point and the minus sign, so currency signs, thousands separators and
    // a trailing carriage return drop out: "$1,495.00" becomes 1495.00. A cell without any of
    // these characters, such as "[no data]", counts as 0.
    std::string digits;
    for (char c : cell)
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
    return digits.empty() ? 0 : std::stod(digits);
}

// Splits the output into lines and each line into its tab-separated cells. Lines without a tab are
// skipped, so only table rows remain. Empty cells are kept, which keeps the column numbers fixed:
// "1.0\t\tx" gives three cells. The quote's lines end in "\r\n" and only the "\n" is cut, so a
// row's last cell still carries the "\r"; compare that cell through Amount or with another row's
// last cell.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    size_t from = 0;
    while (from < out.size()) {
        const size_t end = out.find('\n', from);
        const std::string line = out.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? out.size() : end + 1;
        if (line.find('\t') == std::string::npos) continue;
        std::vector<std::string> cells;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) cells.push_back(line.substr(at, tab - at));
        cells.push_back(line.substr(at));
        rows.push_back(cells);
    }
    return rows;
}

TEST(HostTest, QuotePrintsTheNumberedLinesAndTheirTotal) {
    // A copy of its own: the document opens the project exclusively.
    testsupport::TempDir folder;
    const std::string project = folder.CopyIn(kSample + "/projects/sample.qzf");
    const ProgramResult run = Host({"--quiet", "--data", kSample, "--price-list", "2097153", project, "quote"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> rows = Rows(run.out);
    ASSERT_GE(rows.size(), 3u) << run.out;
    // The engine's text opens with its header row; top lines are numbered 1.0, 2.0 ...;
    // their sub-lines n.1, n.2 ... follow them.
    EXPECT_EQ(rows[0][0], "Line#");
    // The header goes, so that only numbered lines and the closing total remain.
    rows.erase(rows.begin());
    double sum = 0;
    int top = 0;
    // Stops one short of the end, because the last row is the total and must not be added to the
    // sum.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u) << run.out;
        const std::string& number = rows[i][0];
        // A top line is told by its last two characters. "2.0" ends in ".0" and must carry the
        // next top number; "1.10" ends in "10" and is therefore a sub-line, which must start with
        // the current top number and a point. With top at 1, "12.1" would fail, since it does not
        // start with "1.".
        if (number.size() > 2 && number.substr(number.size() - 2) == ".0")
            EXPECT_EQ(number, std::to_string(++top) + ".0");
        else
            EXPECT_EQ(number.rfind(std::to_string(top) + ".", 0), 0u) << number;
        sum += Amount(rows[i][5]);
    }
    EXPECT_GE(top, 3);
    EXPECT_NE(run.out.find("KS-2024\tKS-2024"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("$1,495.00"), std::string::npos) << run.out;  // the sample list's price
    const std::vector<std::string>& total = rows.back();
    EXPECT_EQ(total[2], "Total");
    EXPECT_GT(sum, 0);
    // The printed total must match the sum of top lines and sub-lines to within half a cent, which
    // leaves room only for floating-point error.
    EXPECT_NEAR(Amount(total[5]), sum, 0.005);

    // show, then quote, in that order.
    const ProgramResult both = Host({"--quiet", "--data", kSample, "--price-list", "2097153", project, "show", "quote"});
    EXPECT_EQ(both.status, 0) << both.err;
    const size_t site = both.out.find("site 1: Main office");
    const size_t first = both.out.find("Line#\t");
    ASSERT_NE(site, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(site, first);
    // From the header row on, the text must equal that of the run with quote alone, so nothing of
    // show may follow or mix with the quote.
    EXPECT_EQ(both.out.substr(first), run.out);

    const ProgramResult missing = Host({"--data", kSample, kSample + "/projects/none.qzf", "quote"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.out, "");
}

TEST(HostTest, ACurrencyOtherThanTheProjectsGivesItsPricesAtTheSampleRate) {
    constexpr double kSampleEuroRate = 0.92;  // the sample's exchange rate for 978
    testsupport::TempDir folder;
    const std::string project = folder.CopyIn(kSample + "/projects/sample.qzf");
    const ProgramResult dollars = Host({"--quiet", "--data", kSample, "--price-list", "2097153", project, "quote"});
    const ProgramResult euros =
        Host({"--quiet", "--data", kSample, "--price-list", "2097153", "--currency", "978", project, "quote"});
    ASSERT_FALSE(euros.timedOut);
    ASSERT_EQ(dollars.status, 0) << dollars.err;
    // Opened without the question whether to go on, and no other box either.
    EXPECT_EQ(euros.status, 0) << euros.err;
    EXPECT_EQ(euros.err, "");
    const std::vector<std::vector<std::string>> in = Rows(dollars.out), out = Rows(euros.out);
    // Rows and cells are compared by position, so both quotes need the same shape before the loop
    // indexes into them.
    ASSERT_EQ(out.size(), in.size()) << euros.out;
    ASSERT_GE(out.size(), 2u);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].size(), 6u) << euros.out;
        for (size_t cell = 0; cell < out[i].size(); ++cell) {
            // Texts, quantities and "[no data]" stay; dollar amounts become euros.
            if (in[i][cell].find('$') == std::string::npos) {
                EXPECT_EQ(out[i][cell], in[i][cell]) << i << " " << cell;
                continue;
            }
            EXPECT_EQ(out[i][cell].rfind("\xe2\x82\xac", 0), 0u) << out[i][cell];
            // Rounding to a cent moves an amount by up to 0.005, and the rest is slack for
            // floating point. The total row is held to the same tolerance, so rounding differences
            // of the single lines may not pile up in it.
            EXPECT_NEAR(Amount(out[i][cell]), Amount(in[i][cell]) * kSampleEuroRate, 0.006) << i << " " << cell;
        }
    }
    EXPECT_EQ(out.back()[2], "Total");
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // written as one, "\xac1" would be read as a single, too large escape. The amount is 1495 *
    // 0.92 = 1375.40.
    EXPECT_NE(euros.out.find("\xe2\x82\xac" "1,375.40"), std::string::npos) << euros.out;  // 1,495 dollars
}

TEST(HostTest, ExitStatusesNameWhatWentWrong) {
    testsupport::TempDir folder;
    folder.Write("notes.qzf", "just some text\n");
    struct Case { std::vector<std::string> args; int status; const char* err; };
    // Status 2 stands for a command line the host rejects, 3 for a folder or file it needs and
    // lacks, and 4 for a project file whose content it refuses.
    const Case cases[] = {
        {{"--data", folder.File("missing")}, 3, "is missing"},
        {{"--data", kSample, folder.File("none.qzf")}, 3, "is missing"},
        {{"--data", folder.Path()}, 3, "initialization file"},
        {{"--data", kSample, folder.File("notes.qzf")}, 4, ""},
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--data", kSample, folder.CopyIn(kSample + "/projects/sample.qzf"), "show", "dance"}, 2, "unknown command dance"},
        {{"--client-id"}, 2, "--client-id needs a value"},
        {{"--client-id", "x1"}, 2, "needs a number"},
    };
    for (const Case& c : cases) {
        const ProgramResult run = Host(c.args);
        SCOPED_TRACE(c.args[0]);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // A rejected command line puts the usage text at the very start of standard error, with
        // the specific message in the same stream. Asked for with --help, the usage goes to
        // standard output with status 0.
        if (c.status == 2) {
            EXPECT_EQ(run.err.rfind("usage: halcyrin-host", 0), 0u) << run.err;
        }
        if (c.status == 4) {
            EXPECT_FALSE(run.err.empty()) << "the document's text";
        }
        EXPECT_EQ(run.out, "");
    }
    const ProgramResult help = Host({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: halcyrin-host", 0), 0u);
}

TEST(RunProgramTest, ReportsOutputStatusAndTheTimeLimit) {
    // Different text on each stream and an unusual status show up any mix-up of the streams or a
    // lost exit status.
    const ProgramResult run = RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 7"}, kLimit);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
    EXPECT_EQ(run.status, 7);
    // The sleep is far longer than the limit, so only the limit can end the wait.
    const ProgramResult slow = RunProgram({"/bin/sleep", "30"}, std::chrono::milliseconds(200));
    EXPECT_TRUE(slow.timedOut);
    // A program that cannot be started must not look like success; the exact status is left open.
    const ProgramResult none = RunProgram({"/no/such/program"}, kLimit);
    EXPECT_NE(none.status, 0);
}

}  // namespace
