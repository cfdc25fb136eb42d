// The CTCSS window through the frame's fakes: detection shown on the grid and the status bar, the
// target tone, scan control pokes, the tone-gated recording and the settings.
#include "suite/applets/ctcss/CTCSS.h"
#include "tests/suite/applets/ctcss/CTCSSTone.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/support/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include <gmock/gmock.h>

#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

// Each test builds its own window with Create, after SetUp has put in the fakes and the
// save-dialog handler. TearDown destroys a window that still exists, then restores the dialog
// handler and the services, so no test sees another's fakes.
class CTCSSForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // UseFakeServices fills in the null wave and dde pointers with the fakes that Deliver and
        // the scan test drive, and it sends their actions to log and their settings to store.
        UseFakeServices(&log, &store, &wave, &dde);
        // Lets the window's message pumping run Qt's pending events, so queued work is done before
        // a test checks the result.
        AppletServices().ProcessMessages = [] { QCoreApplication::processEvents(); };
        // Stands in for the save dialog. It keeps the name the window proposed in proposed,
        // replaces it with answer, and accepts only when answer is non-empty, so clearing answer
        // acts as a cancel.
        platform::SetDialogHandler([this](platform::TCommonDialog& d) {
            auto& save = static_cast<platform::TSaveDialog&>(d);
            proposed = save.FileName;
            save.FileName = answer;
            return !answer.empty();
        });
    }
    void Create()
    {
        form = std::make_unique<TCTCSSForm>(3);
        // A fixed clock set before FormCreate makes the proposed file name predictable. tm_mon
        // counts from zero and tm_year from 1900, so the name shows tm_mon + 1 and tm_year - 100.
        form->LocalTime = [] {
            std::tm t{};
            t.tm_mday = 9, t.tm_mon = 11, t.tm_year = 126, t.tm_hour = 8, t.tm_min = 59, t.tm_sec = 13;
            return t;
        };
        form->FormCreate();
    }
    void TearDown() override
    {
        // Tests that destroy and reset the window themselves leave form null, and it must not be
        // destroyed twice.
        if (form)
            form->FormDestroy();
        form.reset();
        // The handler captures this, so it must go before the fixture does.
        platform::SetDialogHandler(nullptr);
        // Puts back default services, so the next test's UseFakeServices starts from a plain set.
        AppletServices() = TAppletServices();
    }
    // Feeds one buffer as if it came from capture buffer 0.
    void Deliver(const std::vector<int16_t>& b) { wave->OnData(0, b.data(), b.size()); }
    // Counts only this exact log line, the scan poke; any other poke text does not count.
    long Pokes() const { return std::count(log.begin(), log.end(), "poke 7 ScanState 2 -1"); }

    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeDde* dde = nullptr;
    TFakeWaveIn* wave = nullptr;
    std::unique_ptr<TCTCSSForm> form;
    testsupport::TempDir tmp;
    // Initialised from tmp, which is declared just above it and so is constructed first.
    std::filesystem::path dir = tmp.path();
    // An empty answer makes the dialog handler report a cancel.
    std::string answer;
    std::string proposed;
};

TEST_F(CTCSSForm, StartsWithTheGridAndTheHotLink)
{
    Create();
    EXPECT_FALSE(form->Failed());
    EXPECT_EQ(form->ToneLabels.size(), 41u);
    EXPECT_EQ(form->ToneLabels[14]->text().toStdString(), "100.0Hz");
    // Labels run in rows of nine, so label 9 starts the second row in label 0's column and lies
    // wholly below label 8.
    EXPECT_EQ(form->ToneLabels[9]->x(), form->ToneLabels[0]->x());  // rows of nine
    EXPECT_GT(form->ToneLabels[9]->y(), form->ToneLabels[8]->y() + form->ToneLabels[8]->height() - 1);
    // 40 = 4 * 9 + 4, so the last label is fifth in its row, in label 4's column, and that row
    // holds labels 36 to 40.
    EXPECT_EQ(form->ToneLabels[40]->x(), form->ToneLabels[4]->x());  // the last row holds five
    EXPECT_EQ(form->TargetTone(), 0);
    // The selection frame sits 2 pixels outside the target label, here label 0 at start-up.
    EXPECT_EQ(form->SelectionShape->geometry(), form->ToneLabels[0]->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_THAT(log, ::testing::Contains("start 2x16384"));
    EXPECT_THAT(log, ::testing::Contains("advstart 7 ScanState 5000"));
    EXPECT_EQ(form->windowTitle().toStdString(), "CTCSS Decoder");
}

TEST_F(CTCSSForm, ShowsTheDetectedToneAndNoTone)
{
    Create();
    form->ToneLabelClick(14);
    // Label 14 is the 100.0 Hz tone, so this buffer hits the target.
    Deliver(CTCSSTone(100.0));
    EXPECT_EQ(form->StatusPanel0->text().toStdString(), "100.0Hz");
    EXPECT_EQ(TCTCSSForm::ShapeColor(form->ToneLabels[14]), QColor(255, 255, 0));  // the target: yellow
    Deliver(CTCSSTone(203.5));
    EXPECT_EQ(TCTCSSForm::ShapeColor(form->ToneLabels[34]), QColor(0, 255, 0));  // another: lime
    EXPECT_NE(TCTCSSForm::ShapeColor(form->ToneLabels[14]), QColor(255, 255, 0));
    // Silence clears the status bar but keeps the last lit label, 34, from the 203.5 Hz buffer.
    Deliver(std::vector<int16_t>(kCTCSSBlock, 0));
    EXPECT_EQ(form->StatusPanel0->text().toStdString(), "No tone");
    EXPECT_EQ(form->LitTone(), 34);
}

// With scan control on, each buffer that is not the target, silence included, sends one poke; the
// target tone sends none, and none are sent once the host reports that it is scanning.
TEST_F(CTCSSForm, ScanControlPokesUntilTheHostScans)
{
    Create();
    form->ToneLabelClick(14);
    Deliver(CTCSSTone(203.5));
    EXPECT_EQ(Pokes(), 0) << "scan control is off";
    form->CheckBox2->setChecked(true);
    Deliver(CTCSSTone(203.5));
    EXPECT_EQ(Pokes(), 1);
    Deliver(std::vector<int16_t>(kCTCSSBlock, 0));
    EXPECT_EQ(Pokes(), 2) << "a channel without a tone is skipped";
    Deliver(CTCSSTone(100.0));
    EXPECT_EQ(Pokes(), 2) << "the target stays";
    std::vector<uint8_t> one = {'1', 0};
    // The host advises ScanState as the zero-terminated text "1" on conversation 7; the window
    // acknowledges with DDE_FACK and from then on takes the host as scanning.
    EXPECT_EQ(form->DdeCallback({dde::XTYP_ADVDATA, 7, "Korvanta #3", "ScanState", one}), dde::DDE_FACK);
    EXPECT_TRUE(form->HostScanning());
    Deliver(CTCSSTone(203.5));
    EXPECT_EQ(Pokes(), 2);
}

TEST_F(CTCSSForm, RecordsOnlyTheTargetBuffers)
{
    std::filesystem::create_directories(dir);
    answer = (dir / "rec.wav").string();
    Create();
    form->ToneLabelClick(14);
    form->CheckBox1->setChecked(true);
    // The proposed name is the target label's text followed by the fixed clock's day and time.
    EXPECT_EQ(proposed, "100.0Hz D09-12-26 T08-59-13");
    ASSERT_TRUE(form->Recording());
    // Just after it is opened, the file holds only its 44-byte header.
    EXPECT_EQ(std::filesystem::file_size(answer), 44u);
    // Only buffers 0 and 3 are recorded. Buffer 1 is another tone, buffer 2 is silence, and buffer
    // 4 is the target tone at amplitude 100, too weak to count as the target. That gives 2 * 16384
    // bytes.
    const std::vector<std::vector<int16_t>> buffers = {CTCSSTone(100.0), CTCSSTone(203.5), std::vector<int16_t>(kCTCSSBlock, 0),
                                                       CTCSSTone(100.0), CTCSSTone(100.0, kCTCSSBlock, 100)};
    for (const auto& b : buffers)
        Deliver(b);
    // Kept whole while it grows: the header already counts what was written.
    EXPECT_EQ(std::filesystem::file_size(answer), 44u + 2u * 16384u);
    {
        std::ifstream open(answer, std::ios::binary);
        uint8_t head[44];
        open.read(reinterpret_cast<char*>(head), 44);
        // Read while the file is still open: the header already says 32768 bytes.
        EXPECT_EQ(TWaveFileHeader::FromBytes(head).DataSize, 32768u);
    }
    form->CheckBox1->setChecked(false);
    EXPECT_FALSE(form->Recording());
    const std::vector<uint8_t> bytes = testsupport::readBytes(answer);
    ASSERT_EQ(bytes.size(), 44u + 2u * 16384u);
    const TWaveFileHeader h = TWaveFileHeader::FromBytes(bytes.data());
    EXPECT_TRUE(h.IsMonoPcm16());
    EXPECT_EQ(h.SamplesPerSec, 11025u);
    EXPECT_EQ(h.DataSize, 32768u);
    EXPECT_EQ(h.RiffSize, 32768u + 36);
    // The data begins right after the header, low byte first, so byte 44 is the low byte of
    // buffers[0][0].
    EXPECT_EQ(bytes[44], uint8_t(uint16_t(buffers[0][0])));
    // The second recorded buffer, buffers[3], starts at 44 + 16384; its sample 1 starts 2 bytes
    // further in.
    EXPECT_EQ(bytes[44 + 16384 + 2], uint8_t(uint16_t(buffers[3][1])));
}

TEST_F(CTCSSForm, AnEmptyRecordingIsAHeaderAndACancelUnticks)
{
    std::filesystem::create_directories(dir);
    answer = (dir / "empty.wav").string();
    Create();
    form->CheckBox1->setChecked(true);
    // Unticking at once closes a file that is only the header.
    form->CheckBox1->setChecked(false);
    EXPECT_EQ(std::filesystem::file_size(answer), 44u);
    answer.clear();  // the dialog is cancelled
    form->CheckBox1->setChecked(true);
    // A cancelled dialog puts the tick back off and opens nothing.
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->Recording());
    EXPECT_TRUE(form->StatusPanel1->text().isEmpty());
}

TEST_F(CTCSSForm, AFileThatCannotBeCreatedUnticksAndSaysSo)
{
    // The parent folders do not exist, so creating the file fails.
    answer = (dir / "no" / "such" / "folder.wav").string();
    Create();
    platform::MessageBoxRecorder boxes;
    form->CheckBox1->setChecked(true);
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->Recording());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_THAT(boxes.boxes()[0].text, ::testing::StartsWith("Cannot create file"));
}

// The disk fills in the middle of a buffer: the part that got written is cut off, so the file holds
// exactly the data its header counts; the box is shown, and one line names the file and the reason
// and marks the run as failed (a warning box alone would not).
TEST_F(CTCSSForm, ADiskThatFillsLeavesAWholeRecordingAndFailsTheRun)
{
    std::filesystem::create_directories(dir);
    answer = (dir / "full.wav").string();
    const std::string mark = (dir / "error-shown").string();
    testsupport::ScopedEnv env("MSGBOX_ERROR_MARK", mark);
    Create();
    form->ToneLabelClick(14);
    form->CheckBox1->setChecked(true);
    ASSERT_TRUE(form->Recording());
    Deliver(CTCSSTone(100.0));
    Deliver(CTCSSTone(100.0));
    ASSERT_EQ(std::filesystem::file_size(answer), 44u + 2u * 16384u);
    platform::MessageBoxRecorder boxes;
    ::testing::internal::CaptureStderr();
    {
        // The size limit lets only 1000 of the third buffer's 16384 bytes fit, so the write fails
        // with EFBIG. The limit is lifted when the scope closes.
        testsupport::ScopedFileSizeLimit disk(44 + 2 * 16384 + 1000);
        Deliver(CTCSSTone(100.0));
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(form->Recording());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "The recording file could not be written and has been closed.");
    const std::vector<uint8_t> bytes = testsupport::readBytes(answer);
    ASSERT_GE(bytes.size(), 44u);
    const TWaveFileHeader h = TWaveFileHeader::FromBytes(bytes.data());
    // The partial third buffer is cut off, and the header still counts two buffers.
    EXPECT_EQ(h.DataSize, 2u * 16384u);
    EXPECT_EQ(bytes.size(), 44u + h.DataSize) << "the header counts exactly the data in the file";
    EXPECT_EQ(h.RiffSize, h.DataSize + 36);
    EXPECT_THAT(err, ::testing::HasSubstr(": cannot write \"" + answer + "\": " + std::strerror(EFBIG) +
                                          "; the recording keeps the 32768 bytes of sound before it, as its "
                                          "header says\n"));
    EXPECT_EQ(testsupport::readFile(mark), "write " + answer + "\n");
}

// A recording target that is not a plain file is refused at once with the box of a file that cannot
// be created, and a line that says what the path is; nothing waits for a reader of a FIFO.
TEST_F(CTCSSForm, ATargetThatIsNotAPlainFileIsRefusedAtOnce)
{
    Create();
    // Skips the "is larger" entries, because a large plain file is replaced like any other.
    for (const auto& n : testsupport::notPlainFiles(tmp, 1 << 20)) {
        if (n.why.rfind("is larger", 0) == 0)
            continue;  // a large plain file is replaced as any other
        const std::string path = n.path.string(), why = "it " + n.why;
        answer = path;
        platform::MessageBoxRecorder boxes;
        ::testing::internal::CaptureStderr();
        form->CheckBox1->setChecked(true);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(form->CheckBox1->isChecked()) << path;
        EXPECT_FALSE(form->Recording()) << path;
        ASSERT_EQ(boxes.boxes().size(), 1u) << path;
        EXPECT_EQ(boxes.boxes()[0].text, "Cannot create file \"" + path + "\"");
        EXPECT_THAT(err, ::testing::HasSubstr(": cannot create \"" + path + "\": " + why + "\n"));
        // Refusing a directory leaves it in place as a directory.
        if (n.what == "directory") {
            EXPECT_TRUE(std::filesystem::is_directory(n.path));
        }
    }
}

TEST_F(CTCSSForm, SettingsAreKeptAndTheTargetClamped)
{
    Create();
    form->ToneLabelClick(22);
    form->CheckBox2->setChecked(true);
    // FormDestroy writes the settings into the fake store.
    form->FormDestroy();
    form.reset();
    auto& key = store.keys["\\Software\\Korvanta Communications\\Quenda\\CTCSS"];
    EXPECT_EQ(key.at("TargetTone"), "22");
    EXPECT_EQ(key.at("Scan"), "1");
    EXPECT_EQ(key.at("Log"), "0");
    // Stored values are clamped to the 41 labels, 0 to 40: -3 gives 0, 99 gives 40, and 7 stays 7.
    for (auto [stored, target] : {std::pair{"-3", 0}, std::pair{"99", 40}, std::pair{"7", 7}}) {
        key["TargetTone"] = stored;
        Create();
        EXPECT_EQ(form->TargetTone(), target) << stored;
        // Each pass destroys the window, which writes the settings back, so Scan stays 1 from pass
        // to pass.
        EXPECT_TRUE(form->CheckBox2->isChecked());
        form->FormDestroy();
        form.reset();
    }
}

// A recording cut short by a kill is a whole WAV file holding every buffer recorded before it.
TEST(CTCSSRecording, SurvivesAKill)
{
    const testsupport::TempDir dir;
    const std::string path = (dir / "killed.wav").string();
    // The child program is found through KORVANTA_BUILD_DIR.
    const std::string child = std::string(std::getenv("KORVANTA_BUILD_DIR")) + "/bin/ctcss_record_child";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, stdout goes to the pipe before exec; if exec fails the child exits with 127
    // and prints nothing, so recorded stays 0.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(child.c_str(), child.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    long recorded = 0;
    char line[64];
    // Reads the child's running count until it reaches 6 or the pipe ends.
    while (recorded < 6 && std::fgets(line, sizeof line, lines))
        recorded = std::atol(line);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Also closes out[0], the read end that fdopen took over.
    std::fclose(lines);
    ASSERT_EQ(recorded, 6) << "the child did not record";
    const std::vector<uint8_t> bytes = testsupport::readBytes(path);
    ASSERT_GE(bytes.size(), 44u);
    const TWaveFileHeader h = TWaveFileHeader::FromBytes(bytes.data());
    EXPECT_TRUE(h.IsMonoPcm16());
    // The file length matches the header exactly, although the child was killed between buffers.
    EXPECT_EQ(bytes.size(), 44u + h.DataSize) << "the header counts exactly the data in the file";
    EXPECT_EQ(h.RiffSize, h.DataSize + 36);
    // More buffers may have been written between the sixth line and the kill, but only whole ones.
    EXPECT_GE(h.DataSize, 6u * 16384u);
    EXPECT_EQ(h.DataSize % 16384u, 0u);
}

}  // namespace
