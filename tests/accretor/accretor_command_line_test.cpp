// accretor's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accretor/cli.h"

namespace accretor {
namespace {

ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "accretor");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, ExportSettingsAreThoseTheKeysReach) {
    const ParsedCommandLine p = parse({"--export", "cv.gif", "--system", "ip2", "--mass-ratio",
                                       "0.5", "--inclination", "85", "--frames", "144", "--force"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.line.action, CommandLine::Action::Export);
    const ExportOptions& e = p.line.exportOptions;
    EXPECT_EQ(e.output, "cv.gif");
    EXPECT_EQ(e.systemType, 3);
    EXPECT_EQ(e.massRatioTenths, 5);
    EXPECT_EQ(e.inclinationDeg, 85);
    EXPECT_EQ(e.frames, 144);
    EXPECT_TRUE(e.force);

    struct Kind {
        const char* name;
        int type;
    };
    for (const Kind& kind : {Kind{"dwarf-nova", 0}, Kind{"polar", 4}, Kind{"ip1", 1}}) {
        EXPECT_EQ(parse({"--export=a.GIF", "--system", kind.name}).line.exportOptions.systemType,
                  kind.type)
            << kind.name;
    }
    // Ratios with no decimal or one, at both ends of the range.
    EXPECT_EQ(parse({"--export", "a.gif", "--mass-ratio", "5"}).line.exportOptions.massRatioTenths,
              50);
    EXPECT_EQ(parse({"--export", "a.gif", "--mass-ratio=2.3"}).line.exportOptions.massRatioTenths,
              23);

    // Unset settings keep the program's start values; one orbit by default.
    const ParsedCommandLine plain = parse({"--export", "a.gif"});
    ASSERT_EQ(plain.error, "");
    EXPECT_FALSE(plain.line.exportOptions.systemType.has_value());
    EXPECT_FALSE(plain.line.exportOptions.massRatioTenths.has_value());
    EXPECT_FALSE(plain.line.exportOptions.inclinationDeg.has_value());
    EXPECT_EQ(plain.line.exportOptions.frames, 72);
    EXPECT_FALSE(plain.line.exportOptions.force);
}

TEST(CommandLine, LightCurveAndTheExportsSlideOptions) {
    const ParsedCommandLine p =
        parse({"--light-curve", "lc.csv", "--inclination", "85", "--orbits", "3", "--outburst",
               "inside-out", "--system", "polar", "--mass-ratio", "1.5", "--force"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.line.action, CommandLine::Action::LightCurve);
    const LightCurveOptions& lc = p.line.lightCurveOptions;
    EXPECT_EQ(lc.output, "lc.csv");
    EXPECT_EQ(lc.inclinationDeg, 85);
    EXPECT_EQ(lc.orbits, 3);
    EXPECT_EQ(lc.outburst, OutburstStart::InsideOut);
    EXPECT_EQ(lc.systemType, 4);
    EXPECT_EQ(lc.massRatioTenths, 15);
    EXPECT_TRUE(lc.force);

    const ParsedCommandLine svg = parse({"--inclination", "20", "--light-curve=lc.SVG"});
    ASSERT_EQ(svg.error, "");
    EXPECT_EQ(svg.line.lightCurveOptions.output, "lc.SVG");
    EXPECT_EQ(svg.line.lightCurveOptions.orbits, 1);
    EXPECT_EQ(svg.line.lightCurveOptions.outburst, OutburstStart::None);

    // Without a file, --light-curve puts the strip under the exported picture.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--export", "a.gif", "--light-curve", "--no-keys", "--outburst",
                                   "outside-in"},
          std::vector<std::string>{"--light-curve", "--outburst=outside-in", "--no-keys",
                                   "--export", "a.gif"}}) {
        const ParsedCommandLine gif = parse(args);
        ASSERT_EQ(gif.error, "");
        EXPECT_EQ(gif.line.action, CommandLine::Action::Export);
        EXPECT_TRUE(gif.line.exportOptions.lightCurve);
        EXPECT_TRUE(gif.line.exportOptions.noKeys);
        EXPECT_EQ(gif.line.exportOptions.outburst, OutburstStart::OutsideIn);
    }
    const ExportOptions plain = parse({"--export", "a.gif"}).line.exportOptions;
    EXPECT_FALSE(plain.lightCurve);
    EXPECT_FALSE(plain.noKeys);
    EXPECT_EQ(plain.outburst, OutburstStart::None);
}

TEST(CommandLine, RunHelpAndVersion) {
    EXPECT_EQ(parse({}).line.action, CommandLine::Action::Run);
    EXPECT_EQ(parse({"--help"}).line.action, CommandLine::Action::Help);
    EXPECT_EQ(parse({"--version"}).line.action, CommandLine::Action::Version);
    EXPECT_EQ(parse({"--export", "a.gif", "--help"}).line.action, CommandLine::Action::Help);
}

TEST(CommandLine, BadUsageIsOneLineNamingTheFault) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"extra"}, "the program takes no further arguments: 'extra'"},
        {{"--export", "a.gif", "b.gif"}, "--export takes no further arguments: 'b.gif'"},
        {{"--export"}, "option '--export' needs a value"},
        {{"--export", ""}, "--export needs an output file: --export OUT.gif"},
        {{"--export", "a.png"}, "a.png: the output name must end in .gif"},
        {{"--export", "gif"}, "gif: the output name must end in .gif"},
        {{"--export", "a.gif", "--system", "nova"},
         "--system 'nova': not dwarf-nova, polar, ip1 or ip2"},
        {{"--export", "a.gif", "--mass-ratio", "0.4"},
         "--mass-ratio '0.4': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", "5.1"},
         "--mass-ratio '5.1': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", "1.25"},
         "--mass-ratio '1.25': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", ".5"},
         "--mass-ratio '.5': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", "-1.0"},
         "--mass-ratio '-1.0': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--inclination", "42"},
         "--inclination '42': not a whole number of degrees from 0 to 85 in steps of 5"},
        {{"--export", "a.gif", "--inclination", "90"},
         "--inclination '90': not a whole number of degrees from 0 to 85 in steps of 5"},
        {{"--export", "a.gif", "--frames", "0"}, "--frames '0': not a whole number from 1 to 2400"},
        {{"--export", "a.gif", "--frames", "2401"},
         "--frames '2401': not a whole number from 1 to 2400"},
        {{"--export", "a.gif", "--frames", "99999999999"},
         "--frames '99999999999': not a whole number from 1 to 2400"},
        {{"--export", "a.gif", "--mass-ratio", "0"},
         "--mass-ratio '0': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", "-0"},
         "--mass-ratio '-0': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--light-curve", "a.csv", "--mass-ratio", "0.0"},
         "--mass-ratio '0.0': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--export", "a.gif", "--mass-ratio", "6"},
         "--mass-ratio '6': not a ratio from 0.5 to 5.0 in tenths"},
        {{"--system", "polar"}, "--system goes only with --export or --light-curve"},
        {{"--frames", "10"}, "--frames goes only with --export"},
        {{"--force"}, "--force goes only with --export or --light-curve"},
        {{"--export", "a.gif", "--outburst", "now"},
         "--outburst 'now': not outside-in or inside-out"},
        {{"--light-curve", "a.csv", "--orbits", "0"},
         "--orbits '0': not a whole number from 1 to 40"},
        {{"--light-curve", "a.csv", "--orbits", "41"},
         "--orbits '41': not a whole number from 1 to 40"},
        {{"--export", "a.gif", "--orbits", "2"}, "--orbits goes only with --light-curve OUT"},
        {{"--light-curve", "a.csv", "--no-keys"}, "--no-keys goes only with --export"},
        {{"--light-curve", "a.csv", "--frames", "5"}, "--frames goes only with --export"},
        {{"--light-curve", "a.png"}, "a.png: the light curve's name must end in .csv or .svg"},
        {{"--light-curve=", "--inclination", "85"},
         "--light-curve needs an output file: --light-curve OUT.csv or OUT.svg"},
        {{"--light-curve"},
         "--light-curve needs an output file (--light-curve OUT.csv or OUT.svg) or goes with "
         "--export"},
        {{"--light-curve", "a.csv", "--export", "a.gif"},
         "--light-curve 'a.csv': with --export the curve goes under the picture and takes no "
         "file"},
        {{"--light-curve", "a.csv", "b.csv"}, "--light-curve takes no further arguments: 'b.csv'"},
        {{"--outburst", "inside-out"}, "--outburst goes only with --export or --light-curve"},
        {{"--speed", "3"}, "unknown option '--speed'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--help=yes"}, "option '--help=yes' takes no value"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine p = parse(c.args);
        EXPECT_EQ(p.error, c.error + " (try --help)") << c.args.front();
    }
}

}  // namespace
}  // namespace accretor
