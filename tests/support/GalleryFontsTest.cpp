// The galleries' layout checks (nothing overlapping, every caption whole) hold whatever sans-serif the
// desktop prefers: every gallery program runs again under a font configuration that is this machine's
// own with sans-serif made one of the families desktops commonly have, and passes.
#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::vector<std::string> galleryPrograms()
{
    std::vector<std::string> out;
    for (const QString& name : QString(KORVANTA_GALLERY_PROGRAMS).split(',', Qt::SkipEmptyParts))
        out.push_back(name.toStdString());
    return out;
}

// The configuration in force (FONTCONFIG_FILE, else the system's), with the generic sans-serif names
// asking for `family` first.
std::string fontConfigPreferring(const std::string& family)
{
    const char* outer = std::getenv("FONTCONFIG_FILE");
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    for (const char* generic : {"sans-serif", "sans serif", "sans"})
        text += std::string("  <match target=\"pattern\"><test qual=\"first\" name=\"family\"><string>") + generic +
                "</string></test><edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>" + family +
                "</string></edit></match>\n";
    text += std::string("  <include ignore_missing=\"yes\">") + (outer && *outer ? outer : "/etc/fonts/fonts.conf") +
            "</include>\n</fontconfig>\n";
    return text;
}

std::string lastLines(const std::string& text, size_t count)
{
    size_t at = text.size();
    for (size_t n = 0; n <= count; ++n) {
        if (at == 0)
            return text;
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos)
            return text;
    }
    return text.substr(at + 1);
}

class GalleryUnderFonts : public ::testing::TestWithParam<const char*> {};

TEST_P(GalleryUnderFonts, LayoutChecksPassWithThisFamilyAsSansSerif)
{
    const std::string family = GetParam();
    if (installedFontFile(family).empty())
        GTEST_SKIP() << family << " is not installed";
    TempDir dir;
    writeFile(dir / "fonts.conf", fontConfigPreferring(family));
    const std::string fontConfig = "FONTCONFIG_FILE=" + (dir / "fonts.conf").string();

    // The configuration does make it the sans-serif (as the desktop's default font asks for it).
    std::string matched;
    ASSERT_EQ(runProgram({"/bin/sh", "-c", "exec fc-match -f '%{family[0]}' 'Sans Serif'"}, {fontConfig}, &matched, 60), 0);
    ASSERT_EQ(matched, family);

    const std::vector<std::string> programs = galleryPrograms();
    ASSERT_GE(programs.size(), 10u);
    for (const std::string& program : programs) {
        std::string out;
        const auto err = dir / (program + ".err");
        const int rc = runProgram(stderrTo(err, {binPath(program).string()}),
                                  {fontConfig, "KORVANTA_GALLERY_DIR=" + (dir / "pictures").string()}, &out, 300);
        EXPECT_EQ(rc, 0) << program << " under " << family << ":\n"
                         << lastLines(out, 40) << lastLines(readFile(err), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, GalleryUnderFonts,
                         ::testing::Values("Nimbus Sans", "Liberation Sans", "Noto Sans", "DejaVu Sans"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (*c != ' ')
                                     name += *c;
                             return name;
                         });

}  // namespace
