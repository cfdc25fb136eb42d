// Pictures of the SmartNet database browser and system editor on a database of several systems,
// with the layout checks every window gets.
#include "plugin/frame/FakeReceiverLibrary.h"
#include "plugin/frame/OrvPluginFrame.h"
#include "components/QelStaticText.h"
#include "tests/plugin/frame/RecordingHost.h"
#include "plugin/smartnet/SmartNetDBBrowseForm.h"
#include "plugin/smartnet/SmartNetEditorForm.h"
#include "plugin/smartnet/SmartNetForm.h"
#include "tests/plugin/smartnet/SmartNetWindowFixture.h"
#include "tests/support/Gallery.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// Pictures of the browser and editor windows, shown from a quiet decoder window that holds three
// stored systems; each picture is saved to the gallery and then checked with ExpectWhole.
class SmartNetBrowseGallery : public SmartNetQuietWindow {
protected:
    // Fails on any caption cut short and on any two controls that overlap, naming each one so the
    // failure shows which.
    static void ExpectWhole(QWidget& w)
    {
        EXPECT_EQ(captionsThatDoNotFit(w), std::vector<std::string>{});
        EXPECT_EQ(overlappingControls(w), std::vector<std::string>{});
    }

    // A database of several systems, as the window stores them; the last one stays current.
    void StoreSystems()
    {
        const struct {
            uint16_t id;
            int32_t base;
            const char* description;
        } systems[] = {{0x8000, 832200000, "County trunk"}, {0x2F8F, -1, "Airport"}, {0x1234, 850012500, "City"}};
        for (const auto& sys : systems) {
            form->SelectSystem(sys.id);
            TSmartNetSystemRecord& r = form->Record();
            r.BaseFrequency = sys.base;
            // With the base known, the control channel is channel 752 of it, e.g. 832200000 + 752
            // * 25000 = 851000000; the Airport system, whose base is -1, gets 851000000 outright.
            r.ControlChannelFrequency = sys.base == -1 ? 851000000 : sys.base + 752 * 25000;
            r.Description = sys.description;
            for (int c : {752, 760, 771})
                SmartNetSetMapBit(r.ControlChannelMap, c);
            for (int c : {3, 17, 100, 150, 200, 530, 611, 799, 812, 1001})
                SmartNetSetMapBit(r.TrafficChannelMap, c);
            // Fourteen radios whose identities rise by 0x0313 from 0x0101, so a list ordered by
            // identity keeps this order and row 3 is the one aliased Dispatch.
            for (int i = 0; i < 14; ++i)
                r.HeardRadios.push_back({uint16_t(0x0101 + 0x0313 * i), ""});
            r.HeardRadios[0].Alias = "Engine 12";
            r.HeardRadios[3].Alias = "Dispatch";
            r.HeardRadios[5].Alias = "Car 7";
        }
        // The label takes the description of the last system selected, which stays current.
        form->SysDescr->SetText("City");
    }
};

TEST_F(SmartNetBrowseGallery, DatabaseBrowser)
{
    StoreSystems();
    form->DBBrowseClick();
    TSmartNetDBBrowseForm* b = form->BrowserWindow;
    ASSERT_TRUE(b);
    EXPECT_EQ(b->SysIDs->count(), 3);
    EXPECT_EQ(b->SysIDs->currentText(), "1234");  // the owner's system
    EXPECT_EQ(b->size(), QSize(640, 382));
    gallerySave(*b, "smartnet-browser");
    ExpectWhole(*b);

    // 2F8F was stored with base -1, so this picture shows its channels as numbers without
    // frequencies.
    b->SysIDs->setCurrentIndex(b->SysIDs->findText("2F8F"));
    gallerySave(*b, "smartnet-browser-base-unknown");
    ExpectWhole(*b);
}

TEST_F(SmartNetBrowseGallery, SystemEditor)
{
    StoreSystems();
    form->SysEditClick();
    TSmartNetEditorForm* e = form->EditorWindow;
    ASSERT_TRUE(e);
    // Selecting a row copies that radio's alias into the edit field, which the next line checks.
    e->RadioList->setCurrentRow(3);
    EXPECT_EQ(e->RadioEdit->text(), "Dispatch");
    gallerySave(*e, "smartnet-editor");
    ExpectWhole(*e);
}

}  // namespace
