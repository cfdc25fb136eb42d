/*
 * Builds a fixed-size font picker with a family list and a size list. ChosenFont and ChosenSize
 * give the user's choices, keeping the caller's value when that list has no selection. SelectFont
 * and SelectSize preset the lists before the dialog runs; OK ends it with result 1 and Cancel with
 * 2.
 */
#include "suite/host/MyFontDialog.h"

#include "suite/host/FontCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TMyFontDlg::TMyFontDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Font"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(349, 88);

    NameLabel = new QLabel(QStringLiteral("Name"), this);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setGeometry(8, 6, 60, 16);
    FontComboBox1 = new TFontComboBox(this);
    FontComboBox1->setObjectName(QStringLiteral("FontComboBox1"));
    FontComboBox1->setGeometry(8, 24, 185, 21);

    SizeLabel = new QLabel(QStringLiteral("Size"), this);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeLabel->setGeometry(201, 6, 50, 16);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(201, 24, 57, 21);
    for (const char* size : {"6", "8", "10", "12", "14", "16", "18", "20", "24", "30", "40"})
        ComboBox1->addItem(QString::fromLatin1(size));
    // No size starts selected, so ChosenSize keeps the caller's size unless the user picks one or
    // SelectSize found a match.
    ComboBox1->setCurrentIndex(-1);

    OkButton = new QPushButton(QStringLiteral("&OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setGeometry(266, 22, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(266, 55, 75, 25);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

void TMyFontDlg::SelectFont(const QString& name)
{
    // The name must match exactly, case included; an unknown name gives index -1 and clears the
    // selection.
    FontComboBox1->setCurrentIndex(FontComboBox1->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TMyFontDlg::SelectSize(int points)
{
    // A size not in the list, e.g. 11, also gives -1, and ChosenSize then returns the current
    // size.
    ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(points), Qt::MatchFixedString));
}

QString TMyFontDlg::ChosenFont(const QString& current) const
{
    return FontComboBox1->currentIndex() >= 0 ? FontComboBox1->currentText() : current;
}

int TMyFontDlg::ChosenSize(int current) const
{
    return ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText().toInt() : current;
}
