/*
 * Checks how a report reaches paper or a PDF file, from finding queues through lpstat and building
 * the lp command line to drawing, printing and exporting. The fixture writes small shell scripts
 * that stand in for lp and lpstat. They leave their arguments, environment and input file in the
 * sandbox, where the tests read them back once the call has returned. Table-driven tests cover the
 * static helpers, later ones run whole calls through the scripts, and the last sends a report
 * through a private CUPS server. Error texts are compared in full, so a changed message has to be
 * changed here as well.
 */
#include "Reports/PrintSpooler.h"
#include "Reports/PrinterCatalog.h"
#include "Reports/RenderService.h"

#include "Domain/DailyReport.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/PDFDocument.h"
#include "Support/TemporaryDirectory.h"

#include "PrivateCupsServer.h"
#include "ReportPDFWarmUp.h"
#include "SampleReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vellicor {
namespace printing_test {

// The variable exists only so that its initializer registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const reportPDFWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

using Arguments = std::vector<std::string>;

PrinterOutputSettings printer(std::string name, std::string paper = "iso-a4", bool duplex = true,
                              std::int64_t copies = 1) {
    return {std::move(name), std::move(paper), duplex, copies};
}

// Splits at line feeds. A final line feed adds no empty entry, so "a\nb\n" gives {"a", "b"}, while
// blank lines in the middle are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return result;
}

// Runs the action and turns its outcome into text that can be compared: the message of an
// AppError, or "(no error)" when nothing was thrown. A wrong error kind fails the test but the
// message is still returned. Other exceptions are not caught here.
template <typename Action>
std::string printErrorOf(Action&& action) {
    try {
        action();
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::print) << error.message();
        return error.message();
    }
    return "(no error)";
}

// Fake lp and lpstat scripts in the sandbox record how they were run.
class PrintingTest : public test::SandboxTest {
protected:
    std::filesystem::path tool(const std::string& name, const std::string& body) const {
        const auto path = writeFile("tools/" + name, "#!/bin/sh\n" + body + "\n");
        // The scripts are started as programs through their #! line, so they need the execute bit.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // An lpstat that lists these queues and notes its arguments and language.
    std::filesystem::path listingLpstat(const std::string& queues) const {
        // Arguments are recorded one per line. The queues text becomes the format string of the
        // shell's printf, so callers write "\\n" in C++ for a line break, and a percent sign or
        // single quote in it would change the script.
        return tool("lpstat", "printf '%s\\n' \"$@\" > '" + record("lpstat-args") + "'\n" +
                                  "echo \"$LC_ALL $LANG\" > '" + record("lpstat-env") + "'\n" + "printf '" +
                                  queues + "'");
    }

    // An lp that notes its arguments, copies the file it was given and then
    // runs `then`.
    std::filesystem::path recordingLp(const std::string& then) const {
        // The empty loop leaves the last argument in $last, which is the file to print. Its mode,
        // name and content must be saved while lp runs, because printReport has removed the file
        // by the time a test can look. `then` comes last, so its exit status becomes that of the
        // script.
        return tool("lp", "printf '%s\\n' \"$@\" > '" + record("lp-args") + "'\n" +
                              "for last in \"$@\"; do :; done\n"
                              "stat -c '%a %n' \"$last\" > '" +
                              record("lp-file") + "'\n" + "cp \"$last\" '" + record("printed.pdf") + "'\n" +
                              then);
    }

    std::string record(const std::string& name) const { return (sandbox() / name).string(); }
    // The "(not run)" text tells a tool that was never started from one that ran. Records stay in
    // the sandbox for the whole test, and each new run overwrites them.
    std::string recorded(const std::string& name) const {
        return std::filesystem::exists(sandbox() / name) ? test::readFileBytes(sandbox() / name)
                                                         : "(not run)";
    }

    // Sets just the two paths; the timeout and environment keep their defaults unless a test
    // changes them.
    PrintToolSettings tools(const std::filesystem::path& lp, const std::filesystem::path& lpstat) const {
        PrintToolSettings settings;
        settings.lpPath = lp;
        settings.lpstatPath = lpstat;
        return settings;
    }

    // The fixed identifier makes the name of the temporary print file predictable, so a test can
    // look for exactly that path. Without otherNames the service has no second source of printer
    // names.
    RenderService service(const PrintToolSettings& settings,
                          RenderService::PrinterNamesFunction otherNames = {}) const {
        return RenderService(
            ReportPDFRenderer({}, {}, BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))),
            settings, printFolder(), [] { return std::string("0C6F2C3E-6E0B-4C43-9B1D-2A8D1C7B5E90"); },
            std::move(otherNames));
    }
    // Only names the folder. Tests that don't create it themselves rely on the service to do so.
    std::filesystem::path printFolder() const { return sandbox() / "print"; }
};

TEST_F(PrintingTest, LpArgumentsForCopiesDuplexAndMedia) {
    // The path is used as text only, so no such file has to exist.
    const std::filesystem::path file = "/tmp/report.pdf";
    const struct {
        const char* name;
        PrinterOutputSettings settings;
        // The resolved queue is passed separately from the settings. The first row shows that
        // "Office Laser" in the settings is not what follows -d; the destination "Office_Laser"
        // is.
        std::optional<std::string> destination;
        // The order counts, since whole vectors are compared: destination, copies, fit-to-page,
        // sides, media, then the file. Copies are held between 1 and 99, so -3 gives "1" and
        // 100000 gives "99".
        Arguments expected;
    } cases[] = {
        {"queue, two copies, duplex, A4",
         printer("Office Laser", "iso-a4", true, 2),
         "Office_Laser",
         {"-d", "Office_Laser", "-n", "2", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", "-o",
          "media=A4", file}},
        {"default destination, one copy",
         printer("", "a4", false, 1),
         std::nullopt,
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=one-sided", "-o", "media=A4", file}},
        {"an empty destination name is no destination",
         printer("", "A4", true, 1),
         "",
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", "-o", "media=A4", file}},
        {"zero copies print one",
         printer("", "", true, 0),
         std::nullopt,
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", file}},
        {"negative copies print one",
         printer("", "Letter ", true, -3),
         std::nullopt,
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", "-o", "media=Letter", file}},
        {"another known paper is passed on by its CUPS name",
         printer("", " a3 ", false, 3),
         std::nullopt,
         {"-n", "3", "-o", "fit-to-page", "-o", "sides=one-sided", "-o", "media=A3", file}},
        {"copies above 99 print 99",
         printer("", "A4", true, 100000),
         std::nullopt,
         {"-n", "99", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", "-o", "media=A4", file}},
        {"ninety-nine copies stay",
         printer("", "A4", true, 99),
         std::nullopt,
         {"-n", "99", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", "-o", "media=A4", file}},
        {"a paper name carrying further options sends no media option",
         printer("", "A4 page-ranges=1 outputorder=reverse", true, 1),
         std::nullopt,
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", file}},
        {"an unknown paper name prints on the printer's own paper",
         printer("", "my-paper", true, 1),
         std::nullopt,
         {"-n", "1", "-o", "fit-to-page", "-o", "sides=two-sided-long-edge", file}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PrintSpooler::arguments(file, row.settings, row.destination), row.expected);
    }
}

TEST_F(PrintingTest, PaperNamesMediaAndPageSizes) {
    const struct {
        const char* paper;
        // No value means that lp gets no media option and the printer keeps its own paper.
        std::optional<std::string> media;
        const char* normalized;
        // The page drawn can differ from the media asked for. "A3" is passed to lp as A3, but the
        // report is laid out on A4; only Letter names select the Letter page.
        PDFPageSize page;
    } cases[] = {
        {"", std::nullopt, "iso-a4", RenderService::a4PaperSize},
        {"  \n", std::nullopt, "iso-a4", RenderService::a4PaperSize},
        {"a4", "A4", "iso-a4", RenderService::a4PaperSize},
        {" ISO-A4 ", "A4", "iso-a4", RenderService::a4PaperSize},
        {"Letter ", "Letter", "na-letter", RenderService::letterPaperSize},
        {"NA-LETTER", "Letter", "na-letter", RenderService::letterPaperSize},
        {"A3", "A3", "iso-a4", RenderService::a4PaperSize},
        {"iso_a5_148x210mm", "A5", "iso-a4", RenderService::a4PaperSize},
        {"legal", "Legal", "iso-a4", RenderService::a4PaperSize},
        {"Ledger", "Tabloid", "iso-a4", RenderService::a4PaperSize},
        // Only known names reach lp: anything else would be read as options.
        {"A4,media-top-margin=0", std::nullopt, "iso-a4", RenderService::a4PaperSize},
        {"A4\nLetter", std::nullopt, "iso-a4", RenderService::a4PaperSize},
        {"custom_100x100mm", std::nullopt, "iso-a4", RenderService::a4PaperSize},
        {"\xFF\xFE"
         "A4",
         std::nullopt, "iso-a4", RenderService::a4PaperSize},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.paper);
        EXPECT_EQ(PrintSpooler::cupsMediaName(row.paper), row.media);
        EXPECT_EQ(RenderService::normalizedPaperName(row.paper), row.normalized);
        EXPECT_EQ(RenderService::pageSize(row.paper), row.page);
    }
    // Sizes are in points, 72 to the inch. Letter is 8.5 × 72 = 612 by 11 × 72 = 792, and A4 is
    // 210 / 25.4 × 72 ≈ 595.28 by 297 / 25.4 × 72 ≈ 841.89.
    EXPECT_EQ(RenderService::letterPaperSize, (PDFPageSize{612, 792}));
    EXPECT_EQ(RenderService::a4PaperSize, (PDFPageSize{595.28, 841.89}));
}

TEST_F(PrintingTest, LpstatLinesAreTrimmedAndSortedByCodePoint) {
    const std::string output =
        "zeta\nOffice_Laser\r\n  Alpha  \n\n\vb\fc\u0085d\u2028e\u2029f\rOffice_Laser\n";
    EXPECT_EQ(PrinterCatalog::destinationLines(output),
              (Arguments{"Alpha", "Office_Laser", "Office_Laser", "b", "c", "d", "e", "f", "zeta"}));
    EXPECT_TRUE(PrinterCatalog::destinationLines("").empty());
    EXPECT_TRUE(PrinterCatalog::destinationLines(" \n\n").empty());
}

TEST_F(PrintingTest, ConfiguredNamesResolveToQueues) {
    // The order matters, because several queues differ only in case or separators. "Office Laser"
    // must find "Office_Laser" although "OfficeLaser" comes earlier, so replacing the space with
    // an underscore beats the looser match. "office-laser" has only the looser match and takes the
    // first queue that fits, "OfficeLaser".
    const Arguments queues = {"A-B", "A_B", "OfficeLaser", "Office_Laser", "Printer", "打印机 一"};
    const struct {
        const char* configured;
        std::optional<std::string> expected;
    } cases[] = {
        {"Office_Laser", "Office_Laser"},
        {" Office_Laser \n", "Office_Laser"},
        {"Office Laser", "Office_Laser"},
        {"office-laser", "OfficeLaser"},
        {"PRINTER", "Printer"},
        {"打印机 一", "打印机 一"},
        {"a b", "A-B"}, // two queues share the key; the first in order wins
        {"Nope", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.configured);
        EXPECT_EQ(PrinterCatalog::resolveDestinationName(row.configured, queues), row.expected);
    }
}

TEST_F(PrintingTest, CatalogAsksLpstatForDestinationsInTheCLanguage) {
    const PrinterCatalog catalog(
        tools(tool("lp", "exit 0"), listingLpstat("zeta\\nOffice_Laser\\nalpha\\n")));
    // The script prints zeta first, so this also shows that the catalog sorts what lpstat returns.
    EXPECT_EQ(catalog.availableDestinations(), (Arguments{"Office_Laser", "alpha", "zeta"}));
    EXPECT_EQ(recorded("lpstat-args"), "-e\n");
    // Both language variables must be C, so that lpstat's output doesn't depend on the user's
    // locale.
    EXPECT_EQ(recorded("lpstat-env"), "C C\n");
    EXPECT_EQ(catalog.resolveDestinationName("Office Laser"), "Office_Laser");
    EXPECT_EQ(catalog.resolveDestinationName("Nope"), std::nullopt);
}

TEST_F(PrintingTest, LpstatFailuresGiveAnEmptyList) {
    const auto missing = sandbox() / "tools" / "missing-lpstat";
    const struct {
        const char* name;
        std::filesystem::path lpstat;
        std::string error;
    } cases[] = {
        {"exit status with messages", tool("failing", "echo 'lpstat: No destinations added.' >&2; exit 1"),
         "lpstat: No destinations added."},
        {"exit status without messages", tool("silent", "exit 1"), "无法读取打印机列表。"},
        {"output and errors joined", tool("both", "echo ' out '; echo ' err ' >&2; exit 2"), "out\nerr"},
        {"cannot start", missing, "找不到程序 " + missing.string() + "。"},
        {"runs too long", tool("slow", "sleep 1000"), "读取打印机列表超过 1 秒没有结束，已停止。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto settings = tools(tool("lp", "exit 0"), row.lpstat);
        // Applies to every row, so the scripts that are meant to finish must do so within 300 ms.
        // The message for the slow one speaks of 1 second, as the limit is shown in whole seconds
        // and not as 0.
        settings.timeout = std::chrono::milliseconds(300);
        const PrinterCatalog catalog(settings);
        // The same failure is seen at two levels: commandOutput throws with the tool's own words
        // where it has any, while availableDestinations turns it into an empty list.
        EXPECT_EQ(printErrorOf([&] { (void)catalog.commandOutput(row.lpstat, {"-e"}); }), row.error);
        EXPECT_TRUE(catalog.availableDestinations().empty());
    }

    // Octal 351 is the byte 0xE9, an é in Latin-1 but not valid UTF-8 before a line feed. Such
    // output counts as empty and raises no error, even though the tool exits with 0.
    const PrinterCatalog notText(tools(tool("lp", "exit 0"), tool("latin1", "printf 'Caf\\351\\n'")));
    EXPECT_EQ(notText.commandOutput(sandbox() / "tools" / "latin1", {}), "");
    EXPECT_TRUE(notText.availableDestinations().empty());
}

TEST_F(PrintingTest, SpoolerReportsWhatLpSaid) {
    // Well above the 1000 characters kept from tool output, so the expected error is 1000 x's and
    // one ellipsis character.
    const std::string longMessage(5000, 'x');
    const auto missing = sandbox() / "tools" / "missing-lp";
    const struct {
        const char* name;
        // Success takes both exit status 0 and some readable output. A warning on standard error
        // is enough output, but silence with status 0 is an error.
        std::string lpBody;
        std::string error; // empty: printing succeeded
    } cases[] = {
        {"a job id", "echo 'request id is Office_Laser-1 (1 file(s))'", ""},
        {"only a warning on standard error", "echo 'lp: warning' >&2", ""},
        {"status 1 without output", "exit 1", "打印任务提交失败，退出码 1。"},
        {"status 1 with output", "echo 'lp: Error - unable to access file' >&2; exit 1",
         "lp: Error - unable to access file"},
        {"status 0 without output", "exit 0", "打印任务没有返回结果。"},
        {"output that is not UTF-8 counts as none", "printf '\\377\\376'", "打印任务没有返回结果。"},
        {"tool output in an error is capped", "printf '" + longMessage + "' >&2; exit 4",
         std::string(1000, 'x') + "…"},
        {"ended by a signal", "kill -9 $$", "打印任务提交失败，进程被信号 9 终止。"},
        {"runs too long", "sleep 1000", "打印任务超过 1 秒没有结束，已停止。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The printer name "Office Laser" has to resolve before lp is started, so each row needs a
        // working lpstat too.
        auto settings = tools(tool("lp", row.lpBody), listingLpstat("Office_Laser\\n"));
        settings.timeout = std::chrono::milliseconds(300);
        const PrintSpooler spooler(settings);
        const auto error = printErrorOf([&] { spooler.print("/tmp/report.pdf", printer("Office Laser")); });
        EXPECT_EQ(error, row.error.empty() ? "(no error)" : row.error);
    }

    auto settings = tools(missing, listingLpstat("Office_Laser\\n"));
    // With an empty printer name there is no queue to look up, so the call gets as far as starting
    // the missing lp.
    EXPECT_EQ(printErrorOf([&] { PrintSpooler(settings).print("/tmp/report.pdf", printer("")); }),
              "无法启动打印任务：找不到程序 " + missing.string() + "。");
}

TEST_F(PrintingTest, SpoolerResolvesTheQueueBeforeRunningLp) {
    const auto lp = recordingLp("echo 'request id is X-1 (1 file(s))'");
    const auto settings = tools(lp, listingLpstat("Office_Laser\\nOther\\n"));
    const auto file = writeFile("report.pdf", "%PDF-1.4");

    EXPECT_EQ(printErrorOf([&] { PrintSpooler(settings).print(file, printer("Nope")); }),
              "找不到打印队列：Nope");
    // Shows that an unknown queue stops the job before lp starts. This check has to stay ahead of
    // the successful prints below, which leave an lp-args record behind.
    EXPECT_EQ(recorded("lp-args"), "(not run)");

    // A configured name is reported as stored, untrimmed.
    EXPECT_EQ(printErrorOf([&] { PrintSpooler(settings).print(file, printer(" Nope ")); }),
              "找不到打印队列： Nope ");

    PrintSpooler(settings).print(file, printer("", "A4", false, 1));
    EXPECT_EQ(lines(recorded("lp-args")), (Arguments{"-n", "1", "-o", "fit-to-page", "-o", "sides=one-sided",
                                                     "-o", "media=A4", file.string()}));

    // The lower-case name with a space still reaches "Office_Laser", and lp gets the queue's real
    // name. The record now holds this run alone, because the script overwrites it.
    PrintSpooler(settings).print(file, printer("office laser", "iso-a4", true, 2));
    EXPECT_EQ(lines(recorded("lp-args")),
              (Arguments{"-d", "Office_Laser", "-n", "2", "-o", "fit-to-page", "-o",
                         "sides=two-sided-long-edge", "-o", "media=A4", file.string()}));
}

TEST_F(PrintingTest, PrintedReportUsesAPrivateTemporaryFileThatIsGoneAfterwards) {
    const struct {
        const char* name;
        std::string lpThen;
        bool succeeds;
    } cases[] = {
        {"printing works", "echo 'request id is Office_Laser-3 (1 file(s))'", true},
        {"printing fails", "echo 'lp: The printer or class does not exist.' >&2; exit 1", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto settings = tools(recordingLp(row.lpThen), listingLpstat("Office_Laser\\n"));
        const auto error = printErrorOf([&] {
            service(settings).printReport(test::sampleReport(2), printer("Office Laser", "Letter "));
        });
        EXPECT_EQ(error == "(no error)", row.succeeds) << error;

        // The name is built from the fixed identifier that service() hands to the renderer's
        // caller.
        const auto expectedFile = printFolder() / "journal-print-0C6F2C3E-6E0B-4C43-9B1D-2A8D1C7B5E90.pdf";
        // Mode 600 was read while lp was running, so the file was already closed to other users at
        // the time it was handed over.
        EXPECT_EQ(recorded("lp-file"), "600 " + expectedFile.string() + "\n");
        EXPECT_FALSE(std::filesystem::exists(expectedFile));
        // The folder itself stays after both success and failure, with nothing left in it;
        // is_empty would throw if it were gone.
        EXPECT_TRUE(std::filesystem::is_empty(printFolder()));
        struct stat folder {};
        ASSERT_EQ(::stat(printFolder().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);

        // The report was drawn on the paper of the settings.
        const auto pdf = PDFDocument::open(sandbox() / "printed.pdf");
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->pageSize(0), RenderService::letterPaperSize);
        EXPECT_NE(lines(recorded("lp-args")).size(), 0u);
        // Index 9 follows from the argument order: -d and its queue are 0 and 1, -n and its count
        // 2 and 3, then three -o pairs whose values sit at 5, 7 and 9.
        EXPECT_EQ(lines(recorded("lp-args"))[9], "media=Letter");
    }
}

TEST_F(PrintingTest, PrintingRefusesAPrintFolderOthersCanEnter) {
    std::filesystem::create_directories(printFolder());
    // Mode 0750 lets the group list and enter the folder. The service must refuse an existing
    // folder like this and not print from it.
    std::filesystem::permissions(printFolder(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec);
    const auto settings = tools(recordingLp("echo ok"), listingLpstat("Office_Laser\\n"));
    EXPECT_EQ(printErrorOf([&] { service(settings).printReport(test::sampleReport(1), printer("")); }),
              "临时打印文件夹不安全，已停止打印：" + printFolder().string());
    EXPECT_EQ(recorded("lp-args"), "(not run)");
}

TEST_F(PrintingTest, UsersPrintFolderIsInTheirRuntimeFolderOrNamedForThemInTheTemporaryFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards `saved`
    // serves only to tell whether the variable was set.
    const std::string runtime = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(RenderService::userPrintFolder(), std::filesystem::path("/run/user/1000/vellicor-print"));
    // A relative value is not a runtime folder.
    ::setenv("XDG_RUNTIME_DIR", "run/user", 1);
    // The temporary folder is shared between users, so the effective user id in the name keeps
    // their print folders apart.
    EXPECT_EQ(RenderService::userPrintFolder(),
              std::filesystem::temp_directory_path() / ("vellicor-print-" + std::to_string(::geteuid())));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(RenderService::userPrintFolder(),
              std::filesystem::temp_directory_path() / ("vellicor-print-" + std::to_string(::geteuid())));
    // The variable belongs to the whole process and later tests would see a change. If it was
    // unset at the start, the unsetenv above has already restored that state.
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
}

TEST_F(PrintingTest, ExportWritesAnA4PDFIntoFoldersItCreatesAndReplacesAnOldFile) {
    const auto target = sandbox() / "new" / "nested" / "2025-03-14心理学论文推送.pdf";
    const auto renderService = service(tools(tool("lp", "exit 0"), tool("lpstat", "exit 0")));
    renderService.exportPDF(test::sampleReport(1), target);
    auto pdf = PDFDocument::open(target);
    ASSERT_TRUE(pdf);
    // Export takes no printer settings, so the page is A4 whatever a printer is set to.
    EXPECT_NEAR(pdf->pageSize(0)->width, 595.28, 1e-9);
    EXPECT_NEAR(pdf->pageSize(0)->height, 841.89, 1e-9);
    EXPECT_NE(pdf->pageText(0).value_or("").find("2025-03-14论文推送"), std::string::npos);

    auto older = test::sampleReport(0);
    // The changed title tells the second PDF from the first at the same path.
    older.title = "较早的报告";
    renderService.exportPDF(older, target);
    pdf = PDFDocument::open(target);
    ASSERT_TRUE(pdf);
    EXPECT_NE(pdf->pageText(0).value_or("").find("较早的报告"), std::string::npos);
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrintingTest, ExportedPDFIsReadableByOthersAsFarAsTheUmaskAllows) {
    namespace fs = std::filesystem;
    const auto renderService = service(tools(tool("lp", "exit 0"), tool("lpstat", "exit 0")));
    const auto target = sandbox() / "report.pdf";
    // Under umask 027, a file created with 0666 ends up as 0640: read and write for the owner,
    // read for the group, nothing for others. The umask applies to the whole process, so it is put
    // back right after the export.
    const mode_t saved = ::umask(027);
    renderService.exportPDF(test::sampleReport(0), target);
    ::umask(saved);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PrintingTest, ExportFailuresAreRenderingErrors) {
    // A regular file in the place of the parent folder makes creating that folder fail.
    const auto blocker = writeFile("blocker", "a file where a folder should be");
    const auto renderService = service(tools(tool("lp", "exit 0"), tool("lpstat", "exit 0")));
    // printErrorOf is of no use here, since it expects the print kind and export failures carry
    // the rendering kind.
    try {
        renderService.exportPDF(test::sampleReport(0), blocker / "report.pdf");
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::rendering);
        EXPECT_EQ(error.message(), "无法创建文件夹：" + blocker.string());
    }
    // A folder already at the target path lets the parent check pass and makes writing the PDF
    // itself fail.
    std::filesystem::create_directories(sandbox() / "taken.pdf");
    try {
        renderService.exportPDF(test::sampleReport(0), sandbox() / "taken.pdf");
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::rendering);
        EXPECT_EQ(error.message(), "无法写入 PDF 文件：" + (sandbox() / "taken.pdf").string());
    }
}

TEST_F(PrintingTest, PrinterListFallsBackToOtherNamesWhenCUPSListsNone) {
    // Given unsorted to show that fallback names are sorted too. They are used when lpstat lists
    // nothing or fails, and ignored as soon as it lists one queue.
    auto others = [] { return Arguments{"Zeta", "Beta"}; };
    EXPECT_EQ(service(tools(tool("lp", "exit 0"), listingLpstat("Q2\\nQ1\\n")), others).availablePrinters(),
              (Arguments{"Q1", "Q2"}));
    EXPECT_EQ(service(tools(tool("lp", "exit 0"), listingLpstat("")), others).availablePrinters(),
              (Arguments{"Beta", "Zeta"}));
    EXPECT_EQ(service(tools(tool("lp", "exit 0"), tool("down", "exit 1")), others).availablePrinters(),
              (Arguments{"Beta", "Zeta"}));
    EXPECT_TRUE(service(tools(tool("lp", "exit 0"), tool("down", "exit 1"))).availablePrinters().empty());
}

TEST_F(PrintingTest, RealReportPrintsThroughAPrivateCupsServer) {
    test::PrivateCupsServer cups;
    // A machine where the server can't run skips the test and doesn't fail it.
    if (!cups.failure().empty()) {
        GTEST_SKIP() << "a private cupsd cannot run for this user here: " << cups.failure();
    }
    const auto output = cups.root() / "out" / "office-laser.pdf";
    // addFileQueue returns an error text, so an empty string means that the queue was added.
    ASSERT_EQ(cups.addFileQueue("Office_Laser", output), "");

    PrintToolSettings settings;
    // CUPS client programs read CUPS_SERVER to find their server. The tool paths keep their
    // defaults here, so no recording scripts are involved.
    settings.environment.push_back({"CUPS_SERVER", cups.serverAddress()});
    const auto renderService = service(settings);
    EXPECT_EQ(renderService.availablePrinters(), (Arguments{"Office_Laser"}));

    // The watch must exist before printing starts, or the file could be written and closed before
    // anyone was looking.
    test::PrivateCupsServer::FileWatch watch(output.parent_path());
    renderService.printReport(test::sampleReport(3), printer("Office Laser", "iso-a4", true, 1));
    // The temporary file is gone as soon as printReport returns, yet the job's output may still be
    // on its way. The wait below therefore depends on the server having its own copy of the data.
    EXPECT_TRUE(std::filesystem::is_empty(printFolder()));
    ASSERT_TRUE(watch.waitForClose(output.filename().string(), std::chrono::seconds(60)))
        << "the job's file was not written";

    const auto printed = PDFDocument::open(output);
    ASSERT_TRUE(printed);
    EXPECT_GT(printed->pageCount(), 1);
    EXPECT_NE(printed->pageText(0).value_or("").find("论文推送"), std::string::npos);
}

} // namespace printing_test
} // namespace vellicor
