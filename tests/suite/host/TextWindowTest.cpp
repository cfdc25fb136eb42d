// The text decoder window the packet, DTMF and ACARS applets share: menus, appending and logging,
// saving and opening, find, printing, the font dialog, settings, and the failures a user can cause.
#include "suite/host/FontCombo.h"
#include "suite/host/MyFontDialog.h"
#include "suite/host/NewRichEdit.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/support/TestSupport.h"
#include "tests/suite/host/TextWindowApplets.h"

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Rtf.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPrinter>
#include <QTextBlock>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace textwindow;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Make points the log's DateTimeText at this, so every log header and footer carries it and log
// files can be compared byte for byte.
constexpr const char* kNow = "10/12/2026 14:05:09";
// The PDF tools the print test reads its output with (scripts/deps installs them).
constexpr const char* kPdfToText = "/usr/bin/pdftotext";
constexpr const char* kPdfInfo = "/usr/bin/pdfinfo";

// The lines of a menu: caption and shortcut, "-" for a separator, "name>" for a submenu.
std::vector<std::string> menuLines(const QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        // Hidden actions are skipped, so an item an applet hides is not in the expected lines.
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out.push_back("-");
            continue;
        }
        std::string line = a->text().toStdString();
        if (a->menu())
            line += ">";
        // The shortcut follows a tab in portable text, e.g. "&New\tCtrl+N".
        if (!a->shortcut().isEmpty())
            line += "\t" + a->shortcut().toString(QKeySequence::PortableText).toStdString();
        out.push_back(line);
    }
    return out;
}

// Text, colour and style of the pane's runs (the font is the pane's concern).
std::string runsOf(const std::vector<RtfRun>& runs)
{
    std::string out;
    for (const RtfRun& r : runs) {
        char head[32];
        // The colour as six hex digits of the stored value, so clBlue prints as FF0000 and clRed
        // as 0000FF in the expectations below; the style as the flag sum, e.g. fsBold | fsItalic
        // as 3.
        std::snprintf(head, sizeof head, "[%06X %u]", r.Color, r.Style);
        out += head + r.Text.toStdString();
    }
    return out;
}

// What the dialog handler records of each common dialog; filter, default extension, file name and
// options only for open and save dialogs.
struct DialogSeen {
    DialogKind kind;
    std::string filter, defaultExt, title, fileName;
    unsigned options = 0;
};

class TextWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // wave receives the last sound input made, which is the one the window under test opens,
        // so tests can feed it buffers through OnData.
        UseFakeServices(&log, &store, &wave);
        TAppletServices& s = AppletServices();
        s.ShowHelpContext = [this](int context) { helpContexts.push_back(context); };
        // Lets the window pump Qt's event queue.
        s.ProcessMessages = [] { QCoreApplication::processEvents(); };
        // This title is the caption of error boxes and part of the printed document's title.
        Application::SetTitle("Korvanta Quenda");
        // Every common dialog is recorded, then answered by the front of answers; with nothing
        // queued the handler returns false, which the window takes as a cancelled dialog.
        SetDialogHandler([this](TCommonDialog& d) {
            DialogSeen seen{d.Kind(), {}, {}, d.Title, {}, 0};
            if (auto* o = dynamic_cast<TOpenDialog*>(&d)) {
                seen.filter = o->Filter;
                seen.defaultExt = o->DefaultExt;
                seen.fileName = o->FileName;
                seen.options = o->Options;
            }
            dialogs.push_back(seen);
            if (answers.empty())
                return false;
            auto answer = std::move(answers.front());
            answers.pop_front();
            return answer(d);
        });
    }
    void TearDown() override
    {
        // The handler is removed and the services reset so no later test reaches lambdas that
        // capture this fixture.
        SetDialogHandler(nullptr);
        AppletServices() = TAppletServices();
    }

    // A window of the kind with its settings key holding these values, created as the frame creates it.
    TTestTextApplet* Make(Kind kind, std::map<std::string, std::string> values = {})
    {
        // Values go into the applet's key before it is made, so FormCreate reads them; without
        // values the store is left alone and the window reads its defaults or what an earlier
        // window wrote.
        if (!values.empty())
            store.keys[std::string(kSuiteKey) + Traits(kind).KeyName] = std::move(values);
        auto* a = new TTestTextApplet(3, kind);
        // Set before FormCreate, because FormCreate can already start a stored log and write its
        // header with the time.
        a->Log().DateTimeText = [] { return std::string(kNow); };
        a->FormCreate();
        // windows owns the window; Destroy calls FormDestroy, which writes settings and stops any
        // log, and then deletes it, so files and keys are checked after Destroy.
        windows.emplace_back(a);
        return a;
    }
    void Destroy(TTestTextApplet* a)
    {
        a->FormDestroy();
        // Only that window's pointer is reset; its slot stays, empty.
        for (auto& w : windows)
            if (w.get() == a)
                w.reset();
    }

    // Answers the next file dialog with this name (and filter index).
    void AnswerFile(const std::string& name, int filterIndex = 1)
    {
        // FilterIndex counts from 1: 1 is the dialog's first filter, 2 the second.
        answers.push_back([name, filterIndex](TCommonDialog& d) {
            auto& o = dynamic_cast<TOpenDialog&>(d);
            o.FileName = name;
            o.FilterIndex = filterIndex;
            return true;
        });
    }
    void AnswerPrint(const std::string& pdf, bool selection = false)
    {
        answers.push_back([pdf, selection](TCommonDialog& d) {
            auto& p = dynamic_cast<TPrintDialog&>(d);
            p.Printer().setOutputFormat(QPrinter::PdfFormat);
            p.Printer().setOutputFileName(QString::fromStdString(pdf));
            // A selection is asked for only when the dialog offers one.
            p.Selection = selection && p.OfferSelection;
            return true;
        });
    }
    void Find(TTestTextApplet* a, const std::string& text, unsigned options = frDown)
    {
        // The dialog's text and options are set directly and the window's find handler called,
        // without the dialog being shown.
        TFindDialog& d = a->FindDialog();
        d.FindText = text;
        d.Options = options;
        a->FindDialogFind(d);
    }
    // The text the pane holds, line ends as '\n'.
    static std::string paneText(TTestTextApplet* a) { return a->RE1()->Text().toStdString(); }

    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeWaveIn* wave = nullptr;
    std::vector<int> helpContexts;
    std::vector<DialogSeen> dialogs;
    // One answer per expected dialog, used in order.
    std::deque<std::function<bool(TCommonDialog&)>> answers;
    MessageBoxRecorder boxes;
    TempDir dir;
    // Declared last, so any windows still held are destroyed before the other members.
    std::vector<std::unique_ptr<TTestTextApplet>> windows;
};

TEST_F(TextWindow, MenusToolBarAndStatusPanelsOfEachApplet)
{
    struct Case {
        Kind kind;
        std::vector<std::string> edit, options, help, panels;
        bool toolbarPopup;
    };
    // Every applet has this same File menu.
    const std::vector<std::string> file = {"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save...\tCtrl+S", "-",
                                           "&Print...\tCtrl+P", "-", "E&xit\tAlt+X"};
    for (const Case& c : std::vector<Case>{
             {Kind::Packet,
              {"&Cut\tCtrl+X", "&Copy\tCtrl+C", "&Delete\tDel", "-", "&Find...\tCtrl+F"},
              {"&Pause", "&Log to file...", "-", "&Toolbar", "-", "300 bps (HF)", "1200 bps (VHF)"},
              {"&Contents\tF1", "-", "&About..."},
              {"Active", "1200 bps", "Stand by", "", ""},
              false},
             {Kind::Dtmf,
              {"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Delete\tDel", "-", "&Find...\tCtrl+F"},
              {"&Pause", "&Log to file...", "-", "&Font...", "&Toolbar", "-", "&Decoding>"},
              {"&Contents\tF1", "-", "&About..."},
              {"Active", ""},
              true},
             {Kind::Acars,
              {"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Delete\tDel", "-", "&Find...\tCtrl+F"},
              {"&Pause", "&Log to file...", "-", "Parity Filter", "Syntax Check", "Labels Details",
               "Message No. Details", "Registration Details", "Flight ID details", "-", "&Toolbar"},
              {"&Contents\tF1", "-", "&About"},
              {"Stand by", ""},
              true},
         }) {
        TTestTextApplet* a = Make(c.kind);
        ASSERT_FALSE(a->Failed());
        std::vector<std::string> titles;
        for (QAction* m : a->menuBar()->actions())
            titles.push_back(m->text().toStdString());
        EXPECT_THAT(titles, ElementsAre("&File", "&Edit", "&Options", "&Help"));
        const QList<QAction*> bar = a->menuBar()->actions();
        EXPECT_EQ(menuLines(bar[0]->menu()), file);
        EXPECT_EQ(menuLines(bar[1]->menu()), c.edit);
        EXPECT_EQ(menuLines(bar[2]->menu()), c.options);
        EXPECT_EQ(menuLines(bar[3]->menu()), c.help);
        EXPECT_THAT(menuLines(a->findChild<QMenu*>("PopupMenu1")),
                    ElementsAre("Cu&t", "&Copy", "&Delete", "-", "Select &All"));
        std::vector<std::string> hints;
        for (QAction* t : a->ToolBar1()->actions())
            hints.push_back(t->isSeparator() ? "|" : t->toolTip().toStdString());
        EXPECT_THAT(hints, ElementsAre("New", "Open", "Save", "|", "Print", "|", "Cut", "Copy", "|", "Find"));
        // Only the DTMF and ACARS windows have a toolbar popup.
        EXPECT_EQ(a->findChild<QMenu*>("ToolbarPopup") != nullptr, c.toolbarPopup);
        std::vector<std::string> panels;
        // The packet window has five status panels, DTMF and ACARS two; panel 0 of a new ACARS
        // window reads "Stand by" rather than "Active".
        for (size_t i = 0; i < c.panels.size(); ++i)
            panels.push_back(a->StatusPanel(static_cast<int>(i))->text().toStdString());
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(a->windowTitle(), a->Config().Caption);
        // The applet's own items reach it by their handlers' names.
        const std::string own = a->Config().OwnOptions.front().Items.empty()
                                    ? a->Config().OwnOptions.front().Name
                                    : a->Config().OwnOptions.front().Items.back().Name;
        a->MenuAction(own)->trigger();
        EXPECT_THAT(a->ownClicks, ElementsAre(own));
        Destroy(a);
    }
}

TEST_F(TextWindow, ItemsAddedByTheAppletFollowItsRecordedOnesInTheirPlace)
{
    TTestTextApplet* a = Make(Kind::Acars);
    // The window is the action's parent.
    auto* extra = new QAction(QStringLiteral("Extra"), a);
    a->AddOwnOption(extra);
    a->AddOwnOptionMenu(QStringLiteral("More"))->addAction(QStringLiteral("Inside"));
    const std::vector<std::string> lines = menuLines(a->OptionsMenu());
    ASSERT_GE(lines.size(), 5u);
    // The added action and submenu follow the recorded items ("Flight ID details") in the order
    // added, and come before the separator and Toolbar.
    EXPECT_THAT(std::vector<std::string>(lines.end() - 5, lines.end()),
                ElementsAre("Flight ID details", "Extra", "More>", "-", "&Toolbar"));
    Destroy(a);
}

TEST_F(TextWindow, AddTextAppendsColouredRunsAndLogsEverythingAsPassed)
{
    const std::string logFile = (dir / "out.log").string();
    // Log on with a file name in the stored key, so FormCreate opens the log and writes its
    // header.
    TTestTextApplet* a = Make(Kind::Packet, {{"Log", "1"}, {"LogFileName", logFile}});
    a->AddText("N0CALL", clBlue, 0);
    a->AddText(" [CRC Error]", clRed, fsBold | fsItalic);
    a->AddText(" under", clGreen, fsUnderline);
    a->AddText(" struck", clMaroon, fsStrikeOut);
    // "\xE9" is a Windows-1252 byte: the pane shows it as é (C3 A9 in UTF-8), while the log gets
    // the byte as passed.
    a->AddText("\r\ncaf\xE9", clBlack, 0);
    // A paragraph break takes the format of the text before it.
    EXPECT_EQ(runsOf(a->RE1()->Runs()), "[FF0000 0]N0CALL[0000FF 3] [CRC Error][008000 4] under[000080 8] struck\n"
                                        "[000000 0]caf\xC3\xA9");
    Destroy(a);
    // Read after Destroy because the footer is written then: header "\r\nLogging started
    // <time>.\r\n\r\n", each text as passed with its "\r\n", then "\r\n\r\nLogging stopped
    // <time>.\r\n".
    EXPECT_EQ(readFile(logFile), std::string("\r\nLogging started ") + kNow + ".\r\n\r\n" +
                                     "N0CALL [CRC Error] under struck\r\ncaf\xE9" + "\r\n\r\nLogging stopped " +
                                     kNow + ".\r\n");
}

TEST_F(TextWindow, HeadlessThePanesTextAlsoGoesToStandardOutputWithPlainLineEnds)
{
    // With the variable at "1" the pane's text, ShowText's included, also goes to standard output
    // as UTF-8 with "\n" line ends; at "0" nothing goes there.
    for (const std::string headless : {"1", "0"}) {
        testsupport::ScopedEnv env("KORVANTA_HEADLESS", headless);
        TTestTextApplet* a = Make(Kind::Acars);
        ::testing::internal::CaptureStdout();
        a->AddText("N0CALL", clBlue, 0);
        a->AddText(" [CRC Error]\r\ncaf\xE9\r\n", clRed, fsBold);
        a->ShowText(QStringLiteral("pane only\r\n"), clBlack, 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, headless == "1" ? "N0CALL [CRC Error]\ncaf\xC3\xA9\npane only\n" : "") << headless;
        Destroy(a);
    }
}

TEST_F(TextWindow, PacketWindowShowsNoLineBreakOnAnEmptyPaneOrAfterAnEmptyLine)
{
    struct Case {
        Kind kind;
        std::vector<std::string> items;
        std::string pane;
    };
    // In the packet window a lone "\r\n" shows nothing on an empty pane or right after another
    // break: A, break, break, B gives "A\nB". The DTMF window keeps every break.
    for (const Case& c : std::vector<Case>{
             {Kind::Packet, {"\r\n"}, ""},
             {Kind::Packet, {"A", "\r\n", "\r\n", "B"}, "A\nB"},
             {Kind::Packet, {"A", "\r\n", "B", "\r\n", "\r\n", "\r\n", "C"}, "A\nB\nC"},
             {Kind::Packet, {"A", "\r\nB"}, "A\nB"},  // longer texts are always shown
             {Kind::Dtmf, {"\r\n", "\r\n", "1"}, "\n\n1"},
         }) {
        const std::string logFile = (dir / "cr.log").string();
        // Removed first because Start adds to an existing file, as the log test below shows, and
        // each case checks only its own items.
        std::filesystem::remove(logFile);
        TTestTextApplet* a = Make(c.kind);
        ASSERT_TRUE(a->Log().Start(logFile));
        std::string all;
        for (const std::string& item : c.items) {
            a->AddText(item, clBlack, 0);
            all += item;
        }
        EXPECT_EQ(paneText(a), c.pane);
        a->Log().Stop();
        EXPECT_NE(readFile(logFile).find(all), std::string::npos) << "the log receives every item";
        Destroy(a);
    }
}

TEST_F(TextWindow, RunsWithColoursSurviveSavingAsRichTextAndOpening)
{
    TTestTextApplet* a = Make(Kind::Acars);
    a->AddText("plain ", clBlack, 0);
    a->AddText("bold red", clRed, fsBold);
    a->AddText(" italic green", clGreen, fsItalic);
    a->AddText("\r\nunderlined blue", clBlue, fsUnderline);
    a->AddText(" struck maroon \xA9", clMaroon, fsStrikeOut);
    const std::string before = runsOf(a->RE1()->Runs());
    const std::string rtf = (dir / "saved.rtf").string();
    // Filter index 1, so the file is saved as rich text.
    AnswerFile(rtf);
    a->Save1Click();
    // rfind from position 0 matches only at the start: the file must begin with "{\rtf1".
    EXPECT_EQ(readFile(rtf).rfind("{\\rtf1", 0), 0u);
    // New clears the pane and calls the applet's NewExtras once.
    a->New1Click();
    EXPECT_EQ(a->news, 1);
    EXPECT_EQ(paneText(a), "");
    AnswerFile(rtf);
    a->Open1Click();
    // Text, colours and styles read back as saved, and no box was shown.
    EXPECT_EQ(runsOf(a->RE1()->Runs()), before);
    EXPECT_TRUE(boxes.boxes().empty());
    Destroy(a);
}

// A save the disk takes only part of is said to be unwritten.
TEST_F(TextWindow, ASaveTheDiskCannotHoldIsAWriteError)
{
    TTestTextApplet* a = Make(Kind::Dtmf);
    a->AddText("more text than the disk has room for", clBlack, 0);
    const std::string file = (dir / "full.txt").string();
    AnswerFile(file, 2);
    {
        // Files may grow to 10 bytes within this scope, so only part of the 36-byte text is
        // written; the limit is lifted before the box is checked.
        testsupport::ScopedFileSizeLimit full(10);
        a->Save1Click();
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot write the file \"" + file + "\".");
    Destroy(a);
}

TEST_F(TextWindow, SavesPlainTextWhenItsFilterOrATextNameIsChosen)
{
    struct Case {
        std::string name;
        int filterIndex;
        bool plain;
    };
    // Plain text when the second filter is chosen or the name ends in .txt in any case; "c.log" is
    // plain only through its filter, and "e" with no extension under the first filter is rich
    // text.
    for (const Case& c : std::vector<Case>{{"a.txt", 2, true},
                                           {"b.TXT", 1, true},
                                           {"c.log", 2, true},
                                           {"d.rtf", 1, false},
                                           {"e", 1, false}}) {
        TTestTextApplet* a = Make(Kind::Dtmf);
        a->AddText("123", clBlack, 0);
        a->AddText("\r\n", clBlack, 0);
        a->AddText("4\xE9#", clRed, fsBold);
        const std::string file = (dir / c.name).string();
        AnswerFile(file, c.filterIndex);
        a->Save1Click();
        // Plain text is written with CRLF line ends and the é as one Windows-1252 byte.
        if (c.plain)
            EXPECT_EQ(readFile(file), "123\r\n4\xE9#") << c.name;
        else
            EXPECT_EQ(readFile(file).rfind("{\\rtf1", 0), 0u) << c.name;
        Destroy(a);
    }
    // Characters without a Windows-1252 byte are kept, in UTF-8, and read back as they were.
    TTestTextApplet* a = Make(Kind::Dtmf);
    // The first character has no Windows-1252 byte, so the whole file is written as UTF-8, the é
    // as two bytes as well.
    a->RE1()->SetRuns({RtfRun{QString::fromUtf8("\xE4\xB8\xAD caf\xC3\xA9"), clBlack, 0, {}, 0}});
    const std::string file = (dir / "wide.txt").string();
    AnswerFile(file, 2);
    a->Save1Click();
    EXPECT_EQ(readFile(file), "\xE4\xB8\xAD caf\xC3\xA9");
    AnswerFile(file);
    a->Open1Click();
    EXPECT_EQ(paneText(a), "\xE4\xB8\xAD caf\xC3\xA9");
    Destroy(a);
}

// What Save writes as plain text, Open reads back as the same text: also a text whose Windows-1252
// bytes happen to be valid UTF-8, one that begins like rich text or with a byte-order mark, and
// one with a no-break space. A text that Windows-1252 holds and gives back is still written in it.
TEST_F(TextWindow, PlainTextSavedOpensAsTheSameText)
{
    struct Case {
        const char* text;  // UTF-8
        const char* cp1252;  // the bytes written when they are Windows-1252; nullptr otherwise
    };
    for (const Case& c : std::vector<Case>{
             {"\xC3\xA9\xC2\xA9\xC2\xA9", nullptr},                           // E9 A9 A9 is one UTF-8 character
             {"CAF\xC3\x89\xE2\x80\x99S MENU", nullptr},                       // C9 92 is one as well
             {"CAF\xC3\x89 \xE2\x82\xAC 5\nline", "CAF\xC9 \x80 5\r\nline"},  // no UTF-8 in these bytes
             {"plain ASCII\n\nend", "plain ASCII\r\n\r\nend"},
             {"{\\rtf1 not rich}", nullptr},
             {" \n{\\rtf1\\ansi x}", nullptr},
             {"\xEF\xBB\xBFmark first", nullptr},
             {"\xC3\xAF\xC2\xBB\xC2\xBFx", nullptr},                           // EF BB BF in Windows-1252
             {"no\xC2\xA0" "break", "no\xA0" "break"},
             {"\xE4\xB8\xAD caf\xC3\xA9", nullptr},
         }) {
        TTestTextApplet* a = Make(Kind::Acars);
        const QString text = QString::fromUtf8(c.text);
        a->RE1()->SetRuns({RtfRun{text, clBlack, 0, {}, 0}});
        const std::string file = (dir / "round.txt").string();
        AnswerFile(file, 2);
        a->Save1Click();
        // Only cases with cp1252 check the written bytes; the others check only that Open reads
        // back the same text.
        if (c.cp1252) {
            EXPECT_EQ(readFile(file), c.cp1252) << c.text;
        }
        a->New1Click();
        AnswerFile(file);
        a->Open1Click();
        // RtfPlainText gives the pane's text with "\n" line ends, so the CRLF written on saving
        // must come back as "\n".
        EXPECT_EQ(RtfPlainText(a->RE1()->Runs()), text) << c.text << " written as " << readFile(file);
        // Cumulative over the cases: no case may show any box.
        EXPECT_TRUE(boxes.boxes().empty());
        Destroy(a);
    }
}

// Files the system wrote before, in Windows-1252, open as the text they hold.
TEST_F(TextWindow, OldWindows1252FilesOpenAsTheirText)
{
    TTestTextApplet* a = Make(Kind::Dtmf);
    const std::string file = (dir / "old.txt").string();
    // A lone CR also ends a line, as CRLF does; bytes 80, 93 and 94 come out as their Windows-1252
    // characters and E9 as é.
    writeFile(file, "CAF\xC9 \x80\x93\x94 5\r\n\xE9t\xE9\rfin");
    AnswerFile(file);
    a->Open1Click();
    EXPECT_EQ(paneText(a), "CAF\xC3\x89 \xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D 5\n\xC3\xA9t\xC3\xA9\nfin");
    Destroy(a);
}

TEST_F(TextWindow, DialogsCarryTheFiltersExtensionsAndTitlesOfEachApplet)
{
    struct Case {
        Kind kind;
        std::string saveFilter, saveTitle, logFilter, logTitle, logName;
        unsigned saveOptions;
    };
    // No answers are queued, so all three dialogs are cancelled and only what they open with is
    // checked; the Open dialog is the same for every applet, the save and log dialogs differ.
    for (const Case& c : std::vector<Case>{
             {Kind::Packet, "Rich Text Format (*.rtf)|*.rtf|Plain text (*.txt)|*.txt", "", "*.log|*.log|*.txt|*.txt",
              "", "PACKET.LOG", ofOverwritePrompt},
             {Kind::Dtmf, "Rich Text Format (*.rtf)|*.rtf|Text only (*.txt)|*.txt", "Save POCSAG Decodings",
              "Log File (*.log)|*.log|Text File (*.txt)|*.txt", "Save To Log File", "DTMF.LOG",
              ofOverwritePrompt | ofPathMustExist},
             {Kind::Acars, "Rich Text Format (*.rtf)|*.rtf|Plain text (*.txt)|*.txt", "", "*.log|*.log|*.txt|*.txt", "",
              "ACARS.LOG", ofOverwritePrompt},
         }) {
        TTestTextApplet* a = Make(c.kind);
        dialogs.clear();
        a->Open1Click();
        a->Save1Click();
        a->Logtofile1Click();
        ASSERT_EQ(dialogs.size(), 3u);
        EXPECT_EQ(dialogs[0].kind, DialogKind::Open);
        EXPECT_EQ(dialogs[0].filter, "RichText Format (*.rtf)|*.rtf|All files (*.*)|*.*");
        EXPECT_EQ(dialogs[0].defaultExt, "rtf");
        EXPECT_EQ(dialogs[0].options, unsigned(ofHideReadOnly | ofPathMustExist | ofFileMustExist));
        EXPECT_EQ(dialogs[1].kind, DialogKind::Save);
        EXPECT_EQ(dialogs[1].filter, c.saveFilter);
        EXPECT_EQ(dialogs[1].defaultExt, "rtf");
        EXPECT_EQ(dialogs[1].title, c.saveTitle);
        EXPECT_EQ(dialogs[1].options, c.saveOptions);
        EXPECT_EQ(dialogs[2].kind, DialogKind::Save);
        EXPECT_EQ(dialogs[2].filter, c.logFilter);
        EXPECT_EQ(dialogs[2].defaultExt, "log");
        EXPECT_EQ(dialogs[2].title, c.logTitle);
        EXPECT_EQ(dialogs[2].fileName, c.logName);
        EXPECT_FALSE(a->Logging()) << "a cancelled log dialog changes nothing";
        Destroy(a);
    }
}

TEST_F(TextWindow, LogFromTheMenuStopsWithoutADialogAndRestartsWithTheLastName)
{
    const std::string logFile = (dir / "dtmf.log").string();
    // The earlier text is kept: the log adds to the file.
    writeFile(logFile, "earlier\r\n");
    TTestTextApplet* a = Make(Kind::Dtmf);
    EXPECT_FALSE(a->Logging());
    AnswerFile(logFile);
    a->Logtofile1Click();
    ASSERT_TRUE(a->Logging());
    // While logging, the item is checked and status panel 1 names the file.
    EXPECT_TRUE(a->MenuAction("Logtofile1Click")->isChecked());
    EXPECT_EQ(a->StatusPanel(1)->text().toStdString(), "Log file active (" + logFile + ")");
    a->LogWrite("1");
    dialogs.clear();
    // A running log is stopped by the item at once, without a dialog.
    a->Logtofile1Click();
    EXPECT_TRUE(dialogs.empty()) << "stopping asks nothing";
    EXPECT_FALSE(a->Logging());
    EXPECT_FALSE(a->MenuAction("Logtofile1Click")->isChecked());
    EXPECT_EQ(a->StatusPanel(1)->text(), "");
    AnswerFile(logFile);
    a->Logtofile1Click();
    ASSERT_EQ(dialogs.size(), 1u);
    // The restart's dialog opens on the name last used.
    EXPECT_EQ(dialogs[0].fileName, logFile);
    Destroy(a);
    const std::string started = std::string("\r\nLogging started ") + kNow + ".\r\n\r\n";
    const std::string stopped = std::string("\r\n\r\nLogging stopped ") + kNow + ".\r\n";
    // Two sessions, each framed by its header and footer; "1" is the only text written.
    EXPECT_EQ(readFile(logFile), "earlier\r\n" + started + "1" + stopped + started + stopped);
    // The stored options say logging was on, with the file's name.
    const auto& key = store.keys[std::string(kSuiteKey) + "DTMF"];
    // "1" because the window was destroyed while the second session was running.
    EXPECT_EQ(key.at("Log"), "1");
    EXPECT_EQ(key.at("LogFileName"), logFile);
}

TEST_F(TextWindow, FindStartsAtTheInsertionPointAndMovesOnFromAMatch)
{
    TTestTextApplet* a = Make(Kind::Packet);
    // "abc" occurs at offsets 0, 5 (in "xabc"), 9 (as "ABC") and 13 (in "abcd").
    a->AddText("abc xabc ABC abcd", clBlack, 0);
    a->RE1()->Select(0, 0);
    struct Step {
        std::string text;
        unsigned options;
        int selStart, selLength;
        size_t boxes;
    };
    // Each step searches from the current selection, moving past a match; a failed search leaves
    // an empty selection at 0 and one more box. Match case and whole word from offset 5 find
    // nothing, as "ABC" differs in case and "abcd" is not a whole word; options 0, an upward
    // search, leaves the selection as it was.
    for (const Step& s : std::vector<Step>{
             {"abc", frDown, 0, 3, 0},  // a match at offset 0 is found
             {"abc", frDown, 5, 3, 0},
             {"abc", frDown, 9, 3, 0},  // case ignored
             {"abc", frDown, 13, 3, 0},
             {"abc", frDown, 0, 0, 1},  // no match: back to the start, with a box
             {"abc", frDown, 0, 3, 1},  // and from there the first one again
             {"abc", frDown | frMatchCase, 5, 3, 1},
             {"abc", frDown | frMatchCase | frWholeWord, 0, 0, 2},
             {"ABC", frDown | frWholeWord, 0, 3, 2},
             {"ABC", frDown | frWholeWord | frMatchCase, 9, 3, 2},
             {"abc", 0, 9, 3, 2},  // only downward searches run
         }) {
        Find(a, s.text, s.options);
        EXPECT_EQ(a->RE1()->SelStart(), s.selStart) << s.text << " " << s.options;
        EXPECT_EQ(a->RE1()->SelLength(), s.selLength) << s.text << " " << s.options;
        EXPECT_EQ(boxes.boxes().size(), s.boxes);
    }
    EXPECT_EQ(boxes.boxes()[0].text, "No match found.");
    EXPECT_EQ(boxes.boxes()[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
    // The insertion point in the middle: the search starts there, not one further.
    a->RE1()->Select(13, 0);
    Find(a, "abcd");
    EXPECT_EQ(a->RE1()->SelStart(), 13);
    Destroy(a);
}

TEST_F(TextWindow, PrintingWritesAPageWithTheText)
{
    TTestTextApplet* a = Make(Kind::Dtmf);
    a->AddText("1234567890", clBlack, 0);
    a->AddText("\r\nABCD*#", clRed, fsBold);
    const std::string pdf = (dir / "print.pdf").string();
    AnswerPrint(pdf);
    a->Print1Click();
    const std::string txt = (dir / "print.txt").string();
    // pdftotext must succeed and its text hold both lines.
    ASSERT_EQ(testsupport::runProgram({kPdfToText, pdf, txt}), 0);
    const std::string text = readFile(txt);
    EXPECT_NE(text.find("1234567890"), std::string::npos) << text;
    EXPECT_NE(text.find("ABCD*#"), std::string::npos) << text;
    std::string info;
    ASSERT_EQ(testsupport::runProgram({kPdfInfo, pdf}, {}, &info), 0);
    // The document title is the application title, " - ", and the window's caption.
    EXPECT_THAT(info, ::testing::ContainsRegex("Title: +Korvanta Quenda - DTMF Decoder\n"));
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +1\n"));

    // The DTMF window's print dialog offers the selection.
    a->RE1()->Select(2, 4);
    AnswerPrint(pdf, true);
    a->Print1Click();
    ASSERT_EQ(testsupport::runProgram({kPdfToText, pdf, txt}), 0);
    // Offsets 2 to 5 of "1234567890" are "3456", which now starts the printed text; the second
    // line is left out.
    EXPECT_EQ(readFile(txt).find("3456"), 0u);
    EXPECT_EQ(readFile(txt).find("ABCD"), std::string::npos);
    // A cancelled print dialog prints nothing.
    std::filesystem::remove(pdf);
    // Nothing queued: the dialog is cancelled and no file is written.
    a->Print1Click();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    Destroy(a);
}

TEST_F(TextWindow, AStoredLogThatCannotBeOpenedIsReportedAndTheAppletStartsWithoutIt)
{
    writeFile(dir / "plainfile", "x");
    // One name lies under a plain file, one under /proc and one in folders that do not exist; none
    // of them can be created as a log.
    std::vector<std::string> names = {(dir / "plainfile" / "PACKET.LOG").string(), "/proc/korvanta.log",
                                      (dir / "no" / "such" / "folder.log").string()};
    // A read-only folder keeps out all but the superuser, for whom /proc above stands in.
    std::filesystem::create_directory(dir / "ro");
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permissions do not hold the superuser back, so the read-only folder is tried only for other
    // users.
    if (geteuid() != 0)
        names.push_back((dir / "ro" / "PACKET.LOG").string());
    for (const std::string& name : names) {
        const size_t before = boxes.boxes().size();
        TTestTextApplet* a = Make(Kind::Packet, {{"Log", "1"}, {"LogFileName", name}});
        EXPECT_FALSE(a->Failed()) << name;
        EXPECT_FALSE(a->Logging());
        EXPECT_FALSE(a->MenuAction("Logtofile1Click")->isChecked());
        // Exactly one error box per window, naming the file.
        ASSERT_EQ(boxes.boxes().size(), before + 1) << name;
        const auto& box = boxes.boxes().back();
        EXPECT_EQ(box.caption, "Korvanta Quenda");
        EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
        EXPECT_EQ(box.flags, unsigned(MB_OK | MB_ICONERROR));
        int16_t samples[4] = {};
        // Buffers still reach DecodeBuffer although the log failed.
        wave->OnData(0, samples, 4);
        EXPECT_EQ(a->decoded.size(), 1u) << "decoding goes on";
        a->AddText("still shown", clBlack, 0);
        EXPECT_EQ(paneText(a), "still shown");
        Destroy(a);
        // Destroying the window shows no second box.
        EXPECT_EQ(boxes.boxes().size(), before + 1);
    }
    // Write permission is restored so the temporary folder can be removed.
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
}

TEST_F(TextWindow, ALogThatFillsTheDiskIsReportedOnceAndDecodingGoesOn)
{
    const std::string logFile = (dir / "full.log").string();
    TTestTextApplet* a = Make(Kind::Acars);
    ASSERT_TRUE(a->Log().Start(logFile));
    a->AddText("first", clBlack, 0);
    // The disk is full 10 bytes further on.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
    // process.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Current size plus 10 bytes, so only 10 more bytes fit in the log.
    limited.rlim_cur = std::filesystem::file_size(logFile) + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    a->AddText(" and a message far longer than what still fits", clBlack, 0);
    a->AddText(" and more", clBlue, 0);
    int16_t samples[4] = {};
    wave->OnData(0, samples, 4);
    // Limit and signal are restored before any assertion can end the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // One box for the failure, though more output followed it.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Korvanta Quenda");
    EXPECT_NE(boxes.boxes()[0].text.find("full.log"), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_FALSE(a->Logging());
    EXPECT_EQ(a->StatusPanel(1)->text(), "");
    EXPECT_EQ(paneText(a), "first and a message far longer than what still fits and more");
    EXPECT_EQ(a->decoded.size(), 1u);
    Destroy(a);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    // The part the disk took is cut off, back to the log's last whole line.
    EXPECT_EQ(readFile(logFile), "\r\nLogging started " + std::string(kNow) + ".\r\n\r\n");
}

// A FIFO (or a device, or a folder) named as the log is refused at once, not waited on for a reader.
TEST_F(TextWindow, ALogThatIsNotAPlainFileIsRefusedAtOnce)
{
    for (const auto& n : testsupport::notPlainFiles(dir, 1 << 20)) {
        if (n.why.rfind("is larger", 0) == 0)
            continue;  // a large plain file is still a log
        const std::string path = n.path.string();
        TTestTextApplet* a = Make(Kind::Dtmf);
        // Start refuses at once and ErrorText gives the path and the reason.
        EXPECT_FALSE(a->Log().Start(path));
        EXPECT_FALSE(a->Logging());
        EXPECT_EQ(a->Log().ErrorText(), "Cannot open the log file \"" + path + "\": it " + n.why);
        Destroy(a);
    }
}

TEST_F(TextWindow, OpeningTheActiveLogIsRefusedHoweverItIsNamed)
{
    const auto old = std::filesystem::current_path();
    // In the temporary folder the default log name, which is relative, names a file there.
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory(dir / "sub");
    // The link points at the log before it exists; it resolves once logging creates the file.
    std::filesystem::create_symlink(dir / "PACKET.LOG", dir / "link.log");
    TTestTextApplet* a = Make(Kind::Packet, {{"Log", "1"}});  // the default name, relative
    ASSERT_TRUE(a->Logging());
    a->AddText("kept", clBlack, 0);
    // Four spellings of the one file: relative, absolute, through "sub/..", and through the link;
    // each is refused with a box and the pane is unchanged.
    for (const std::string& name : {std::string("PACKET.LOG"), (dir / "PACKET.LOG").string(), std::string("./sub/../PACKET.LOG"),
                                    (dir / "link.log").string()}) {
        AnswerFile(name);
        a->Open1Click();
        ASSERT_FALSE(boxes.boxes().empty()) << name;
        EXPECT_EQ(boxes.boxes().back().text, "This is the currently active log file.");
        EXPECT_EQ(boxes.boxes().back().flags, unsigned(MB_OK | MB_ICONERROR));
        EXPECT_EQ(paneText(a), "kept") << name;
    }
    // Once logging has stopped the same file opens.
    a->Logtofile1Click();
    const size_t shown = boxes.boxes().size();
    // With logging stopped by the item above, the same name opens without a box.
    AnswerFile("PACKET.LOG");
    a->Open1Click();
    EXPECT_EQ(boxes.boxes().size(), shown);
    // The pane now holds the log file's text, its header included.
    EXPECT_NE(paneText(a).find("Logging started"), std::string::npos);
    Destroy(a);
    std::filesystem::current_path(old);
}

TEST_F(TextWindow, HostileRichTextOpensAsWhatItHoldsOrIsRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;  // what the pane shows; "*" anything
    };
    // 300000 nested groups around one word.
    std::string deep = "{\\rtf1 " + std::string(300000, '{') + "deep" + std::string(300000, '}') + "}";
    // A colour table of 200000 entries, with the text's colour chosen near its end.
    std::string wide = "{\\rtf1{\\colortbl" + std::string(200000, ';') + "}\\cf199999 x}";
    std::string manyFonts = "{\\rtf1{\\fonttbl";
    // A font table of 20000 fonts, with the text in the last one.
    for (int i = 0; i < 20000; ++i)
        manyFonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
    manyFonts += "}\\f19999 y}";
    // Every case opens without any box; the pane shows the given text, or anything for "*".
    for (const Case& c : std::vector<Case>{
             {"deep nesting", deep, "deep"},
             {"huge numbers", "{\\rtf1\\fs999999999999999\\cf-88888888888 a\\li-9999999999 b\\u999999999999 ?c}", "abc"},
             {"truncated", "{\\rtf1{\\colortbl;\\red255\\gr", ""},
             {"truncated in text", "{\\rtf1 {\\b half", "half"},
             {"huge binary", "{\\rtf1 a\\bin4294967296 ", "a"},
             {"colour table", wide, "x"},
             {"font table", manyFonts, "y"},
             {"garbage", std::string("{\\rtf1 \x01\x02\xff\\'\\u-\\\\{{}}}}}}}") + std::string(1000, '\\'), "*"},
         }) {
        TTestTextApplet* a = Make(Kind::Dtmf);
        const std::string file = (dir / "hostile.rtf").string();
        writeFile(file, c.bytes);
        AnswerFile(file);
        a->Open1Click();
        if (c.text != "*") {
            EXPECT_EQ(paneText(a), c.text) << c.name;
        }
        Destroy(a);
    }
    EXPECT_TRUE(boxes.boxes().empty());

    // A file far larger than any output is refused with a message; the pane keeps its text.
    TTestTextApplet* a = Make(Kind::Dtmf);
    a->AddText("kept", clBlack, 0);
    const auto big = dir / "big.rtf";
    writeFile(big, "{\\rtf1 ");
    // (64 << 20) + 1 is 67108865 bytes: the short header padded with zero bytes.
    std::filesystem::resize_file(big, (64u << 20) + 1);
    AnswerFile(big.string());
    a->Open1Click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("too large"), std::string::npos);
    EXPECT_EQ(paneText(a), "kept");
    // A file that vanished between the dialog and the reading is reported too.
    AnswerFile((dir / "gone.rtf").string());
    // The file was never written, so reading fails; a second box reports it and the pane keeps its
    // text.
    a->Open1Click();
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(paneText(a), "kept");
    Destroy(a);
}

TEST_F(TextWindow, PauseSetsTheStatusPanelsAndStopsDecoding)
{
    struct Case {
        Kind kind;
        std::vector<std::string> paused, running;  // panels 0 and, for the packet window, 2
    };
    for (const Case& c : std::vector<Case>{{Kind::Packet, {"Paused", ""}, {"Active", "Stand by"}},
                                           {Kind::Dtmf, {"Paused"}, {"Active"}},
                                           {Kind::Acars, {"Paused"}, {"Stand by"}}}) {
        // Stored as paused, so the window starts paused.
        TTestTextApplet* a = Make(c.kind, {{"Paused", "1"}});
        auto panels = [&] {
            std::vector<std::string> p{a->StatusPanel(0)->text().toStdString()};
            if (c.kind == Kind::Packet)
                p.push_back(a->StatusPanel(2)->text().toStdString());
            return p;
        };
        EXPECT_TRUE(a->Paused());
        EXPECT_EQ(panels(), c.paused);
        int16_t samples[8] = {};
        // Buffer 0 is not decoded but still handed back, logged as "requeue 0".
        wave->OnData(0, samples, 8);
        EXPECT_TRUE(a->decoded.empty());
        EXPECT_THAT(log, ::testing::Contains("requeue 0")) << "buffers still go back while paused";
        a->MenuAction("PauseClick")->trigger();
        EXPECT_FALSE(a->Paused());
        EXPECT_EQ(panels(), c.running);
        wave->OnData(1, samples, 8);
        EXPECT_THAT(a->decoded, ElementsAre(8u));
        a->MenuAction("PauseClick")->trigger();
        EXPECT_EQ(panels(), c.paused);
        Destroy(a);
        // Cleared so the next case's "requeue 0" check sees only its own window.
        log.clear();
    }
}

TEST_F(TextWindow, SettingsAreReadAndWrittenUnderEachAppletsNames)
{
    // The ACARS window's names: Left, Top, Width, Height and "Log File Name".
    TTestTextApplet* a = Make(Kind::Acars, {{"Left", "12"},
                                            {"Top", "34"},
                                            {"Width", "500"},
                                            {"Height", "300"},
                                            {"Log File Name", ""},
                                            {"Toolbar", "0"},
                                            {"Paused", "0"}});
    EXPECT_EQ(a->pos(), QPoint(12, 34));
    EXPECT_EQ(a->size(), QSize(500, 300));
    EXPECT_EQ(a->LogFileName(), "ACARS.LOG") << "an empty name takes the default";
    a->show();
    EXPECT_FALSE(a->ToolBar1()->isVisible());
    a->MenuAction("Toolbar2Click")->trigger();
    EXPECT_TRUE(a->ToolBar1()->isVisible());
    // The Toolbar item showed the toolbar again; Hide1Click hides it and clears its check.
    a->Hide1Click();
    EXPECT_FALSE(a->ToolBar1()->isVisible());
    EXPECT_FALSE(a->ToolbarChecked());
    Destroy(a);
    // All written back by FormDestroy: Log "0", the toolbar state, and the default name in place
    // of the empty one.
    const auto& key = store.keys[std::string(kSuiteKey) + "ACARS"];
    EXPECT_EQ(key.at("Left"), "12");
    EXPECT_EQ(key.at("Top"), "34");
    EXPECT_EQ(key.at("Width"), "500");
    EXPECT_EQ(key.at("Height"), "300");
    EXPECT_EQ(key.at("Log File Name"), "ACARS.LOG");
    EXPECT_EQ(key.at("Log"), "0");
    EXPECT_EQ(key.at("Toolbar"), "0");
    // The ACARS window writes no LeftPosition; the packet window writes LeftPosition and no Left.
    EXPECT_EQ(key.count("LeftPosition"), 0u);

    TTestTextApplet* p = Make(Kind::Packet);  // no key: the defaults
    EXPECT_EQ(p->LogFileName(), "PACKET.LOG");
    EXPECT_TRUE(p->ToolbarChecked());
    EXPECT_FALSE(p->Paused());
    Destroy(p);
    EXPECT_EQ(store.keys[std::string(kSuiteKey) + "Packet"].count("LeftPosition"), 1u);
    EXPECT_EQ(store.keys[std::string(kSuiteKey) + "Packet"].count("Left"), 0u);
}

TEST_F(TextWindow, CutAndDeleteChangeTheReadOnlyPaneAndLeaveItReadOnly)
{
    TTestTextApplet* a = Make(Kind::Dtmf);
    a->AddText("hello brave world", clBlack, 0);
    // Offsets 0 to 5 are "hello ".
    a->RE1()->Select(0, 6);
    a->Delete1Click();
    EXPECT_EQ(paneText(a), "brave world");
    // The pane stays read-only after Delete, and after Cut below.
    EXPECT_TRUE(a->RE1()->isReadOnly());
    a->RE1()->Select(0, 6);
    a->Cut1Click();
    EXPECT_EQ(paneText(a), "world");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "brave ");
    EXPECT_TRUE(a->RE1()->isReadOnly());
    a->Selectall1Click();
    a->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "world");
    Destroy(a);
}

TEST_F(TextWindow, HelpAndHangingIndent)
{
    TTestTextApplet* d = Make(Kind::Dtmf);
    // The help item passes the applet's context number to ShowHelpContext.
    d->MenuAction("Contents1Click")->trigger();
    EXPECT_THAT(helpContexts, ElementsAre(103));
    EXPECT_EQ(d->RE1()->HangingIndentTwips(), 0) << "set when the window is shown";
    d->show();
    EXPECT_EQ(d->RE1()->HangingIndentTwips(), 900) << "13 pixels is 10 points, 90 twips each";
    d->AddText("a line long enough to wrap, and then some more words on it", clBlack, 0);
    const QTextBlockFormat f = d->RE1()->document()->firstBlock().blockFormat();
    EXPECT_GT(f.leftMargin(), 0);
    // A hanging indent: the first line starts at the left edge, later lines at leftMargin.
    EXPECT_EQ(f.textIndent(), -f.leftMargin());
    Destroy(d);
    TTestTextApplet* a = Make(Kind::Acars);
    // The ACARS pane has its indent at creation: 90 twips per point of the window's font.
    EXPECT_EQ(a->RE1()->HangingIndentTwips(), QFontInfo(a->font()).pointSize() * 90) << "set at creation";
    Destroy(a);
}

// Runs `act` on the font dialog once it is shown, from inside its modal loop.
void onFontDialog(std::function<void(TMyFontDlg&)> act)
{
    // A zero-delay timer runs once events are processed, which happens inside the modal loop
    // Font1Click opens; act must close the dialog with OK or Cancel for Font1Click to return.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<TMyFontDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

// The Western families this machine has, as the font lists show them: each once, in the list's order.
QStringList installedWesternFamilies()
{
    QStringList out;
    // Families with no name or without Latin are dropped, and each name is kept once.
    for (const QString& family : QFontDatabase::families())
        if (!family.isEmpty() && QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin) &&
            !out.contains(family))
            out << family;
    // Case-insensitive and stable, so names differing only in case keep the database's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return out;
}

TEST_F(TextWindow, FontDialogOpensOnTheCurrentFontAndKeepsWhatIsNotChosen)
{
    // An installed family the list does not select by itself (it selects its first).
    const QStringList families = installedWesternFamilies();
    ASSERT_FALSE(families.isEmpty());
    // The last family, because the list selects its first by itself; opening on the last shows the
    // current font was selected.
    const QString family = families.back();
    TTestTextApplet* a = Make(Kind::Dtmf);
    a->RE1()->SetInsertionFont(family, 10);
    // Opens with the current name and size selected; a choice is taken.
    onFontDialog([family](TMyFontDlg& d) {
        EXPECT_EQ(d.FontComboBox1->currentText().toStdString(), family.toStdString());
        EXPECT_EQ(d.ComboBox1->currentText().toStdString(), "10");
        d.SelectSize(14);
        d.OkButton->click();
    });
    a->Font1Click();
    // After OK the insertion size is 14, and new text takes it.
    EXPECT_EQ(a->RE1()->InsertionPoints(), 14);
    a->AddText("x", clBlack, 0);
    EXPECT_EQ(a->RE1()->Runs().back().FontSize, 14);
    // A size that is not in the list opens with no size selected; OK keeps it (and a name not in
    // the list likewise).
    a->RE1()->SetInsertionFont(QStringLiteral("No Such Font"), 13);
    // Neither "No Such Font" nor 13 is in its list, so both lists open with nothing selected.
    onFontDialog([](TMyFontDlg& d) {
        EXPECT_EQ(d.ComboBox1->currentIndex(), -1);
        EXPECT_EQ(d.FontComboBox1->currentIndex(), -1);
        d.OkButton->click();
    });
    a->Font1Click();
    EXPECT_EQ(a->RE1()->InsertionPoints(), 13);
    EXPECT_EQ(a->RE1()->InsertionFamily().toStdString(), "No Such Font");
    // Cancel changes nothing.
    onFontDialog([](TMyFontDlg& d) {
        d.SelectSize(40);
        d.CancelButton->click();
    });
    a->Font1Click();
    EXPECT_EQ(a->RE1()->InsertionPoints(), 13);
    Destroy(a);
}

TEST(FontComboBox, ListsWesternFontsSortedWithTheOutlineMark)
{
    TFontComboBox box;
    // The box is 21 pixels high.
    EXPECT_EQ(box.height(), 21);
    // "Symbolic" has its second field false and is dropped, as are the duplicate and the empty
    // name; the rest sort ignoring case, and the third field decides the glyph.
    const std::vector<TFontInfo> fonts = {{"Zeta Sans", true, true},   {"alpha Bitmap", true, false},
                                          {"Symbolic", false, true},   {"Beta Serif", true, true},
                                          {"Beta Serif", true, true},  {"", true, true},
                                          {"gamma fixed", true, false}};
    box.Fill(fonts);
    std::vector<std::string> names;
    std::vector<bool> glyphs;
    for (int i = 0; i < box.count(); ++i) {
        names.push_back(box.itemText(i).toStdString());
        glyphs.push_back(box.HasGlyph(i));
    }
    EXPECT_THAT(names, ElementsAre("alpha Bitmap", "Beta Serif", "gamma fixed", "Zeta Sans"));
    EXPECT_THAT(glyphs, ElementsAre(false, true, false, true));
    EXPECT_EQ(box.currentIndex(), 0);
    // Only entries with the third field set remain: Beta Serif and Zeta Sans.
    box.SetTrueTypeOnly(true);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0).toStdString(), "Beta Serif");
    box.SetTrueTypeOnly(false);
    EXPECT_EQ(box.count(), 4);
    // The screen's own fonts: every family this machine has with Western letters, once, sorted.
    box.Fill(ScreenFonts());
    std::vector<std::string> western;
    for (const QString& family : installedWesternFamilies())
        western.push_back(family.toStdString());
    ASSERT_FALSE(western.empty());
    std::vector<std::string> listed;
    for (int i = 0; i < box.count(); ++i)
        listed.push_back(box.itemText(i).toStdString());
    EXPECT_EQ(listed, western);
}

TEST(FontComboBox, GlyphIsTwoLettersTGreyBehindBlack)
{
    // The glyph is 12 by 12 on the given colour.
    const QImage g = FontGlyph(clWhite);
    ASSERT_EQ(g.size(), QSize(12, 12));
    auto at = [&](int x, int y) { return FromQColor(g.pixelColor(x, y)); };
    struct Case {
        int x, y;
        TColor colour;
    };
    // Grey strokes near the top-left, the black T from (4, 3) toward the bottom-right; (0, 4) and
    // the bottom-right corner points show the background.
    for (const Case& c : std::vector<Case>{{0, 0, RGB(128, 128, 128)},
                                           {0, 3, RGB(128, 128, 128)},
                                           {7, 0, RGB(128, 128, 128)},
                                           {1, 1, RGB(128, 128, 128)},
                                           {6, 1, RGB(128, 128, 128)},
                                           {0, 4, clWhite},   // the stroke ends before (x, y+4)
                                           {4, 3, clBlack},
                                           {11, 3, clBlack},
                                           {11, 6, clBlack},
                                           {7, 10, clBlack},
                                           {8, 10, clBlack},
                                           {7, 11, clBlack},  // the foot of the black T
                                           {5, 11, clBlack},
                                           {11, 11, clWhite},
                                           {10, 10, clWhite}})
        EXPECT_EQ(at(c.x, c.y), c.colour) << c.x << "," << c.y;
}

}  // namespace
