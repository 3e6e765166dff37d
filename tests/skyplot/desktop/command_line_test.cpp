// skyplot's command line, configuration file and chart folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "skyplot/desktop/chart_folder.h"
#include "skyplot/desktop/cli.h"
#include "skyplot/desktop/config.h"
#include "support/scratch_folder.h"

namespace skyplot::testing {
namespace {

namespace fs = std::filesystem;

ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "skyplot");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, ExportOptionsMeanTheirKeys) {
    const ParsedCommandLine p =
        parse({"--export", "M31.CHT", "--mode", "comparisons", "--flip", "--no-dot-fill",
               "--mag-limit", "123", "--zoom=-4", "--pan", "-2,+3", "-o", "m31.png", "--force"});
    ASSERT_EQ(p.error, "");
    const ExportOptions& e = p.line.exportOptions;
    EXPECT_EQ(p.line.action, CommandLine::Action::Export);
    EXPECT_EQ(e.chart, "M31.CHT");
    EXPECT_EQ(e.output, "m31.png");
    EXPECT_EQ(e.modeKey, 'C');
    EXPECT_TRUE(e.flip);
    EXPECT_TRUE(e.dotFillOff);
    EXPECT_EQ(e.magLimit, 123);
    EXPECT_EQ(e.zoomSteps, -4);
    EXPECT_EQ(e.panRight, -2);
    EXPECT_EQ(e.panDown, 3);
    EXPECT_TRUE(e.force);

    // Defaults: everything as the chart loads.
    const ParsedCommandLine plain = parse({"--export", "A.CHT", "--output", "a.bmp"});
    ASSERT_EQ(plain.error, "");
    EXPECT_FALSE(plain.line.exportOptions.modeKey.has_value());
    EXPECT_FALSE(plain.line.exportOptions.magLimit.has_value());
    EXPECT_FALSE(plain.line.exportOptions.force);
}

TEST(CommandLine, FolderHelpVersionAndUserFolder) {
    EXPECT_EQ(parse({}).line.action, CommandLine::Action::Run);
    EXPECT_EQ(parse({}).line.folder, "");
    EXPECT_EQ(parse({"charts"}).line.folder, "charts");
    EXPECT_TRUE(parse({"--user-folder"}).line.userFolder);
    EXPECT_EQ(parse({"--help"}).line.action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--version"}).line.action, CommandLine::Action::Version);
    // A second parse starts afresh (getopt keeps its position in globals).
    EXPECT_EQ(parse({"--version"}).line.action, CommandLine::Action::Version);
}

TEST(CommandLine, BadUsageIsOneLineNamingTheFault) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--export"}, "option '--export' needs a value"},
        {{"--export", "A.CHT", "-o"}, "option '-o' needs a value"},
        {{"--flip=yes"}, "option '--flip=yes' takes no value"},
        {{"--export", "A.CHT"}, "needs an output file"},
        {{"--export", "A.CHT", "-o", "a.bmp", "charts"}, "takes no FOLDER"},
        {{"--export", "A.CHT", "-o", "a.bmp", "--user-folder"}, "do not go together"},
        {{"--flip"}, "--flip goes only with --export"},
        {{"-o", "a.bmp"}, "--output goes only with --export"},
        {{"a", "b"}, "one FOLDER at most: 'b'"},
        {{"--user-folder", "a"}, "do not go together"},
        {{"--export", "A", "-o", "a.bmp", "--mode", "Mags"}, "--mode 'Mags': not none"},
        {{"--export", "A", "-o", "a.bmp", "--mag-limit", "12.5"}, "--mag-limit '12.5'"},
        {{"--export", "A", "-o", "a.bmp", "--mag-limit", "-1"}, "--mag-limit '-1'"},
        {{"--export", "A", "-o", "a.bmp", "--mag-limit", "32768"}, "--mag-limit '32768'"},
        {{"--export", "A", "-o", "a.bmp", "--zoom", "100001"}, "--zoom '100001'"},
        {{"--export", "A", "-o", "a.bmp", "--zoom", ""}, "--zoom ''"},
        {{"--export", "A", "-o", "a.bmp", "--pan", "3"}, "--pan '3': not RIGHT,DOWN"},
        {{"--export", "A", "-o", "a.bmp", "--pan", "3,x"}, "--pan '3,x'"},
        {{"--export", "A", "-o", "a.bmp", "--pan", "3,4,5"}, "--pan '3,4,5'"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = parse(c.args);
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.says << " -> " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

TEST(CommandLine, PrintAndPaper) {
    const ParsedCommandLine print =
        parse({"--print", "M31.CHT", "--mode", "both", "--paper", "Letter", "--flip"});
    ASSERT_EQ(print.error, "");
    EXPECT_EQ(print.line.action, CommandLine::Action::Print);
    EXPECT_EQ(print.line.exportOptions.chart, "M31.CHT");
    EXPECT_EQ(print.line.exportOptions.modeKey, 'B');
    ASSERT_TRUE(print.line.exportOptions.paper.has_value());
    EXPECT_EQ(print.line.exportOptions.paper->name, "letter");
    EXPECT_TRUE(print.line.exportOptions.flip);
    const ParsedCommandLine page = parse({"--export", "A.CHT", "-o", "a.pdf", "--paper", "a4"});
    ASSERT_EQ(page.error, "");
    EXPECT_NEAR(page.line.exportOptions.paper->width_mm, 210.0, 1e-9);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--print", "A.CHT", "-o", "a.pdf"}, "--output goes only with --export"},
        {{"--print", "A.CHT", "--force"}, "--force goes only with --export"},
        {{"--print", "A.CHT", "--export", "B.CHT"}, "do not go together"},
        {{"--print", "A.CHT", "charts"}, "--print takes no FOLDER"},
        {{"--print", "A.CHT", "--user-folder"}, "do not go together"},
        {{"--print", ""}, "--print needs a chart file"},
        {{"--export", "A", "-o", "a.pdf", "--paper", "a5"}, "--paper 'a5': not a4 or letter"},
        {{"--paper", "a4"}, "--paper goes only with --export"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = parse(c.args);
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.says << " -> " << p.error;
    }
}

TEST(Configuration, PrinterFormat) {
    struct Case {
        std::string line;
        PrinterFormat format;
        std::string problem;
    };
    const Case cases[] = {
        {"", PrinterFormat::Guess, ""},
        {"printer-format = escp", PrinterFormat::Escp, ""},
        {"printer-format=pdf", PrinterFormat::Pdf, ""},
        {"printer-format = PDF", PrinterFormat::Guess,
         "skyplot: c:1: printer-format \"PDF\" is not escp or pdf, ignored\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream problems;
        EXPECT_EQ(parseConfig(c.line, "c", "/home/ann", problems).printerFormat, c.format)
            << c.line;
        EXPECT_EQ(problems.str(), c.problem);
    }
}

TEST(Configuration, KeysValuesAndProblemsReportedOnce) {
    std::ostringstream problems;
    const Config c = parseConfig(
        "# my charts\n"
        "  chart-folder =  ~/Sky charts  \r\n"
        "\n"
        "printer=Epson_LQ\n"
        "colour = red\n"
        "just words\n"
        "= value\n"
        "printer = two words\n",
        "skyplot.conf", "/home/ann", problems);
    EXPECT_EQ(c.chartFolder, fs::path("/home/ann/Sky charts"));
    EXPECT_EQ(c.printerQueue, "Epson_LQ");
    EXPECT_EQ(problems.str(),
              "skyplot: skyplot.conf:5: unknown key \"colour\", ignored\n"
              "skyplot: skyplot.conf:6: not a \"key = value\" line, ignored\n"
              "skyplot: skyplot.conf:7: no key before \"=\", ignored\n"
              "skyplot: skyplot.conf:8: printer \"two words\" is not a CUPS queue name, ignored\n");

    struct Folder {
        std::string value;
        fs::path taken;
    };
    const Folder folders[] = {
        {"~", "/home/ann"}, {"/srv/charts", "/srv/charts"}, {"charts", "/home/ann/charts"}};
    for (const Folder& f : folders) {
        std::ostringstream none;
        EXPECT_EQ(parseConfig("chart-folder = " + f.value, "c", "/home/ann", none).chartFolder,
                  f.taken);
        EXPECT_EQ(none.str(), "");
    }
}

// A configuration line is the user's text: its control bytes reach the
// terminal escaped (a title-setting escape shows as text, a NUL cuts nothing),
// and so do those of the file's own name.
TEST(Configuration, ProblemsShowControlBytesEscaped) {
    using namespace std::string_literals;
    std::ostringstream problems;
    parseConfig("\x1b]0;owned\x07 = 1\n"
                "printer = lab\x1b[2Joffice\n"
                "printer-format = pdf\0ps\n"s,
                "sky\x1b[31m.conf", "/home/ann", problems);
    EXPECT_EQ(problems.str(),
              "skyplot: sky\\x1b[31m.conf:1: unknown key \"\\x1b]0;owned\\x07\", ignored\n"
              "skyplot: sky\\x1b[31m.conf:2: printer \"lab\\x1b[2Joffice\" is not a CUPS queue "
              "name, ignored\n"
              "skyplot: sky\\x1b[31m.conf:3: printer-format \"pdf\\x00ps\" is not escp or pdf, "
              "ignored\n");

    ScratchFolder scratch("lyran-config-escapes");
    fs::create_directory("dir\x1b]0;x\x07.conf");
    problems.str("");
    readConfigFile("dir\x1b]0;x\x07.conf", "/home/ann", problems);
    EXPECT_EQ(problems.str(), "skyplot: dir\\x1b]0;x\\x07.conf: not a regular file, ignored\n");
}

TEST(Configuration, MissingFileIsNoErrorAndAFolderIsReported) {
    ScratchFolder scratch("lyran-config");
    std::ostringstream problems;
    EXPECT_EQ(readConfigFile("absent.conf", "/home/ann", problems).printerQueue, "");
    EXPECT_EQ(problems.str(), "");
    fs::create_directory("dir.conf");
    readConfigFile("dir.conf", "/home/ann", problems);
    EXPECT_EQ(problems.str(), "skyplot: dir.conf: not a regular file, ignored\n");
    // A pipe nobody writes to is refused at once, not waited on.
    ASSERT_EQ(::mkfifo("pipe.conf", 0600), 0);
    problems.str("");
    readConfigFile("pipe.conf", "/home/ann", problems);
    EXPECT_EQ(problems.str(), "skyplot: pipe.conf: not a regular file, ignored\n");
    std::ofstream("good.conf") << "printer = office\n";
    EXPECT_EQ(readConfigFile("good.conf", "/home/ann", problems).printerQueue, "office");
}

TEST(Configuration, FileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(configFilePath("/home/ann"), fs::path("/xdg/lyran/skyplot.conf"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    EXPECT_EQ(configFilePath("/home/ann"), fs::path("/home/ann/.config/lyran/skyplot.conf"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(configFilePath("/home/ann"), fs::path("/home/ann/.config/lyran/skyplot.conf"));
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    }
}

TEST(Configuration, PrinterFromTheEnvironmentFirst) {
    Config config;
    config.printerQueue = "office";
    ::unsetenv("LYRAN_PRINTER");
    EXPECT_EQ(chosenPrinterQueue(config), "office");
    ::setenv("LYRAN_PRINTER", "lab", 1);
    EXPECT_EQ(chosenPrinterQueue(config), "lab");
    ::setenv("LYRAN_PRINTER", "", 1);  // set and empty: the printer device
    EXPECT_EQ(chosenPrinterQueue(config), "");
    ::unsetenv("LYRAN_PRINTER");
}

TEST(ChartFolder, FirstUseMakesItAndCopiesTheSamplesOnly) {
    ScratchFolder scratch("lyran-chart-folder");
    fs::create_directories("samples");
    std::ofstream("samples/A.CHT") << "sample a\n";
    std::ofstream("samples/b.cht") << "sample b\n";
    std::ofstream("samples/notes.txt") << "not a chart\n";

    Config config;
    EXPECT_EQ(userChartFolder(config, "/home/ann"), fs::path("/home/ann/Charts"));
    config.chartFolder = scratch.path() / "home" / "Sky";
    const fs::path folder = userChartFolder(config, "/home/ann");
    EXPECT_EQ(folder, scratch.path() / "home" / "Sky");

    std::ostringstream problems;
    EXPECT_EQ(prepareUserChartFolder(folder, {"nowhere", "samples"}, problems), "");
    EXPECT_EQ(problems.str(), "");
    EXPECT_TRUE(fs::exists(folder / "A.CHT"));
    EXPECT_TRUE(fs::exists(folder / "b.cht"));
    EXPECT_FALSE(fs::exists(folder / "notes.txt"));

    // Once it is there it is the user's: nothing is copied again, nothing replaced.
    std::ofstream(folder / "A.CHT") << "my own\n";
    fs::remove(folder / "b.cht");
    EXPECT_EQ(prepareUserChartFolder(folder, {"samples"}, problems), "");
    EXPECT_FALSE(fs::exists(folder / "b.cht"));
    std::ifstream mine(folder / "A.CHT");
    std::string line;
    std::getline(mine, line);
    EXPECT_EQ(line, "my own");

    // A file where the folder should be made: the folder cannot be made.
    std::ofstream("blocker") << "x";
    EXPECT_NE(prepareUserChartFolder(scratch.path() / "blocker" / "Charts", {"samples"}, problems)
                  .find("cannot be made"),
              std::string::npos);
    EXPECT_NE(enterFolder(scratch.path() / "missing").find("missing"), std::string::npos);
    EXPECT_EQ(enterFolder(folder), "");
    EXPECT_EQ(fs::current_path(), folder);
}

}  // namespace
}  // namespace skyplot::testing
