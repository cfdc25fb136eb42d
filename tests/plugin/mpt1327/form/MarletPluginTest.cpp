// libmarlet.so as a host sees it: loaded with dlopen, driven through its four exports, with a
// recording host callback.
#include "tests/plugin/frame/LoadedPlugin.h"
#include "tests/plugin/frame/RecordingHost.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <cctype>
#include <set>
#include <sstream>

namespace {

using testsupport::TempDir;

// Notifications sent with this window handle are taken, and ones sent with other handles, such as
// kHostWindow + 1, are refused.
const OrvHostWindow kHostWindow = 0x5150;

// The shared folder for the plug-in's files. The box log the plug-in writes is read from here.
TempDir& Dir() { return PluginTestDir(); }

// Writes a script file into the shared folder and returns its path, to be passed through an
// environment variable such as WAVE_IN_SCRIPT.
std::string WriteScript(const std::string& name, const std::string& text)
{
    const auto path = Dir() / name;
    testsupport::writeFile(path, text);
    return path.string();
}

// Loaded once per process, with the environment the plug-in reads set first.
const TLoadedPlugin& Marlet()
{
    // The function-local static loads the library on the first call only. Every later call gets
    // the same loaded plug-in.
    static const TLoadedPlugin p = LoadPluginForTest("libmarlet.so");
    return p;
}

void Pump() { PumpPluginEvents(); }

// Zero-initialised, so every field except the receiver number and the maximum volume is 0.
OrvReceiverInfo Info(int32_t receiver = 2, int32_t maxVolume = 255)
{
    OrvReceiverInfo info{};
    info.receiverNumber = receiver;
    info.maxVolume = maxVolume;
    return info;
}

class MarletPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Marlet().init, nullptr);
        char name[16];
        // Every test first sets up the plug-in as host version 0x100 and expects 0x100 back, with
        // a 16-byte name buffer.
        ASSERT_EQ(Marlet().init(0x100, 0, name, sizeof name), 0x100);
    }
    void TearDown() override
    {
        // notify is null if the library failed to load, and then there is nothing to close.
        if (!Marlet().notify)
            return;
        // Whatever is still open closes as the host closes it.
        Marlet().notify(kHostWindow, ORV_DETACH, 0, 0, 0);
        Pump();
    }
    int32_t Start(RecordingHost& host, OrvHostWindow window = kHostWindow)
    {
        const OrvReceiverInfo info = Info();
        // The plug-in is given the address of host.flags and writes its flags there.
        return Marlet().start(window, &info, &RecordingHost::Callback, &host.flags);
    }
};

TEST(MarletExports, OnlyTheFourEntryPointsAreExported)
{
    EXPECT_EQ(ExportedNames("libmarlet.so"),
              (std::set<std::string>{"orvPluginDone", "orvPluginInit", "orvPluginNotify", "orvPluginStart"}));
}

TEST_F(MarletPlugin, InitChecksTheHostVersion)
{
    struct Case {
        int32_t version, result;
    } cases[] = {{0xFF, 0}, {0x100, 0x100}, {0x200, 0x100}, {-1, 0}};
    for (const auto& c : cases) {
        char name[16] = {};
        EXPECT_EQ(Marlet().init(c.version, 0, name, sizeof name), c.result) << c.version;
    }
}

TEST_F(MarletPlugin, InitCopiesTheNameBoundedAndZeroPadded)
{
    // For length 4 the buffer holds "MPT1" with no terminator. For 16 it holds "MPT1327" and nine
    // zero bytes. The 0xAA filler past the length must stay untouched.
    for (uint32_t length : {4u, 7u, 8u, 16u, 32u}) {
        std::string buffer(40, '\xAA');
        ASSERT_EQ(Marlet().init(0x100, 0, buffer.data(), length), 0x100);
        std::string expected = std::string("MPT1327").substr(0, length);
        expected.resize(length, '\0');
        EXPECT_EQ(buffer.substr(0, length), expected) << length;
        EXPECT_EQ(buffer.substr(length), std::string(40 - length, '\xAA')) << "written past the length " << length;
    }
}

TEST_F(MarletPlugin, StartWritesFlagsThenReadsTheHostWithNoInstance)
{
    RecordingHost host;
    const int32_t instance = Start(host);
    ASSERT_GT(instance, 0);
    ASSERT_GE(host.calls.size(), 8u);
    // The flags must already be written when the host is first called.
    EXPECT_EQ(host.calls[0].flagsAtCall, ORV_PLUGIN_FLAGS);
    EXPECT_EQ(host.flags, ORV_PLUGIN_FLAGS);
    auto expected = StartReads();
    expected.emplace_back(ORV_GET, ORV_FREQUENCY);  // once the sound input is open
    const auto got = host.commands();
    ASSERT_GE(got.size(), expected.size());
    // Only the prefix is compared, because more calls may follow the expected reads. Each of those
    // reads carries no instance, zero length and a null pointer.
    EXPECT_EQ(std::vector(got.begin(), got.begin() + long(expected.size())), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(host.calls[i].instance, ORV_NO_INSTANCE) << i;
        EXPECT_EQ(host.calls[i].length, 0);
        EXPECT_TRUE(host.calls[i].nullPointer);
    }
}

TEST_F(MarletPlugin, CloseByTheHostRestoresDetachesAndThenSendsNothing)
{
    RecordingHost host;
    const int32_t instance = Start(host);
    ASSERT_GT(instance, 0);
    Pump();  // a few buffers: each sends the data output
    host.calls.clear();
    // Detach is taken (it returns 1), but nothing reaches the host during the host's own call. The
    // close commands arrive on the next pump.
    EXPECT_EQ(Marlet().notify(kHostWindow, ORV_DETACH, 0, 0, 0), 1);
    EXPECT_TRUE(host.calls.empty()) << "closed from inside the host's call";
    Pump();
    EXPECT_EQ(host.commands(true), CloseCommands());
    ASSERT_FALSE(host.calls.empty());
    for (const auto& c : host.calls)
        EXPECT_EQ(c.instance, instance);
    // The last command carries the name, 7 characters plus a terminator, which makes 8 bytes.
    EXPECT_EQ(host.calls.back().length, 8);
    EXPECT_EQ(host.calls.back().text, "MPT1327");
    // Gone from the list: nobody takes the next notification, and nothing reaches the host.
    host.calls.clear();
    // Once closed, the window no longer takes notifications, so notify answers 0.
    EXPECT_EQ(Marlet().notify(kHostWindow, ORV_FREQUENCY, 450025000, 0, 0), 0);
    Pump();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MarletPlugin, NotifyIsTakenOnlyForTheWindowsHostWindow)
{
    RecordingHost host;
    ASSERT_GT(Start(host), 0);
    // The same notification is taken only with the window's own host window. With any other
    // handle, detach included, the answer is 0.
    EXPECT_EQ(Marlet().notify(kHostWindow, 0x1234, 5, 0, 0), 1);
    EXPECT_EQ(Marlet().notify(kHostWindow + 1, 0x1234, 5, 0, 0), 0);
    EXPECT_EQ(Marlet().notify(kHostWindow + 1, ORV_DETACH, 0, 0, 0), 0);
}

TEST_F(MarletPlugin, SecondStartIsRefusedWithTheBoxAndLeavesTheFirst)
{
    RecordingHost host;
    ASSERT_GT(Start(host), 0);
    Pump();
    const size_t before = host.calls.size();
    RecordingHost second;
    // Another host window is refused. The second host gets no call and its flags stay 0, while the
    // box text is written to the box log.
    EXPECT_EQ(Start(second, kHostWindow + 7), ORV_START_FAILED);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(second.flags, 0u);
    const std::string boxes = testsupport::readFile(Dir() / "boxes.log");
    EXPECT_NE(boxes.find("\"caption\":\"Korvanta Tollan\""), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("A Korvanta Quenda/Tollan applet is already running!"), std::string::npos);
    // The first window is still there and still served.
    RecordingHost::current() = &host;
    EXPECT_EQ(Marlet().notify(kHostWindow, 0x1234, 0, 0, 0), 1);
    EXPECT_GE(host.calls.size(), before);
}

TEST_F(MarletPlugin, WindowWhoseSoundFailsClosesWithNoInstanceAndFreesTheLock)
{
    // The wave component tries a busy card eleven times before it gives up.
    testsupport::ScopedEnv failing("WAVE_IN_SCRIPT", WriteScript("fail.script", "fail_opens 11\nsilence_at_end\n"));
    RecordingHost host;
    // The start fails, but the host still sees the start reads and then the close commands, none
    // of them tied to an instance.
    EXPECT_EQ(Start(host), ORV_START_FAILED);
    auto expected = StartReads();
    for (const auto& c : CloseCommands())
        expected.push_back(c);
    EXPECT_EQ(host.commands(true), expected);
    for (const auto& c : host.calls)
        EXPECT_EQ(c.instance, ORV_NO_INSTANCE);
    // Nothing is left behind: the same script's next open succeeds, and so does the start.
    RecordingHost again;
    // A later start succeeding shows the lock was freed.
    EXPECT_GT(Start(again), 0);
}

TEST_F(MarletPlugin, StartRefusesMissingArguments)
{
    RecordingHost host;
    const OrvReceiverInfo info = Info();
    // Each argument is left missing on its own, and each call fails before calling the host.
    EXPECT_EQ(Marlet().start(kHostWindow, nullptr, &RecordingHost::Callback, &host.flags), ORV_START_FAILED);
    EXPECT_EQ(Marlet().start(kHostWindow, &info, nullptr, &host.flags), ORV_START_FAILED);
    EXPECT_EQ(Marlet().start(kHostWindow, &info, &RecordingHost::Callback, nullptr), ORV_START_FAILED);
    EXPECT_TRUE(host.calls.empty());
    // None of them took the lock.
    EXPECT_GT(Start(host), 0);
}

}  // namespace
