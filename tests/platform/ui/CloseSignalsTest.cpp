#include "platform/ui/CloseSignals.h"

#include "tests/support/EventPump.h"

#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

using platform::CloseSignals;

namespace {

template <typename Cond>
bool PumpUntil(Cond cond)
{
    return testsupport::pumpUntil(cond, 30000);
}

struct SignalCase {
    const char* name;
    int signal;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CloseSignalsTest : public ::testing::TestWithParam<SignalCase> {};

extern "C" void MarkOwnHandler(int) {}

// The first signal closes from the event loop, any after it ends at once; the handling the program
// had before is given back after.
TEST_P(CloseSignalsTest, FirstSignalClosesFromTheLoopTheNextEndsAtOnce)
{
    const SignalCase c = GetParam();
    struct sigaction own = {}, before = {};
    own.sa_handler = MarkOwnHandler;
    ASSERT_EQ(::sigaction(c.signal, &own, &before), 0);
    std::vector<int> closes, nows;
    {
        CloseSignals catcher([&](int s) { closes.push_back(s); }, [&](int s) { nows.push_back(s); });
        ASSERT_TRUE(catcher.installed());
        EXPECT_EQ(CloseSignals::Received(), 0);
        ASSERT_EQ(::raise(c.signal), 0);
        EXPECT_EQ(CloseSignals::Received(), c.signal) << "known as soon as it came";
        EXPECT_TRUE(closes.empty()) << "the close runs from the loop, not in the handler";
        ASSERT_TRUE(PumpUntil([&] { return !closes.empty(); }));
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_TRUE(PumpUntil([&] { return !nows.empty(); }));
        EXPECT_EQ(closes, std::vector<int>{c.signal});
        EXPECT_EQ(nows, std::vector<int>{SIGINT});
        EXPECT_EQ(CloseSignals::Received(), c.signal) << "the first one is the one that closed";
        EXPECT_EQ(CloseSignals::ExitStatus(c.signal), c.status);
        EXPECT_TRUE(CloseSignals::ClosedBySignal(c.status, false));
        EXPECT_TRUE(CloseSignals::ClosedBySignal(c.signal, true));
    }
    struct sigaction after = {};
    ::sigaction(c.signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, &MarkOwnHandler);
    ::sigaction(c.signal, &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Each, CloseSignalsTest,
                         ::testing::Values(SignalCase{"Int", SIGINT, 130}, SignalCase{"Term", SIGTERM, 143},
                                           SignalCase{"Hup", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CloseSignals, OtherStatusesAndSignalsAreNotACloseBySignal)
{
    for (int code : {0, 1, 2, 4, 128, 137, 139})
        EXPECT_FALSE(CloseSignals::ClosedBySignal(code, false)) << code;
    for (int signal : {SIGKILL, SIGSEGV, SIGABRT})
        EXPECT_FALSE(CloseSignals::ClosedBySignal(signal, true)) << signal;
}

// A signal ignored when the program started (nohup) stays ignored; the others are caught.
TEST(CloseSignals, ASignalIgnoredBeforeStaysIgnored)
{
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    std::vector<int> closes;
    {
        CloseSignals catcher([&](int s) { closes.push_back(s); });
        ASSERT_EQ(::raise(SIGHUP), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(CloseSignals::Received(), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(PumpUntil([&] { return !closes.empty(); }));
        EXPECT_EQ(closes, std::vector<int>{SIGTERM});
    }
    ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
