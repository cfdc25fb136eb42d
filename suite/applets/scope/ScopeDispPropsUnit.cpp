/*
 * Modal dialog for the four display colours. The caller fills the boxes and sets OnApply. Picking
 * a colour enables Cancel, which thus marks colours not yet applied; Apply calls OnApply and
 * disables Cancel again. Execute ends with AfterClose, so OK applies whatever is still pending.
 */
#include "suite/applets/scope/ScopeDispPropsUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

TScopeDispPropsForm::TScopeDispPropsForm(QWidget* owner) : QDialog(owner)
{
    setWindowTitle("Display Properties");
    setFixedSize(227, 161);
    struct Row {
        const char* caption;
        TColorComboBox** box;
        const char* name;
        platform::TColor color;
    };
    // Each row gives a caption, the field that receives the created box, its object name, and a
    // starting colour that the caller normally replaces.
    const Row rows[] = {
        {"&Background colour:", &BackgroundColour, "BackgroundColour", platform::clBlack},
        {"&Grid colour:", &GridColour, "GridColour", platform::clGreen},
        {"&Trace colour:", &TraceColour, "TraceColour", platform::clWhite},
        {"&Cursor colour:", &MarkerColour, "MarkerColour", platform::clRed},
    };
    int y = 8;
    for (const Row& r : rows) {
        auto* box = new TColorComboBox(this);
        box->setObjectName(r.name);
        box->SetPictureWidth(18);
        box->setGeometry(126, y, 95, 24);
        box->SetSelectedColor(r.color);
        // Any colour picked in a box enables Cancel through ColourChange.
        box->OnChange = [this](TCustomColorComboBox*) { ColourChange(); };
        *r.box = box;
        auto* label = new QLabel(r.caption, this);
        label->setObjectName(QString(r.name) + "Label");
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(2, y, 120, 24);
        label->setBuddy(box);
        y += 30;
    }
    auto button = [this](const char* caption, const char* name, int x) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, 128, 67, 25);
        return b;
    };
    OkButton = button("OK", "OkButton", 8);
    CancelButton = button("Cancel", "CancelButton", 80);
    ApplyButton = button("&Apply", "ApplyButton", 152);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyButton, &QPushButton::clicked, this, &TScopeDispPropsForm::ApplyButtonClick);
}

void TScopeDispPropsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on its screen's available area before FormShow runs.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TScopeDispPropsForm::FormShow()
{
    // Apply can do nothing without a handler, so it stays disabled then.
    ApplyButton->setEnabled(bool(OnApply));
}

void TScopeDispPropsForm::ColourChange()
{
    CancelButton->setEnabled(true);
}

void TScopeDispPropsForm::ApplyButtonClick()
{
    if (OnApply) {
        OnApply(this);
        // A disabled Cancel means nothing is left to apply; AfterClose relies on this.
        CancelButton->setEnabled(false);
    }
}

void TScopeDispPropsForm::AfterClose(int result)
{
    // Cancel starts enabled, so OK with a handler applies once even if no colour was changed,
    // unless Apply already ran.
    if (result == QDialog::Accepted && CancelButton->isEnabled())
        ApplyButtonClick();
}

int TScopeDispPropsForm::Execute()
{
    const int result = exec();
    AfterClose(result);
    return result;
}
