// The ACARS applet window: generated audio through its capture decodes into the pane and the log,
// its own options change what is printed, and its settings are stored under its own value names.
#include "suite/applets/acars/ACARS.h"
#include "tools/siggen/Acars.h"
#include "suite/host/NewRichEdit.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/support/TestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Every form made by Make returns this text from its log's DateTimeText hook, so the log test can
// search the file for exact lines.
constexpr const char* kNow = "10/12/2026 14:05:09";

// Builds the capture audio: 2000 silent samples, then each message framed with a 64-bit pre-key,
// modulated at 44100 Hz and half amplitude, and followed by 4410 silent samples. A final 44100
// silent samples let the decoder finish the last message before the input ends.
std::vector<int16_t> audio(const std::vector<siggen::acars::Message>& messages)
{
    siggen::Samples s(2000, 0.0);
    for (const auto& m : messages) {
        const auto one = siggen::acars::modulate(siggen::acars::frameBits(m, 64), 44100, 0.5);
        s.insert(s.end(), one.begin(), one.end());
        s.resize(s.size() + 4410, 0.0);
    }
    s.resize(s.size() + 44100, 0.0);
    std::vector<int16_t> pcm(s.size());
    // Scales the modulator's floating-point samples by 32767 and rounds them to 16-bit PCM.
    for (size_t i = 0; i < s.size(); ++i)
        pcm[i] = int16_t(std::lround(s[i] * 32767));
    return pcm;
}

class ACARSApplet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members are passed by address, so each test reads the logged lines, the stored keys
        // and the capture device back through log, store and wave.
        UseFakeServices(&log, &store, &wave);
        TAppletServices& s = AppletServices();
        // Runs pending Qt events whenever the applet asks, so work the form posts is done before
        // the call returns.
        s.ProcessMessages = [] { QCoreApplication::processEvents(); };
        platform::Application::SetTitle("Korvanta Quenda");
    }
    void TearDown() override
    {
        // Destroys a form the test left alive, then resets the services to a default-constructed
        // value so no hook from this fixture outlives it.
        if (form)
            Destroy();
        AppletServices() = TAppletServices();
    }

    // Call only while no form is alive, because form is overwritten without being destroyed.
    // Non-empty values replace the whole stored key before FormCreate reads it; with no values,
    // whatever the previous form stored is read back.
    TACARSForm* Make(std::map<std::string, std::string> values = {})
    {
        if (!values.empty())
            store.keys[std::string(kSuiteKey) + "ACARS"] = std::move(values);
        form = new TACARSForm(2);
        // Set before FormCreate, so the line logging writes at creation already carries kNow.
        form->Log().DateTimeText = [] { return std::string(kNow); };
        form->FormCreate();
        return form;
    }
    void Destroy()
    {
        // The file and key checks run only after this, because the log's closing line and the
        // stored settings are expected once the form is destroyed.
        form->FormDestroy();
        delete form;
        form = nullptr;
    }
    // The audio in capture buffers of 4096 samples, as the sound input delivers them.
    void Feed(const std::vector<int16_t>& pcm)
    {
        // Every block handed on is full length, with the tail zero-padded: 10000 samples give
        // blocks at 0, 4096 and 8192, the last with 1808 samples and 2288 zeros.
        for (size_t at = 0; at < pcm.size(); at += 4096) {
            std::vector<int16_t> block(4096, 0);
            std::copy(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 4096), block.begin());
            wave->OnData(0, block.data(), block.size());
        }
    }
    std::string pane() const { return form->RE1()->Text().toStdString(); }
    // operator[] creates an empty map for the key if none is stored yet.
    std::map<std::string, std::string>& key() { return store.keys[std::string(kSuiteKey) + "ACARS"]; }

    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeWaveIn* wave = nullptr;
    platform::MessageBoxRecorder boxes;
    testsupport::TempDir dir;
    TACARSForm* form = nullptr;
};

siggen::acars::Message message(const std::string& address, const std::string& label, const std::string& text)
{
    siggen::acars::Message m;
    m.address = address;
    m.label = label;
    m.text = text;
    return m;
}

TEST_F(ACARSApplet, CaptureFormatMenusAndStatus)
{
    Make();
    ASSERT_FALSE(form->Failed());
    EXPECT_NE(std::find(log.begin(), log.end(), "start 64x8192"), log.end());
    EXPECT_EQ(form->windowTitle().toStdString(), "Aircraft Communications Addressing and Reporting System (ACARS)");
    std::vector<std::string> items;
    // Only visible actions are listed, and separators appear as "-", so hidden items do not affect
    // the expected list.
    for (QAction* a : form->OptionsMenu()->actions())
        if (a->isVisible())
            items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"&Pause", "&Log to file...", "-", "Parity Filter", "Syntax Check",
                                               "Labels Details", "Message No. Details", "Registration Details",
                                               "Flight ID details", "-", "&Toolbar"}));
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "Stand by");
}

TEST_F(ACARSApplet, MessagesDecodeIntoThePaneWithDetails)
{
    // The stored value names differ from the menu texts, for example "Message Number Details" for
    // "Message No. Details".
    Make({{"Labels Details", "1"}, {"Registration Details", "1"}, {"Message Number Details", "1"},
          {"Flight ID Details", "1"}});
    Feed(audio({message(".G-ABCD", "H1", "M01ABA0123HELLO WORLD"), message(".VPLAB", "ZZ", "F22AAA0042SECOND")}));
    // Messages are separated by a blank line, and none follows the last one.
    EXPECT_EQ(pane(), "ACARS Mode: 2  Aircraft registration: .G-ABCD - United Kingdom  Acknowledge: No\n"
                      "Message label: H1 - Message to/from terminal  Block id: 1\n"
                      "Message no: M01A - Management Unit\n"
                      "Flight id: BA0123 - British Airways\n"
                      "Message: HELLO WORLD\n\n"
                      "ACARS Mode: 2  Aircraft registration: .VPLAB  - Antigua  Acknowledge: No\n"
                      "Message label: ZZ - Unknown  Block id: 1\n"
                      "Message no: F22A - Flight Management Computer\n"
                      "Flight id: AA0042 - American Airlines\n"
                      "Message: SECOND");
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "Stand by");
    // "&New" clears the pane and the next message starts without a separator.
    form->New1Click();
    Feed(audio({message(".N12345", "Q0", "S01AUS0001")}));
    EXPECT_EQ(pane().substr(0, 13), "ACARS Mode: 2");
}

TEST_F(ACARSApplet, OptionsFilterAndCheck)
{
    Make();
    auto bad = message(".N12345", "H1", "M01AXX1234X");
    // The syntax check drops a message whose STX is missing; the parity filter one with a bad character.
    auto bits = siggen::acars::frameBits(bad, 64);
    // The flipped bit sits after 64 pre-key bits and 17 eight-bit characters: 64 + 136 = 200, the
    // lowest bit of character 17.
    bits[64 + 8 * (4 + 13)] ^= 1;  // STX (0x02) becomes ETX (0x03) with even parity: the message ends there
    form->SyntaxCheck1->setChecked(true);
    form->ParityFilter1->setChecked(true);
    // Built like audio(), but with a 1000-sample lead, a single message and no gap before the
    // closing second of silence.
    siggen::Samples s(1000, 0.0);
    const auto one = siggen::acars::modulate(bits, 44100, 0.5);
    s.insert(s.end(), one.begin(), one.end());
    s.resize(s.size() + 44100, 0.0);
    std::vector<int16_t> pcm(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        pcm[i] = int16_t(std::lround(s[i] * 32767));
    Feed(pcm);
    EXPECT_EQ(pane(), "");
    form->ParityFilter1->setChecked(false);
    form->SyntaxCheck1->setChecked(false);
    Feed(pcm);
    // Fourteen characters: printed up to the block id.
    EXPECT_EQ(pane(), "ACARS Mode: 2  Aircraft registration: .N12345  Acknowledge: No\nMessage label: H1  Block id: 1");
    // The syntax check alone drops it too: the fourteenth character is no STX.
    form->New1Click();
    form->SyntaxCheck1->setChecked(true);
    Feed(pcm);
    EXPECT_EQ(pane(), "");
}

TEST_F(ACARSApplet, LogGetsTheDateLineAndTheFields)
{
    const std::string file = (dir / "acars.log").string();
    Make({{"Log", "1"}, {"Log File Name", file}});
    ASSERT_TRUE(form->Logging());
    Feed(audio({message(".G-ABCD", "H1", "M01ABA0123LOGGED")}));
    Destroy();
    const std::string text = testsupport::readFile(file);
    EXPECT_NE(text.find(std::string("Logging started ") + kNow), std::string::npos);
    // Log lines end in CRLF, unlike the pane, and carry no detail suffixes because no details
    // option is set here.
    EXPECT_NE(text.find(std::string(kNow) + "\r\nACARS Mode: 2  Aircraft registration: .G-ABCD  Acknowledge: No"
                        "\r\nMessage label: H1  Block id: 1\r\nMessage no: M01A\r\nFlight id: BA0123\r\nMessage: LOGGED"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Logging stopped"), std::string::npos);
}

TEST_F(ACARSApplet, SettingsUseTheAppletsOwnNames)
{
    Make();
    form->ParityFilter1->setChecked(true);
    form->FlightDetails1->setChecked(true);
    Destroy();
    const auto& k = key();
    for (const char* name : {"Left", "Top", "Width", "Height", "Log", "Log File Name", "Paused", "Toolbar",
                             "Parity Filter", "Syntax Check", "Labels Details", "Message Number Details",
                             "Registration Details", "Flight ID Details"})
        EXPECT_EQ(k.count(name), 1u) << name;
    EXPECT_EQ(k.at("Parity Filter"), "1");
    EXPECT_EQ(k.at("Flight ID Details"), "1");
    EXPECT_EQ(k.at("Syntax Check"), "0");
    // No file name was ever set, so the stored name is the default one.
    EXPECT_EQ(k.at("Log File Name"), "ACARS.LOG");
    // Checks that position is stored only under the applet's own name "Left".
    EXPECT_EQ(k.count("LeftPosition"), 0u);
    // Read back at the next start.
    Make();
    EXPECT_TRUE(form->ParityFilter1->isChecked());
    EXPECT_TRUE(form->FlightDetails1->isChecked());
    EXPECT_FALSE(form->LabelsDetails1->isChecked());
}

TEST_F(ACARSApplet, PausedWindowDecodesNothing)
{
    // The paused state comes from settings alone, and the status panel shows it from the start.
    Make({{"Paused", "1"}});
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), "Paused");
    Feed(audio({message(".G-ABCD", "H1", "M01ABA0123HELLO")}));
    EXPECT_EQ(pane(), "");
}

} // namespace
