// halcyrin-host: the small container that runs the control from a shell. It
// makes the control, hands it its properties through a property bag, starts it
// without a window, waits for the catalog, opens a project and runs commands.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/ErrorMsg.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

namespace {

// The status tells a shell which stage stopped the run: 2 and 3 come before the control is made, 4
// and 5 after it. 1 means that at least one command failed, though the commands after it still
// ran.
constexpr int kExitDone = 0;
constexpr int kExitCommandFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitMissingInput = 3;
constexpr int kExitProjectRefused = 4;
constexpr int kExitNoStartUp = 5;

const char* const kUsage =
    "usage: halcyrin-host [--data DIR] [--client-id N] [--price-list N] [--currency N] [--options N] [--quiet] "
    "[PROJECT] [COMMAND [ARG...]]...\n";
const char* const kHelp =
    "Starts the control without a window over the data root DIR (default: the build's sample data),\n"
    "opens PROJECT (default DIR/projects/sample.qzf) and runs the commands (default: show).\n"
    "Commands:\n"
    "  show    each site with its items (plug-ins under their parents), product name, part number,\n"
    "          quantity, and the design set's issues\n"
    "  quote   the priced quote as tab-delimited text, as GetBOM gives it (a header row, then one row per\n"
    "          line with its sub-lines below it and the total lines, rows ended by CR LF)\n"
    "  export FILE [FORMAT]\n"
    "          the quote through the export engine into FILE; FORMAT is xlsx, txt (tab), csv or xml\n"
    "          (default by FILE's extension), or an edition's own: kestrane (client 125), iff and roi\n"
    "          (client 101); the equipment list, without prices, under option 0x8\n";

// The values here stand for switches not given. Each command is its word followed by its
// arguments; once ParseArguments succeeds, an export entry holds exactly three words (export,
// file, format name), and main indexes them without a size test.
struct Options {
    std::string data;
    int32_t clientId = 1;
    int32_t priceList = 0;
    int32_t currency = 840;
    int32_t options = 0;
    bool quiet = false;
    std::string project;
    std::vector<std::vector<std::string>> commands;
};

// Returns the status it reports, so a caller can print and leave in one statement.
int BadArguments(const std::string& what) {
    std::fprintf(stderr, "%shalcyrin-host: %s\n", kUsage, what.c_str());
    return kExitBadArguments;
}

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal: both "0x8" and "010" give 8. The
// upper limit is the unsigned one, so a full 32-bit mask can be passed: 0xFFFFFFFF is stored as
// -1. On failure the value is left as it was.
bool ParseNumber(const char* text, int32_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long long n = std::strtoll(text, &end, 0);
    if (*end || errno || n < INT32_MIN || n > UINT32_MAX) return false;
    value = int32_t(n);
    return true;
}

// These words are reserved: ParseArguments reads them as commands even where a project or FILE
// could stand, so a project file called show has to be given as ./show.
bool IsCommand(const std::string& word) { return word == "show" || word == "quote" || word == "export"; }

// The export formats by name: the engine's format code and separator, and
// the client edition that offers it (0: every edition).
struct ExportFormat {
    const char* name;
    int32_t format;
    uint16_t separator;
    int32_t clientId;
};
// Names must be in lower case, because FormatOfExtension lowers the extension before the lookup. A
// FORMAT typed on the command line is compared as it is, so "CSV" is unknown there while the file
// a.CSV works.
constexpr ExportFormat kExportFormats[] = {
    {"xlsx", EXPORTFMT_EXCEL, EXPORTSEP_TAB, 0},
    {"txt", EXPORTFMT_TEXT, EXPORTSEP_TAB, 0},
    {"csv", EXPORTFMT_TEXT, EXPORTSEP_COMMA, 0},
    {"xml", EXPORTFMT_RAW_XML, EXPORTSEP_TAB, 0},
    {"kestrane", EXPORTFMT_KESTRANE, EXPORTSEP_TAB, CLIENT_KESTRANE},
    {"iff", EXPORTFMT_VELK_IFF, EXPORTSEP_TAB, VENDORCLIENT_VELK},
    {"roi", EXPORTFMT_VELK_ROI, EXPORTSEP_TAB, VENDORCLIENT_VELK},
};

// The result points into the constant table, so it stays valid for the whole run; null means an
// unknown name.
const ExportFormat* FindExportFormat(const std::string& name) {
    for (const ExportFormat& format : kExportFormats)
        if (name == format.name) return &format;
    return nullptr;
}

// The format named by the file's extension, without case.
const ExportFormat* FormatOfExtension(const std::string& file) {
    const size_t dot = file.rfind('.');
    // A dot in a folder name does not count: "out.d/quote" has a slash after its last dot and so
    // no extension.
    if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return nullptr;
    std::string extension = file.substr(dot + 1);
    // tolower is undefined for negative values, so each char goes in as unsigned.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // These two formats must be named as FORMAT; the iff format is also recognised by its
    // extension.
    return extension == "kestrane" || extension == "roi" ? nullptr : FindExportFormat(extension);
}

// The folder the file goes into ("." for a bare name).
std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/quote.txt" the part before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : file.substr(0, slash);
}

// 0 when parsed, else an exit status (help printed counts as done: -1).
int ParseArguments(int argc, char** argv, Options& opts) {
    // One index runs through the whole line in a fixed order: options, then at most one project,
    // then commands. The formats are settled in a last loop, because whether one is offered
    // depends on the client and option values read before.
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") return -1;
        if (arg == "--quiet") {
            opts.quiet = true;
            continue;
        }
        // Ends the options, so a project whose name begins with two dashes can follow.
        if (arg == "--") {
            ++i;
            break;
        }
        // The first word without two dashes ends the options for good; "--quiet" right after the
        // project is refused as an unknown command.
        if (arg.rfind("--", 0) != 0) break;
        if (arg != "--data" && arg != "--client-id" && arg != "--price-list" && arg != "--currency" &&
            arg != "--options")
            return BadArguments("unknown option " + arg);
        if (i + 1 >= argc) return BadArguments(arg + " needs a value");
        const char* value = argv[++i];
        // The folder is the one value taken as text, so it is stored before the number parsing.
        if (arg == "--data") {
            opts.data = value;
            continue;
        }
        int32_t number = 0;
        if (!ParseNumber(value, number)) return BadArguments(arg + " needs a number, not '" + value + "'");
        if (arg == "--client-id") opts.clientId = number;
        if (arg == "--price-list") opts.priceList = number;
        if (arg == "--currency") opts.currency = number;
        if (arg == "--options") opts.options = number;
    }
    if (i < argc && !IsCommand(argv[i])) opts.project = argv[i++];
    for (; i < argc; ++i) {
        if (!IsCommand(argv[i])) return BadArguments(std::string("unknown command ") + argv[i]);
        opts.commands.push_back({argv[i]});
        if (opts.commands.back()[0] != "export") continue;
        // A command word is not taken as FILE: "export quote" is an error instead of a file named
        // quote.
        if (i + 1 >= argc || IsCommand(argv[i + 1])) return BadArguments("export needs a FILE");
        opts.commands.back().push_back(argv[++i]);
        // The next word is the FORMAT unless it is a command, so in "export a.csv show" the show
        // runs as a command of its own.
        if (i + 1 < argc && !IsCommand(argv[i + 1])) opts.commands.back().push_back(argv[++i]);
    }
    if (opts.commands.empty()) opts.commands.push_back({"show"});
    // Each export gets its format's name as its last word.
    for (auto& command : opts.commands) {
        if (command[0] != "export") continue;
        const ExportFormat* format = nullptr;
        if (command.size() > 2) {
            format = FindExportFormat(command[2]);
            if (!format) return BadArguments("unknown export format " + command[2]);
        } else {
            format = FormatOfExtension(command[1]);
            if (!format) return BadArguments("export needs a FORMAT for " + command[1]);
            // Needs the loop's reference: the name is added to the stored command, where main
            // later reads it as command[2].
            command.push_back(format->name);
        }
        // The editions' own formats, where the Export command offers them.
        const bool pricesHidden = (uint32_t(opts.options) & OPT_PRICES_HIDDEN) != 0;
        // A format of client 0 passes at once; the others need their own client. The iff format
        // also needs visible prices. For roi, both bits are masked and compared with OPT_VELK_ROI
        // alone, which asks in one test for that bit to be on and OPT_PRICES_HIDDEN to be off.
        const bool offered = format->clientId == 0 ||
                             (format->clientId == opts.clientId &&
                              (format->format != EXPORTFMT_VELK_IFF || !pricesHidden) &&
                              (format->format != EXPORTFMT_VELK_ROI ||
                               (uint32_t(opts.options) & (OPT_VELK_ROI | OPT_PRICES_HIDDEN)) == OPT_VELK_ROI));
        if (!offered)
            return BadArguments("the export format " + command[2] + " is not offered to client " +
                                std::to_string(opts.clientId) + " with options " + std::to_string(opts.options));
    }
    return 0;
}

// stat follows links, so a link to a regular file passes, while folders and devices do not.
bool IsReadableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A linear search, run once for each item shown; the first entry with the id wins and null means
// none.
const CProductListing* FindListing(CProductSpecSet& store, int32_t productId) {
    for (CProductListing* entry : store.m_listing)
        if (entry->m_nProductId == productId) return entry;
    return nullptr;
}

// Prints the item, then its plug-ins one level deeper: depth 0 is indented by 2 blanks, depth 1 by
// 4. The recursion ends at items without plug-ins, so the plug-in links must not form a loop.
void ShowItem(CProductSpecSet& store, CEquipment& item, int depth) {
    const CProductListing* entry = FindListing(store, item.m_nProductId);
    const std::string indent(size_t(2 + 2 * depth), ' ');
    // The temporary UTF-8 strings live until printf returns, so their c_str pointers hold for the
    // call. A stored quantity of 0 is shown as 1.
    std::printf("%sitem %d: %s | part %s | quantity %u\n", indent.c_str(), item.m_nEquipmentId,
                entry ? entry->m_strLabel.ToUtf8().c_str() : "(product not in the listing)",
                entry ? entry->m_strPartNumber.ToUtf8().c_str() : "", unsigned(item.m_wItemQuantity ? item.m_wItemQuantity : 1));
    for (CEquipment* plugin : item.m_plugins) ShowItem(store, *plugin, depth + 1);
}

bool Show(CHalcyrinCtrl& ctrl) {
    CVoklaDoc& doc = *ctrl.m_pDoc;
    for (CSite* site : doc.m_sites) {
        std::printf("site %d: %s\n", site->m_nSiteId, site->m_strName.ToUtf8().c_str());
        CSiteDesignSet* set = site->m_pDesignSet;
        if (!set) continue;
        // The set's equipment may list plug-ins beside their parents. Gathering all plug-ins first
        // lets the second pass start from top-level items only, and ShowItem brings each plug-in
        // under its parent; in a single pass, a plug-in listed before its parent would be printed
        // twice.
        std::set<CEquipment*> plugins;
        for (CEquipment* item : set->m_equipment)
            for (CEquipment* plugin : item->m_plugins) plugins.insert(plugin);
        for (CEquipment* item : set->m_equipment)
            if (!plugins.count(item)) ShowItem(*ctrl.m_pProductSpecSet, *item, 0);
        if (set->m_issues.GetSize() == 0) {
            std::printf("  issues: none\n");
        } else {
            std::printf("  issues:\n");
            for (CErrorMsg* issue : set->m_issues) std::printf("    %s\n", issue->m_strMessage.ToUtf8().c_str());
        }
    }
    return true;
}

// The engine's lines as the Export command and GetBOM give them: the quote's
// lines without those numbered -1. False without a quote.
bool FillQuoteLines(CHalcyrinCtrl& ctrl, CDataIntegration& engine) {
    CDesignEffort* design = ctrl.m_pDoc->m_pCurrentDesign;
    if (!design) {
        std::fprintf(stderr, "halcyrin-host: the project has no quote\n");
        return false;
    }
    CTypedPtrArray<CLineItem>* lines = design->GetLineItems(QUOTELINES_QUOTE);
    // Missing lines fail without a text here; only the missing quote is reported.
    if (!lines) return false;
    for (CLineItem* line : *lines)
        if (line->m_nLineNumber != -1) engine.m_lines.push_back(line);
    return true;
}

// A project saved in the usual dollars opens as it is: the control's price
// list and currency then reach its quote the way a container's SetPriceList
// call brings them (so the project's discounts go, as that call does). The
// document would otherwise ask whether to go on opening, and a box here gets
// its default answer, No.
bool OpenInControlCurrency(CHalcyrinCtrl& ctrl, const std::string& project) {
    constexpr int32_t kUsualCurrency = 840;  // the Currency property's default
    CHalcyrinApp& app = GetHalcyrinApp();
    // The swap covers just the opening, and the control's currency is back before anything else
    // runs, also when the opening fails.
    const int32_t currency = app.m_nCurrency;
    app.m_nCurrency = kUsualCurrency;
    const bool opened = ctrl.m_pDoc->OpenFile(CString(project));
    app.m_nCurrency = currency;
    CDesignEffort* design = ctrl.m_pDoc->m_pCurrentDesign;
    // With --currency 978 and a project saved in 840, the file opens under 840 and SetPriceList
    // then brings in 978. If the opened quote is already in 978, the call is left out and its
    // discounts are not touched.
    if (opened && design && currency != kUsualCurrency && design->m_nCurrency != currency)
        ctrl.m_pDoc->SetPriceList(0, app.m_nPriceListId, currency);
    return opened;
}

// The text the engine left: a failure's text, or the warnings of an export
// that went through.
void PrintEngineText(const CDataIntegration& engine) {
    if (!engine.m_strError.IsEmpty())
        std::fprintf(stderr, "halcyrin-host: %s\n", engine.m_strError.ToUtf8().c_str());
}

// The quotation as GetBOM gives it for its Format 2: tab-delimited, in memory.
bool Quote(CHalcyrinCtrl& ctrl) {
    CDataIntegration engine;
    engine.m_nType = EXPORTTYPE_QUOTATION;
    engine.m_nFormat = EXPORTFMT_TEXT;
    engine.m_nSeparator = EXPORTSEP_TAB;
    engine.BuildColumnHeaders(EXPORTTYPE_QUOTATION);
    if (!FillQuoteLines(ctrl, engine)) return false;
    std::string text;
    // An empty file name with a string to fill keeps the output in memory.
    const bool done = engine.Export(CString(), &text, nullptr);
    // Written even when the export fails, so what was gathered still reaches standard output while
    // the reason goes to standard error. The explicit size keeps the text whole if it holds a zero
    // byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    PrintEngineText(engine);
    return done;
}

// The quote into a file, as the Export command writes it.
bool ExportQuote(CHalcyrinCtrl& ctrl, const std::string& file, const std::string& formatName) {
    // Dereferenced without a test: the name must come from ParseArguments, which lets only table
    // names through.
    const ExportFormat& format = *FindExportFormat(formatName);
    // Refused before the engine is set up, so no file is touched. The box goes through the handler
    // main installs, which prints it to standard error.
    if (format.format == EXPORTFMT_VELK_ROI && ctrl.m_nCurrency != 840) {
        ShowMessageBox(nullptr, L"The ROI format only supports USD currency.\n\nPlease select a price list in US Dollars.",
                       MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CDataIntegration engine;
    // The type is chosen once and passed on to the headers, so lines and columns follow the same
    // choice.
    engine.m_nType = (ctrl.m_dwOptions & OPT_PRICES_HIDDEN) ? EXPORTTYPE_EQUIPMENT_LIST : EXPORTTYPE_QUOTATION;
    engine.m_nFormat = format.format;
    engine.m_nSeparator = format.separator;
    engine.m_nCurrency = ctrl.m_nCurrency;
    engine.BuildColumnHeaders(engine.m_nType);
    if (!FillQuoteLines(ctrl, engine)) return false;
    const bool done = engine.Export(CString::FromUtf8(file), nullptr, nullptr);
    PrintEngineText(engine);
    return done;
}

// The texts the control kept for its window, as boxes would show them.
void PrintQueuedTexts(CHalcyrinCtrl& ctrl) {
    const CString caption = GetHalcyrinApp().m_pszAppName;
    for (const CString& text : ctrl.TakeLoaderMessages())
        std::fprintf(stderr, "%s: %s\n", caption.ToUtf8().c_str(), text.ToUtf8().c_str());
}

}  // namespace

// Every path is checked before the application starts, so a wrong one fails at once instead of
// after the catalog load. From then on the order is fixed: settings, application, control,
// project, commands, and the same way back down.
int main(int argc, char** argv) {
    Options opts;
    const int parsed = ParseArguments(argc, argv, opts);
    if (parsed == -1) {
        std::printf("%s%s", kUsage, kHelp);
        return kExitDone;
    }
    if (parsed != 0) return parsed;

    // Every box goes to standard error with its default answer.
    SetMessageBoxHandler([](const MessageBoxRequest& box) {
        std::fprintf(stderr, "%s: %s\n", box.caption.ToUtf8().c_str(), box.text.ToUtf8().c_str());
        return DefaultMessageBoxAnswer(box.style);
    });

    std::string data = opts.data.empty() ? GetDataRoot().ToUtf8() : opts.data;
    if (!IsFolder(data)) {
        std::fprintf(stderr, "halcyrin-host: the data folder %s is missing\n", data.c_str());
        return kExitMissingInput;
    }
    if (char* real = ::realpath(data.c_str(), nullptr)) {
        data = real;
        std::free(real);
    }
    // Each client has its own file: client 1 reads init/halcyrin1.sec.
    const std::string init = data + "/init/halcyrin" + std::to_string(opts.clientId) + ".sec";
    if (!IsReadableFile(init)) {
        std::fprintf(stderr, "halcyrin-host: the initialization file %s is missing or unreadable\n", init.c_str());
        return kExitMissingInput;
    }
    const std::string project = opts.project.empty() ? data + "/projects/sample.qzf" : opts.project;
    if (!IsReadableFile(project)) {
        std::fprintf(stderr, "halcyrin-host: the project %s is missing or unreadable\n", project.c_str());
        return kExitMissingInput;
    }
    // Checks all export folders up front, so a mistyped one in the last command stops the run
    // before the first.
    for (const auto& command : opts.commands) {
        if (command[0] == "export" && !IsFolder(FolderOf(command[1]))) {
            std::fprintf(stderr, "halcyrin-host: the folder of %s is missing\n", command[1].c_str());
            return kExitMissingInput;
        }
    }
    // Only an explicit --data replaces the settings, and it does so before InitInstance, so
    // start-up and loading already see the new places.
    if (!opts.data.empty()) {
        SetSettingOverride(L"DATA_ROOT", CString(data));
        SetSettingOverride(L"INIT_URL", CString("file://" + data + "/init"));
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + data + "/global"));
    }

    CHalcyrinApp& app = GetHalcyrinApp();
    app.InitInstance();
    int status = kExitDone;
    {
        // The inner block ends the control's life before ExitInstance; without it the control
        // would outlive the application's shutdown.
        auto ctrl = std::make_unique<CHalcyrinCtrl>();
        CMemoryPropertyBag bag;
        bag.SetLong(L"ClientID", opts.clientId);
        bag.SetLong(L"PriceList", opts.priceList);
        bag.SetLong(L"Currency", opts.currency);
        bag.SetLong(L"Options", opts.options);
        if (!opts.quiet) std::fprintf(stderr, "halcyrin-host: loading the catalog\u2026\n");
        // The bag must be full by now, since the control takes its properties from it in this
        // call.
        ctrl->LoadFromBag(&bag);
        // Comes before the start-up flag is tested, because loading has to be over for the flag to
        // tell anything.
        app.FinishLoader();
        PrintQueuedTexts(*ctrl);
        if (!ctrl->m_bStartupComplete) {
            std::fprintf(stderr, "halcyrin-host: the control did not start\n");
            status = kExitNoStartUp;
        } else {
            // The application gets a plain pointer; the unique_ptr keeps ownership.
            app.SetCurrentControl(ctrl.get());
            const bool opened = OpenInControlCurrency(*ctrl, project);
            PrintQueuedTexts(*ctrl);
            if (!opened) {
                status = kExitProjectRefused;
            } else {
                // A failed command sets the status but does not stop the loop, and a later success
                // does not reset it.
                for (const auto& command : opts.commands) {
                    if (command[0] == "show" && !Show(*ctrl)) status = kExitCommandFailed;
                    if (command[0] == "quote" && !Quote(*ctrl)) status = kExitCommandFailed;
                    if (command[0] == "export" && !ExportQuote(*ctrl, command[1], command[2]))
                        status = kExitCommandFailed;
                    PrintQueuedTexts(*ctrl);
                }
            }
            // Puts the results out before the control is torn down, ahead of anything printed on
            // the way.
            std::fflush(stdout);
        }
    }
    app.ExitInstance();
    return status;
}
