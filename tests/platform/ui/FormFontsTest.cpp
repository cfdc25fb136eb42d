#include "platform/ui/FormFonts.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;
using namespace testsupport;

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// A family's name without the maker that tells apart families of one name ("Nimbus Sans [urw]").
std::string withoutMaker(const QString& family) { return str(family.left(family.indexOf(" [")).trimmed()); }

TEST(FormFonts, ChoosesTheFamiliesOfTheFormsMetricsThatAreInstalled)
{
    struct Case {
        QStringList installed;
        TFormFamilies chosen;
    };
    const std::vector<Case> cases = {
        {{"DejaVu Sans", "Liberation Mono", "Liberation Sans", "Liberation Serif", "Nimbus Sans"},
         {"Liberation Sans", "Liberation Serif", "Liberation Mono"}},
        {{"Arimo", "Cousine", "Nimbus Sans", "Tinos"}, {"Arimo", "Tinos", "Cousine"}},
        // Liberation first where both are there; names compare without regard to case.
        {{"Arimo", "liberation sans", "Tinos"}, {"Liberation Sans", "Tinos", ""}},
        {{"Nimbus Sans", "Noto Sans", "DejaVu Sans", "Liberation Sans Narrow"}, {"", "", ""}},
        {{}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        const TFormFamilies got = ChooseFormFamilies(c.installed);
        EXPECT_EQ(str(got.Sans), str(c.chosen.Sans)) << str(c.installed.join(", "));
        EXPECT_EQ(str(got.Serif), str(c.chosen.Serif)) << str(c.installed.join(", "));
        EXPECT_EQ(str(got.Mono), str(c.chosen.Mono)) << str(c.installed.join(", "));
    }
}

TEST(FormFonts, EachNameTheFormsUseStandsForItsFamilyAndAnyOtherNameForItself)
{
    const TFormFamilies all{"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    const TFormFamilies sansOnly{"Arimo", "", ""};
    const TFormFamilies none;
    struct Case {
        const char* name;
        const TFormFamilies& families;
        const char* family;
    };
    const std::vector<Case> cases = {
        {"MS Sans Serif", all, "Liberation Sans"},   {"Arial", all, "Liberation Sans"},
        {"arial", all, "Liberation Sans"},           {"Helvetica", all, "Liberation Sans"},
        {"MS Shell Dlg 2", all, "Liberation Sans"},  {"Times New Roman", all, "Liberation Serif"},
        {"Courier New", all, "Liberation Mono"},     {"Terminal", all, "Liberation Mono"},
        {"DejaVu Sans", all, "DejaVu Sans"},         {"Arial Black", all, "Arial Black"},
        {"Arial", sansOnly, "Arimo"},                {"Courier New", sansOnly, "Courier New"},
        {"MS Sans Serif", none, "MS Sans Serif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(FormFamilyFor(c.name, c.families)), c.family) << c.name;
}

// The test main chooses as the programs do: the application font and the forms' names are the chosen
// families, and a family the user picks is kept.
TEST(FormFonts, TheApplicationAndTheFormsNamesGetTheChosenFamilies)
{
    const TFormFamilies chosen = ChooseFormFamilies(QFontDatabase::families());
    ASSERT_FALSE(chosen.Sans.isEmpty()) << "scripts/deps installs fonts-liberation";
    const QFontInfo app(QApplication::font());
    EXPECT_EQ(str(app.family()), str(chosen.Sans));
    EXPECT_EQ(app.pixelSize(), kFormFontPixels);
    // A second call (a plug-in's, after its host's) keeps what the first chose.
    EXPECT_EQ(UseFormFonts(), chosen);
    for (const char* name : {"MS Sans Serif", "Arial", "Helvetica", "Courier New", "Terminal", "Times New Roman"})
        EXPECT_EQ(str(QFontInfo(QFont(name)).family()), str(FormFamilyFor(name, chosen))) << name;
    // Every other installed family is itself (the one of that name, whoever made it); the generic
    // names fontconfig lists are the desktop's choice.
    int others = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (family == chosen.Sans || family == chosen.Serif || family == chosen.Mono ||
            family != FormFamilyFor(family, chosen) || QFontDatabase::isPrivateFamily(family) ||
            QStringList{"Sans Serif", "Serif", "Monospace"}.contains(family))
            continue;
        EXPECT_EQ(withoutMaker(QFontInfo(QFont(family)).family()), withoutMaker(family));
        ++others;
    }
    EXPECT_GT(others, 0);
}

// Under a font configuration of the test's own that names one folder with these fonts: what the
// child prints, and its standard error.
struct ChildRun {
    std::string out, err;
};
ChildRun runWithFonts(const std::vector<std::filesystem::path>& files)
{
    TempDir dir;
    const std::string fontConfig = fontsOnly(dir.path(), files);
    ChildRun run;
    const int rc = runProgram(stderrTo(dir / "err.txt", {binPath("platform_ui_child").string(), "form-fonts"}),
                              {fontConfig, "QT_QPA_PLATFORM=offscreen"},
                              &run.out, 60);
    EXPECT_EQ(rc, 0);
    run.err = readFile(dir / "err.txt");
    return run;
}

TEST(FormFonts, WithTheFamilyInstalledTheProgramUsesItAt11PixelsAndSaysNothing)
{
    const auto sans = installedFontFile("Liberation Sans");
    const auto mono = installedFontFile("Liberation Mono");
    ASSERT_FALSE(sans.empty() || mono.empty()) << "scripts/deps installs fonts-liberation";
    const ChildRun run = runWithFonts({sans, mono});
    EXPECT_EQ(run.out, "Liberation Sans 11\nLiberation Sans\nLiberation Mono\n");
    EXPECT_EQ(run.err, "");
}

TEST(FormFonts, WithoutItTheProgramSaysSoOnceAndKeepsTheDesktopsFont)
{
    std::filesystem::path other;
    std::string family;
    for (const char* f : {"DejaVu Sans", "Noto Sans", "Nimbus Sans"})
        if (other = installedFontFile(f); !other.empty()) {
            family = f;
            break;
        }
    if (other.empty())
        GTEST_SKIP() << "no sans-serif but Liberation Sans is installed";
    const ChildRun run = runWithFonts({other});
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')).rfind(family + " ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "platform_ui_child: neither \"Liberation Sans\" nor \"Arimo\" is installed (fonts-liberation "
                       "has them); the windows are laid out for a font of their metrics and may not fit their "
                       "captions in \"" + family + "\"\n");
}

}  // namespace
