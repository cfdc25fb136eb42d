/*
 * Picks, once per process, installed font families to stand in for the font names the forms use,
 * and makes Qt use them. ChooseFormFamilies takes, for each of the three roles, the first
 * installed family from that role's list. FormFamilyFor maps a form's font name to its role
 * through kFormNames. UseFormFonts makes the choice under a mutex and caches it in gChoice. It
 * then registers a QFont substitution for each listed name and sets the application font to the
 * sans family at kFormFontPixels; with no sans family it instead prints one warning on standard
 * error.
 */
#include "platform/ui/FormFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <cstdio>
#include <mutex>
#include <optional>

namespace platform {

namespace {

enum class Role { Sans, Serif, Mono };

// The families of each role, the one fonts-liberation installs first; each has the metrics of the font
// the forms name.
const QStringList kSansFamilies = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
const QStringList kSerifFamilies = {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")};
const QStringList kMonoFamilies = {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine")};

struct FormName {
    const char* Name;
    Role Kind;
};

// The names the forms and their controls ask for.
const FormName kFormNames[] = {
    {"MS Sans Serif", Role::Sans},  {"MS Shell Dlg", Role::Sans},     {"MS Shell Dlg 2", Role::Sans},
    {"Arial", Role::Sans},          {"Helvetica", Role::Sans},        {"System", Role::Sans},
    {"Times New Roman", Role::Serif}, {"Times", Role::Serif},         {"MS Serif", Role::Serif},
    {"Courier New", Role::Mono},    {"Courier", Role::Mono},          {"Terminal", Role::Mono},
    {"Fixedsys", Role::Mono},
};

// The order of wanted decides, not the order of installed: if both families are installed, the
// first one in wanted wins. The result is spelled as in wanted, and it is empty when nothing
// matches.
QString firstInstalled(const QStringList& wanted, const QStringList& installed)
{
    for (const QString& w : wanted)
        if (installed.contains(w, Qt::CaseInsensitive))
            return w;
    return QString();
}

// Returns a reference into families, so the caller must keep families alive. The Sans case breaks
// out so that it shares the final return with any other value.
const QString& familyOf(Role role, const TFormFamilies& families)
{
    switch (role) {
    case Role::Serif:
        return families.Serif;
    case Role::Mono:
        return families.Mono;
    case Role::Sans:
        break;
    }
    return families.Sans;
}

// Set by the first call that gets past the GUI check, even when no sans family was found, so the
// warning is printed at most once.
std::mutex gChoiceMutex;
std::optional<TFormFamilies> gChoice;

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("korvanta") : name;
}

}  // namespace

TFormFamilies ChooseFormFamilies(const QStringList& installed)
{
    return TFormFamilies{firstInstalled(kSansFamilies, installed), firstInstalled(kSerifFamilies, installed),
                         firstInstalled(kMonoFamilies, installed)};
}

// For example, with Mono chosen but Sans empty, "courier new" gives the mono family while "arial"
// comes back unchanged. A name not in the table, such as a font the user picked, is returned as
// given.
QString FormFamilyFor(const QString& name, const TFormFamilies& families)
{
    for (const FormName& n : kFormNames)
        if (name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) {
            const QString& family = familyOf(n.Kind, families);
            return family.isEmpty() ? name : family;
        }
    return name;
}

TFormFamilies UseFormFonts()
{
    // Nothing is cached on this path, so a later call made once a GUI application exists can still
    // choose.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return TFormFamilies{};
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    if (gChoice)
        return *gChoice;
    // Exact family names: a family the font configuration only maps another name to is not installed.
    const TFormFamilies families = ChooseFormFamilies(QFontDatabase::families());
    gChoice = families;
    // A role with no installed family gets no substitution, so its names are left to Qt's own
    // matching.
    for (const FormName& n : kFormNames)
        if (const QString& family = familyOf(n.Kind, families); !family.isEmpty())
            QFont::insertSubstitution(QLatin1String(n.Name), family);
    if (families.Sans.isEmpty()) {
        const QString used = QFontInfo(QGuiApplication::font()).family();
        std::fprintf(stderr,
                     "%s: neither \"%s\" nor \"%s\" is installed (fonts-liberation has them); the windows are laid "
                     "out for a font of their metrics and may not fit their captions in %s\n",
                     qPrintable(programName()), qPrintable(kSansFamilies[0]), qPrintable(kSansFamilies[1]),
                     used.isEmpty() ? "the desktop's font" : qPrintable("\"" + used + "\""));
        std::fflush(stderr);
        return families;
    }
    QFont font(families.Sans);
    font.setPixelSize(kFormFontPixels);
    // With widgets present, QApplication's own setFont is used; a GUI-only application takes
    // QGuiApplication's.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(font);
    else
        QGuiApplication::setFont(font);
    return families;
}

}  // namespace platform
