// "Display Properties": its boxes and when its colours are applied.
#include "suite/applets/scope/ScopeDispPropsUnit.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Checks the Display Properties dialog: its built defaults, and that FormShow enables Apply only
// when an OnApply handler is set. It also checks how many times the handler runs for each way of
// closing. Those cases drive the form through FormShow, a colour pick with ItemClick, an optional
// ApplyButtonClick, and AfterClose with the dialog result. The handler counts its calls and
// records the trace colour it saw.
TEST(ScopeDispProps, FormDefaults)
{
    TScopeDispPropsForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Display Properties");
    EXPECT_EQ(form.size(), QSize(227, 161));
    EXPECT_EQ(form.BackgroundColour->SelectedColor(), clBlack);
    EXPECT_EQ(form.GridColour->SelectedColor(), clGreen);
    EXPECT_EQ(form.TraceColour->SelectedColor(), clWhite);
    EXPECT_EQ(form.MarkerColour->SelectedColor(), clRed);
    EXPECT_EQ(form.GridColour->currentText().toStdString(), "Green");
    EXPECT_EQ(form.MarkerColour->PictureWidth(), 18);
    EXPECT_TRUE(form.OkButton->isDefault());
    // The label is looked up by object name, and its buddy must be the trace colour box so the
    // label's shortcut moves focus there.
    const auto* label = form.findChild<QLabel*>("TraceColourLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), form.TraceColour);
}

TEST(ScopeDispProps, ApplyIsOfferedOnlyWithAHandler)
{
    TScopeDispPropsForm form;
    form.FormShow();
    EXPECT_FALSE(form.ApplyButton->isEnabled());
    // FormShow reads OnApply when it runs, so the button changes only on the second call, made
    // after the handler is set.
    form.OnApply = [](TScopeDispPropsForm*) {};
    form.FormShow();
    EXPECT_TRUE(form.ApplyButton->isEnabled());
}

TEST(ScopeDispProps, HowOftenTheColoursAreApplied)
{
    struct Case {
        const char* what;
        bool applyFirst;
        bool changeAfter;
        int result;
        int applied;
    };
    // Taken together, OK applies only when nothing was applied yet or the colours changed since
    // the last Apply. Cancel applies nothing and keeps what an earlier Apply set.
    const Case cases[] = {
        {"OK without a change still applies once", false, false, QDialog::Accepted, 1},
        {"Apply, then OK, applies once only", true, false, QDialog::Accepted, 1},
        {"Apply, a change, then OK applies again", true, true, QDialog::Accepted, 2},
        {"Apply, then Cancel keeps what was applied", true, false, QDialog::Rejected, 1},
        {"Cancel alone applies nothing", false, false, QDialog::Rejected, 0},
    };
    for (const Case& c : cases) {
        TScopeDispPropsForm form;
        int applied = 0;
        TColor trace = 0;
        form.OnApply = [&](TScopeDispPropsForm* f) {
            ++applied;
            trace = f->TraceColour->SelectedColor();
        };
        form.FormShow();
        EXPECT_TRUE(form.CancelButton->isEnabled());
        // Both the index and ItemClick are set, so the pick looks like a user's click; the
        // expected colours show that index 11 is lime and index 12 is yellow.
        form.TraceColour->setCurrentIndex(11);
        form.TraceColour->ItemClick(11);  // Lime
        if (c.applyFirst)
            form.ApplyButtonClick();
        if (c.changeAfter)
            form.TraceColour->ItemClick(12);
        // AfterClose receives the dialog result directly, so no modal loop has to run.
        form.AfterClose(c.result);
        EXPECT_EQ(applied, c.applied) << c.what;
        if (c.applied > 0) {
            EXPECT_EQ(trace, c.changeAfter ? clYellow : clLime) << c.what;
        }
    }
}

}  // namespace
