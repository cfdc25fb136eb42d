// Pictures of the CTCSS window: a tone identified (the target, and another), and "No tone".
#include "suite/applets/ctcss/CTCSS.h"
#include "tests/suite/applets/ctcss/CTCSSTone.h"
#include "tests/support/Gallery.h"
#include "tests/suite/host/SuiteFakes.h"

#include <QApplication>
#include <QCheckBox>

#include <gmock/gmock.h>

#include <cmath>

namespace {

class CTCSSGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings go to a fake store, and the fake wave input is handed back through `wave` for
        // the tests to feed.
        UseFakeServices(&log, &store, &wave);
        form = std::make_unique<TCTCSSForm>(1);
        form->FormCreate();
        // The fixture selects tone 14, the 100.0 Hz entry, which the first picture then receives.
        form->ToneLabelClick(14);
        form->CheckBox2->setChecked(true);
    }
    void TearDown() override
    {
        form->FormDestroy();
        form.reset();
        AppletServices() = TAppletServices();
    }
    void Check()
    {
        // A picture passes only if every caption fits its control and no two controls overlap.
        EXPECT_THAT(testsupport::captionsThatDoNotFit(*form), ::testing::IsEmpty());
        EXPECT_THAT(testsupport::overlappingControls(*form), ::testing::IsEmpty());
    }
    std::vector<std::string> log;
    TFakeSettingsStore store;
    TFakeWaveIn* wave = nullptr;
    std::unique_ptr<TCTCSSForm> form;
};

TEST_F(CTCSSGallery, TargetToneIdentified)
{
    // A 162.7 Hz buffer below, which is not the selected tone, gives the second picture.
    const auto b = CTCSSTone(100.0);
    wave->OnData(0, b.data(), b.size());
    testsupport::gallerySave(*form, "ctcss-target-tone");
    Check();
}

TEST_F(CTCSSGallery, AnotherToneIdentified)
{
    const auto b = CTCSSTone(162.7);
    wave->OnData(0, b.data(), b.size());
    testsupport::gallerySave(*form, "ctcss-other-tone");
    Check();
}

TEST_F(CTCSSGallery, NoTone)
{
    // A block of zeros gives the "No tone" state.
    const std::vector<int16_t> silence(kCTCSSBlock, 0);
    wave->OnData(0, silence.data(), silence.size());
    testsupport::gallerySave(*form, "ctcss-no-tone");
    Check();
}

}  // namespace
