/*
 * A fixed-size properties dialog is built by hand. A file-name label runs along the top, with four
 * caption and value label pairs below it. Each value label is stored in its public pointer for the
 * caller to fill in. OK is the default button and accepts the dialog. SetFileName fits a path to
 * its label, and WithThousands groups a number's digits with the locale's separator.
 */
#include "suite/applets/recorder/WavePropsUnit.h"

#include "suite/host/AboutUnit.h"
#include "platform/ui/Locale.h"

#include <QLabel>
#include <QPushButton>

TWavePropsForm::TWavePropsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("WavePropsForm");
    setWindowTitle("Wave File Properties");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(237, 150);

    FilenameLabel = new QLabel(this);
    FilenameLabel->setObjectName("FilenameLabel");
    FilenameLabel->setGeometry(8, 8, 221, 16);
    // Plain text shows a path exactly as given, even when it holds characters that look like
    // markup.
    FilenameLabel->setTextFormat(Qt::PlainText);

    const char* captions[4] = {"File size:", "Sampling rate:", "Bits per sample:", "Number of channels:"};
    const char* names[4] = {"FileSizeLabel", "SamplePerSecLabel", "BitsPerSampleLabel", "NumChannelsLabel"};
    // These are addresses of the members, so the loop can store each new label into its own field.
    QLabel** values[4] = {&FileSizeLabel, &SamplePerSecLabel, &BitsPerSampleLabel, &NumChannelsLabel};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(captions[i], this);
        caption->setObjectName(QString("Caption") + names[i]);
        // The rows sit at y = 32, 50, 68 and 86, with the values aligned at x = 136.
        caption->setGeometry(8, 32 + 18 * i, 126, 16);
        auto* value = new QLabel(this);
        value->setObjectName(names[i]);
        value->setGeometry(136, 32 + 18 * i, 95, 16);
        *values[i] = value;
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OkButton");
    ok->setDefault(true);
    ok->setGeometry(81, 114, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    CentreOnScreen(this);
}

void TWavePropsForm::SetFileName(const std::string& path)
{
    // A long path is cut at the left, where it matters least; the whole of it is the tool tip.
    const QString full = QString::fromStdString(path);
    // The path is elided to the label's width at call time; a later resize does not elide it
    // again.
    FilenameLabel->setText(FilenameLabel->fontMetrics().elidedText(full, Qt::ElideLeft, FilenameLabel->width()));
    FilenameLabel->setToolTip(full);
}

std::string WithThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    const char sep = platform::Locale().ThousandSeparator;
    // A locale with no separator (a zero char) gets the plain digits.
    if (!sep)
        return digits;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose remaining count is a multiple of three, never
        // before the first. "1234567" gets one before '2' and one before '5', giving "1,234,567"
        // with ','.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}
