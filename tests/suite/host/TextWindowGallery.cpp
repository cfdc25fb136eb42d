// Pictures of the text decoder window: each applet's window with coloured runs of every style, its
// menus, the find dialog and the font dialog with its list.
#include "suite/host/FontCombo.h"
#include "tests/support/Gallery.h"
#include "suite/host/MyFontDialog.h"
#include "suite/host/NewRichEdit.h"
#include "tests/suite/host/SuiteFakes.h"
#include "tests/suite/host/TextWindowApplets.h"

#include "platform/ui/Dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <gmock/gmock.h>

using namespace platform;
using namespace textwindow;

namespace {

// Pictures are made with fakes installed, so settings read and written while windows are created
// and destroyed go to store, not to real settings.
class TextWindowGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFakeServices(&log, &store);
    }
    // Reset to default-built services so later tests never reach factories that captured this
    // fixture's log and store.
    void TearDown() override { AppletServices() = TAppletServices(); }

    // FormCreate builds the window before show, so the picture includes its menus, panels and
    // stored settings.
    std::unique_ptr<TTestTextApplet> Make(Kind kind)
    {
        auto a = std::make_unique<TTestTextApplet>(3, kind);
        a->FormCreate();
        a->show();
        return a;
    }

    // Decoder output in every colour and style the applets use.
    static void Fill(TTestTextApplet& a, Kind kind)
    {
        switch (kind) {
        case Kind::Packet:
            // On an empty pane the packet window shows no lone line break, so the picture starts
            // with the header line.
            a.AddText("\r\n", clBlack, 0);
            a.AddText("G4ABC-1\\DIGI1 * >APRS", clBlack, 0);
            a.AddText("<V2 UI C > ", clMaroon, 0);
            a.AddText(" :", clGreen, 0);
            a.AddText("\r\n", clBlack, 0);
            a.AddText("!5130.00N/00010.00W-Station in Kent, a long line that wraps under its hanging indent", clBlack, 0);
            a.AddText("\r\n", clBlack, 0);
            a.AddText("M0XYZ>CQ", clRed, 0);
            a.AddText("<V2 UI R > ", clMaroon, 0);
            // Styles other than plain are given with error and list text so each flag appears in
            // the picture, alone and combined.
            a.AddText(" [CRC Error]", clRed, fsItalic);
            a.AddText("\r\nNode list from ", clBlue, 0);
            a.AddText("NODE1", clBlue, fsBold);
            a.AddText(" underlined", clGreen, fsUnderline);
            a.AddText(" struck out", clMaroon, fsStrikeOut);
            a.AddText(" bold italic", clBlue, fsBold | fsItalic);
            break;
        case Kind::Dtmf:
            a.AddText("0123456789*#", clBlack, 0);
            a.AddText("\r\n", clBlack, 0);
            a.AddText("ABCD", clBlack, fsBold);
            a.AddText(" 555", clRed, fsItalic);
            a.AddText(" 1212", clBlue, fsUnderline);
            a.AddText(" 999", clGreen, fsStrikeOut);
            break;
        case Kind::Acars:
            a.AddText("ACARS mode: 2 Aircraft reg: .G-ABCD\r\n", clBlack, 0);
            a.AddText("Message label: H1 ", clBlue, fsBold);
            a.AddText("(Message to/from terminal)\r\n", clBlue, fsItalic);
            a.AddText("Block id: 3 Msg. no: M01A Flight id: BA0123\r\n", clGreen, 0);
            a.AddText("Message content:-\r\n", clMaroon, fsUnderline);
            a.AddText("POSN 5130N00010W, FL350, a message long enough to wrap under the indent\r\n", clBlack, 0);
            a.AddText("[Parity error]", clRed, fsStrikeOut);
            break;
        }
    }

    // Fails the test if any caption is cut off or any two controls overlap.
    static void CheckLayout(const QWidget& w)
    {
        EXPECT_THAT(testsupport::captionsThatDoNotFit(w), ::testing::IsEmpty());
        EXPECT_THAT(testsupport::overlappingControls(w), ::testing::IsEmpty());
    }

    static void SaveMenu(QWidget& owner, QMenu* menu, const std::string& name)
    {
        // The menu is popped up near the owner's top-left so it has a place on screen, saved, then
        // hidden before the next one opens.
        menu->popup(owner.mapToGlobal(QPoint(20, 20)));
        testsupport::gallerySave(*menu, name);
        menu->hide();
    }

    std::vector<std::string> log;
    TFakeSettingsStore store;
};

TEST_F(TextWindowGallery, EachAppletsWindowWithColouredRunsAndItsMenus)
{
    struct Case {
        Kind kind;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{Kind::Packet, "packet"}, {Kind::Dtmf, "dtmf"}, {Kind::Acars, "acars"}}) {
        auto a = Make(c.kind);
        Fill(*a, c.kind);
        // Status panel 1 of the DTMF window holds the log file text, set here as it reads while
        // logging.
        if (c.kind == Kind::Dtmf)
            a->SetStatusText(1, QStringLiteral("Log file active (DTMF.LOG)"));
        testsupport::gallerySave(*a, std::string("suite-textwindow-") + c.name);
        CheckLayout(*a);
        const QList<QAction*> bar = a->menuBar()->actions();
        const char* menus[] = {"file", "edit", "options", "help"};
        // The first four menu bar actions are File, Edit, Options and Help in that order, as
        // TextWindowTest checks.
        for (int i = 0; i < 4; ++i)
            SaveMenu(*a, bar[i]->menu(), std::string("suite-textwindow-") + c.name + "-menu-" + menus[i]);
        // Only some applets have a toolbar popup; findChild returns null for the others.
        if (auto* popup = a->findChild<QMenu*>("ToolbarPopup"))
            SaveMenu(*a, popup, std::string("suite-textwindow-") + c.name + "-toolbar-popup");
        if (c.kind == Kind::Packet)
            SaveMenu(*a, a->findChild<QMenu*>("PopupMenu1"), "suite-textwindow-pane-popup");
        if (c.kind == Kind::Dtmf) {
            // The Decoding submenu is an Options entry with a menu of its own; the loop keeps the
            // last such entry.
            QMenu* decoding = nullptr;
            for (QAction* x : a->OptionsMenu()->actions())
                if (x->menu())
                    decoding = x->menu();
            ASSERT_NE(decoding, nullptr);
            SaveMenu(*a, decoding, "suite-textwindow-dtmf-menu-decoding");
        }
        // FormDestroy runs before the unique_ptr deletes the window, writing its settings into
        // store.
        a->FormDestroy();
    }
}

TEST_F(TextWindowGallery, PausedWithoutTheToolBar)
{
    // The key is kSuiteKey followed by the applet's key name; it is filled before Make so
    // FormCreate starts the window paused and without its toolbar.
    store.keys[std::string(kSuiteKey) + "Packet"] = {{"Paused", "1"}, {"Toolbar", "0"}};
    auto a = Make(Kind::Packet);
    Fill(*a, Kind::Packet);
    testsupport::gallerySave(*a, "suite-textwindow-packet-paused");
    CheckLayout(*a);
    a->FormDestroy();
}

TEST_F(TextWindowGallery, FindDialog)
{
    auto a = Make(Kind::Dtmf);
    Fill(*a, Kind::Dtmf);
    // The text is set before Find1Click so the dialog opens holding it.
    a->FindDialog().FindText = "555";
    a->Find1Click();
    // Window() is the dialog Find1Click showed; null would mean none was shown.
    QDialog* d = a->FindDialog().Window();
    ASSERT_NE(d, nullptr);
    testsupport::gallerySave(*d, "suite-textwindow-find");
    CheckLayout(*d);
    a->FormDestroy();
}

TEST_F(TextWindowGallery, FontDialogAndItsList)
{
    // Filled from this fixed list rather than the machine's fonts, so the pictures are the same on
    // every machine; the last field marks the entries drawn with the outline mark.
    TMyFontDlg d;
    d.FontComboBox1->Fill({{"Arial", true, true},
                           {"Courier", true, false},
                           {"Courier New", true, true},
                           {"MS Sans Serif", true, false},
                           {"Terminal", true, false},
                           {"Times New Roman", true, true}});
    // Name and size are selected so the picture shows a chosen font.
    d.SelectFont(QStringLiteral("Courier New"));
    d.SelectSize(10);
    testsupport::gallerySave(d, "suite-textwindow-font-dialog");
    CheckLayout(d);
    d.FontComboBox1->showPopup();
    // The open list lives in its own top-level window, reached through the view.
    QWidget* list = d.FontComboBox1->view()->window();
    testsupport::gallerySave(*list, "suite-textwindow-font-list");
    d.FontComboBox1->hidePopup();
}

}  // namespace
