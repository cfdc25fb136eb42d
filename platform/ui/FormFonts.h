#pragma once
// The fonts the windows are drawn for. Every form places its controls in pixels for the system font of
// the original design, a sans-serif of Arial's metrics at 8 points (11 pixels), and names fonts ("MS Sans
// Serif", "Arial", "Courier New", ...) that a Linux machine seldom has. Left to the desktop, the application
// font and those names become whatever sans-serif it prefers, whose wider or taller letters run into the
// next control. The programs ask instead for installed families of the same metrics, chosen here once.
#include <QString>
#include <QStringList>

namespace platform {

// Pixel size of the forms' font.
constexpr int kFormFontPixels = 11;

// The installed families that stand in for the names the forms use; a role none of whose families is
// installed is empty.
struct TFormFamilies {
    QString Sans;   // "MS Sans Serif", "Arial", "Helvetica", ...: "Liberation Sans", else "Arimo"
    QString Serif;  // "Times New Roman", "Times": "Liberation Serif", else "Tinos"
    QString Mono;   // "Courier New", "Courier", "Terminal", "Fixedsys": "Liberation Mono", else "Cousine"
    bool operator==(const TFormFamilies&) const = default;
};

// Chooses from these installed family names (compared without regard to case).
TFormFamilies ChooseFormFamilies(const QStringList& installed);

// The family a form's font name stands for: its role's family for a name the forms use when that
// family is installed; the name itself otherwise (a font the user chose is kept as it is).
QString FormFamilyFor(const QString& name, const TFormFamilies& families);

// Makes the program's fonts those the forms were drawn for, from the families installed now: the
// application font becomes the sans family at kFormFontPixels, and each name the forms use a substitute
// for its role's family, so that a QFont of that name gets it. With no sans family installed, says so once
// on standard error, after the program's name, and leaves the desktop's font. Needs a QGuiApplication.
// Quenda, orvhost, the plug-ins and the tests call it as they start; calls after the first only return
// what the first chose.
TFormFamilies UseFormFonts();

}  // namespace platform
