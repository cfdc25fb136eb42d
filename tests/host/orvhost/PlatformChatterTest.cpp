// Headless, standard error holds what went wrong and nothing of the window system's own notes.
#include "host/PlatformChatter.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using namespace testsupport;

// Each case runs through IsPlatformChatter with its type, category and text; a mismatch reports
// the category, or "(none)" when there is none, with the text.
TEST(PlatformChatter, OnlyTheWindowSystemsNotesAreDropped)
{
    struct Case {
        QtMsgType type;
        const char* category;
        const char* text;
        bool dropped;
    };
    // Warnings are dropped only for the exact capitalised "This plugin does not support" texts,
    // with the default category or none; any offscreen-platform warning and the fonts info note
    // are dropped too. Critical messages are kept even when their text or qt.qpa category matches.
    const Case cases[] = {
        {QtWarningMsg, "default", "This plugin does not support raise()", true},
        {QtWarningMsg, "default", "This plugin does not support propagateSizeHints()", true},
        {QtWarningMsg, "qt.qpa.offscreen", "anything the platform says", true},
        {QtInfoMsg, "qt.qpa.fonts", "no fonts", true},
        {QtWarningMsg, "default", "QFile::open: No file name specified", false},
        {QtWarningMsg, "default", "the plugin does not support raise()", false},
        {QtCriticalMsg, "qt.qpa.plugin", "Could not load the platform plug-in", false},
        {QtCriticalMsg, "default", "This plugin does not support raise()", false},
        {QtWarningMsg, nullptr, "This plugin does not support raise()", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlatformChatter(c.type, c.category, QString::fromUtf8(c.text)), c.dropped)
            << (c.category ? c.category : "(none)") << ": " << c.text;
}

// A plug-in's window under orvhost --headless: its run says nothing on standard error.
TEST(PlatformChatter, AHeadlessPlugInRunWritesNothingOnStandardError)
{
    TempDir dir;
    const auto wav = dir / "cc.wav";
    // Two seconds of control channel, played at the fast pace.
    ASSERT_EQ(controlChannelRecording(wav, 2), 0);
    std::filesystem::create_directory(dir / "runtime");
    // Owner-only, since the run's runtime folder is used only when it belongs to this user alone.
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    const std::vector<std::string> argv = {binPath("orvhost").string(), "--headless", "--plugin",
                                           libPath("libmarlet.so").string(), "--input", wav.string(), "--pace",
                                           "fast"};
    ASSERT_EQ(runProgram(stderrTo(dir / "err", argv),
                         {"XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                          "ORV_PLUGIN_PATH=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen", "MSGBOX_LOG=",
                          "WAVE_IN_FILE=", "WAVE_IN_PACE=", "QT_MESSAGE_PATTERN=", "QT_LOGGING_RULES="},
                         nullptr, 180),
              0);
    // Any byte at all fails the test: a single window-system note or a warning would show here.
    EXPECT_EQ(readFile(dir / "err"), "");
}

}  // namespace
