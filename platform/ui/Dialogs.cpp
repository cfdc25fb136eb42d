/*
 * Runs the common dialogs (open and save, print, font, colour, find) in one of three ways, chosen
 * in Execute. An installed handler wins. Otherwise, if DIALOG_ANSWER is set, answers are taken
 * from its kind=value entries. Otherwise the real Qt dialog is shown. Entries are consumed in
 * order, per kind, through counters kept in gUsed, which reset whenever the variable's value
 * changes. Each dialog type turns an answer string into its fields in applyAnswer, and fills the
 * same fields from the Qt dialog in executeReal.
 */
#include "platform/ui/Dialogs.h"

#include "platform/files/FileOpen.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Guards gHandler, gSpec and gUsed.
std::mutex gMutex;
DialogHandler gHandler;
std::string gSpec;                     // the DIALOG_ANSWER value the positions belong to
// For each kind name, counts how many entries nextAnswer has already handed out for gSpec.
std::map<std::string, size_t> gUsed;  // entries of each kind already used

const char* kindName(DialogKind k)
{
    switch (k) {
    case DialogKind::Open: return "open";
    case DialogKind::Save: return "save";
    case DialogKind::Print: return "print";
    case DialogKind::Font: return "font";
    case DialogKind::Color: return "color";
    case DialogKind::Find: return "find";
    }
    return "";
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    // All-blank input gives an empty string; otherwise e is valid, because b is.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "value|extra" split at the last '|'.
std::pair<std::string, std::string> splitExtra(const std::string& v)
{
    // The split is at the last '|', so the value part may itself contain '|': "a|b|down" splits
    // into "a|b" and "down".
    size_t bar = v.rfind('|');
    if (bar == std::string::npos)
        return {v, std::string()};
    return {v.substr(0, bar), v.substr(bar + 1)};
}

bool parseInt(const std::string& s, long long& out)
{
    std::string t = trim(s);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts hex and octal as well: "0xFF" is 255 and "010" is 8. Trailing text or
    // overflow fails.
    long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

// The next entry of DIALOG_ANSWER for a kind; false when there is none.
bool nextAnswer(DialogKind kind, std::string& value)
{
    // The variable is read again on each call, so a test can change it between dialogs; a new
    // value resets every counter.
    const char* env = std::getenv("DIALOG_ANSWER");
    std::string spec = env ? env : "";
    std::lock_guard<std::mutex> lock(gMutex);
    const bool fresh = spec != gSpec;
    if (fresh) {
        gSpec = spec;
        gUsed.clear();
    }
    std::string name = kindName(kind);
    size_t seen = 0;
    std::string error;
    // The spec is parsed again on every call, which also reads an '@' file again.
    const auto answers = ParseDialogAnswers(spec, &error);
    if (!error.empty() && fresh)  // once for each value: its dialogs are all cancelled
        std::fprintf(stderr, "%s\n", error.c_str());
    for (const auto& [k, v] : answers) {
        // "colour" is accepted as a key for the colour dialog.
        if (k != name && !(name == "color" && k == "colour"))
            continue;
        // Takes the entry whose position among this kind's entries equals the count used so far.
        // With "open=a;save=x;open=b", the first Open gets "a", the second gets "b", and the third
        // gets none.
        if (seen++ == gUsed[name]) {
            ++gUsed[name];
            value = v;
            return true;
        }
    }
    return false;
}

// "Wave file (*.wav)|*.wav|All (*.*)|*.*" as Qt name filters.
QStringList nameFilters(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    // Parts come in description and pattern pairs; an unpaired last part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString desc = parts[i].trimmed();
        QString tail = " (" + patterns.trimmed() + ")";
        // Descriptions often show their patterns already; Qt reads the patterns from the last brackets.
        out << (desc.endsWith(tail.mid(1)) ? desc : desc + tail);
    }
    // A filter with no '|' at all is used as one Qt filter.
    if (out.isEmpty() && !parts.isEmpty() && !parts[0].isEmpty())
        out << parts[0];
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseDialogAnswers(const std::string& spec, std::string* error)
{
    std::string text = trim(spec);
    // "@path" reads the entries from a file instead; an unreadable file gives no entries and an
    // error line.
    if (!text.empty() && text[0] == '@') {
        const std::string path = trim(text.substr(1));
        std::string why;
        if (!ReadSmallFile(path, kMaxDialogAnswerBytes, text, why)) {
            if (error)
                *error = RefusalLine("DIALOG_ANSWER file", path, why);
            return {};
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    std::string entry;
    // Entries without '=', or starting with '=', are skipped. Keys are lowercased, values are
    // trimmed, and duplicates are kept in order.
    auto take = [&] {
        std::string e = trim(entry);
        entry.clear();
        size_t eq = e.find('=');
        if (eq == std::string::npos || eq == 0)
            return;
        std::string k = trim(e.substr(0, eq));
        std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.emplace_back(k, trim(e.substr(eq + 1)));
    };
    // Entries are split on ';' and on newlines, so a value cannot contain either.
    for (char c : text) {
        if (c == ';' || c == '\n')
            take();
        else
            entry += c;
    }
    take();
    return out;
}

void SetDialogHandler(DialogHandler handler)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gHandler = std::move(handler);
}

TCommonDialog::~TCommonDialog() = default;

// The handler is copied under the lock and called outside it, so it may itself call
// SetDialogHandler or Execute without blocking on the non-recursive mutex.
bool TCommonDialog::Execute(QWidget* owner)
{
    DialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        handler = gHandler;
    }
    if (handler)
        return handler(*this);
    // With DIALOG_ANSWER set, the entry "cancel", or no entry left for this kind, returns false as
    // a cancelled dialog would, and no real dialog is shown.
    if (const char* env = std::getenv("DIALOG_ANSWER"); env && *env) {
        std::string value;
        if (!nextAnswer(Kind(), value) || value == "cancel")
            return false;
        return applyAnswer(value);
    }
    return executeReal(owner);
}

// ---- Open and save ---------------------------------------------------------------------------

bool TOpenDialog::applyAnswer(const std::string& value)
{
    // The answer reads "name|index": "b.wav|2" sets FileName and picks the second filter. An index
    // that is not a number or lies outside 1 to 1000 leaves FilterIndex alone; an empty name
    // cancels.
    auto [name, extra] = splitExtra(value);
    if (name.empty())
        return false;
    FileName = name;
    long long index = 0;
    if (parseInt(extra, index) && index >= 1 && index <= 1000)
        FilterIndex = static_cast<int>(index);
    return true;
}

bool TOpenDialog::executeReal(QWidget* owner)
{
    QFileDialog d(owner, QString::fromStdString(Title));
    d.setAcceptMode(saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening with ofFileMustExist allows only existing files; saving always allows new names.
    d.setFileMode(saving() || !(Options & ofFileMustExist) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving() && !(Options & ofOverwritePrompt))
        d.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = nameFilters(Filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // FilterIndex is 1-based and clamped to the filters present: 0 picks the first, and 9 with
        // two filters picks the second.
        d.selectNameFilter(filters.value(std::clamp(FilterIndex, 1, static_cast<int>(filters.size())) - 1));
    }
    if (!DefaultExt.empty())
        d.setDefaultSuffix(QString::fromStdString(DefaultExt));
    if (!InitialDir.empty())
        d.setDirectory(QString::fromStdString(InitialDir));
    if (!FileName.empty())
        d.selectFile(QString::fromStdString(FileName));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    FileName = d.selectedFiles().front().toStdString();
    // The chosen filter is stored back as a 1-based index; FilterIndex stays unchanged if the
    // filter is not found in the list.
    qsizetype idx = filters.indexOf(d.selectedNameFilter());
    if (idx >= 0)
        FilterIndex = static_cast<int>(idx) + 1;
    return true;
}

// ---- Print -------------------------------------------------------------------------------------

TPrintDialog::TPrintDialog() : printer_(std::make_unique<QPrinter>()) {}
// Defined here, where QPrinter is a complete type, as the unique_ptr destructor needs.
TPrintDialog::~TPrintDialog() = default;

QPrinter& TPrintDialog::Printer() { return *printer_; }

bool TPrintDialog::applyAnswer(const std::string& value)
{
    // "ok" keeps the printer's own output; any other name switches to PDF written to that file.
    // The extra part is a comma list: "out.pdf|2,selection" sets two copies and, when
    // OfferSelection is set, Selection.
    auto [file, extra] = splitExtra(value);
    if (file.empty())
        return false;
    if (file != "ok") {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(QString::fromStdString(file));
    }
    // Selection is cleared first, so only an explicit "selection" sets it. Copy counts outside 1
    // to 999 are ignored.
    Selection = false;
    std::stringstream ss(extra);
    for (std::string w; std::getline(ss, w, ',');) {
        long long copies = 0;
        if (trim(w) == "selection")
            Selection = OfferSelection;
        else if (parseInt(w, copies) && copies >= 1 && copies <= 999)
            Copies = static_cast<int>(copies);
    }
    printer_->setCopyCount(Copies);
    return true;
}

bool TPrintDialog::executeReal(QWidget* owner)
{
    // Copies goes to the printer before the dialog and is read back after it, so the dialog starts
    // from the caller's count and returns the chosen one.
    printer_->setCopyCount(Copies);
    QPrintDialog d(printer_.get(), owner);
    if (!Title.empty())
        d.setWindowTitle(QString::fromStdString(Title));
    d.setOption(QAbstractPrintDialog::PrintSelection, OfferSelection);
    if (d.exec() != QDialog::Accepted)
        return false;
    Copies = printer_->copyCount();
    Selection = OfferSelection && printer_->printRange() == QPrinter::Selection;
    return true;
}

// ---- Font and colour ---------------------------------------------------------------------------

bool TFontDialog::applyAnswer(const std::string& value)
{
    // The answer reads "Name,height,styles", as in "Mono,-12,bi", and the name is required. The
    // height must be nonzero and within ±4096, or it stays as it was. A third part replaces the
    // styles (an empty one clears them), and unknown letters are ignored.
    std::vector<std::string> parts;
    std::stringstream ss(value);
    for (std::string p; std::getline(ss, p, ',');)
        parts.push_back(trim(p));
    if (parts.empty() || parts[0].empty())
        return false;
    // The answer starts from the current font, so parts not given keep their values.
    TFont f = Font;
    f.Name = parts[0];
    long long h = 0;
    if (parts.size() > 1 && parseInt(parts[1], h) && h != 0 && h >= -4096 && h <= 4096)
        f.Height = static_cast<int>(h);
    if (parts.size() > 2) {
        f.Style = 0;
        for (char c : parts[2]) {
            switch (c) {
            case 'b': f.Style |= fsBold; break;
            case 'i': f.Style |= fsItalic; break;
            case 'u': f.Style |= fsUnderline; break;
            case 's': f.Style |= fsStrikeOut; break;
            default: break;
            }
        }
    }
    Font = f;
    return true;
}

bool TFontDialog::executeReal(QWidget* owner)
{
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, ToQFont(Font), owner, QString::fromStdString(Title));
    if (!ok)
        return false;
    Font.Name = chosen.family().toStdString();
    // A font sized in points reports pixelSize -1, so its pixel size comes from QFontInfo. The
    // height is stored negative, with a magnitude of at least 1.
    int px = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    Font.Height = -std::max(1, px);
    Font.Style = (chosen.bold() ? fsBold : 0u) | (chosen.italic() ? fsItalic : 0u) |
                 (chosen.underline() ? fsUnderline : 0u) | (chosen.strikeOut() ? fsStrikeOut : 0u);
    return true;
}

bool TColorDialog::applyAnswer(const std::string& value)
{
    long long v = 0;
    // Accepts 0 to 0xFFFFFF in decimal, hex or octal, as in "0x0000FF"; anything else cancels.
    if (!parseInt(value, v) || v < 0 || v > 0xFFFFFF)
        return false;
    Color = static_cast<TColor>(v);
    return true;
}

bool TColorDialog::executeReal(QWidget* owner)
{
    QColor c = QColorDialog::getColor(ToQColor(Color), owner, QString::fromStdString(Title));
    // getColor returns an invalid colour when the dialog is cancelled.
    if (!c.isValid())
        return false;
    Color = FromQColor(c);
    return true;
}

// ---- Find --------------------------------------------------------------------------------------

struct TFindDialog::Ui {
    // QPointer becomes null if the dialog is deleted elsewhere, for instance with its owner, so
    // the checks on it see that.
    QPointer<QDialog> dialog;
    QLineEdit* text = nullptr;
    QCheckBox* matchCase = nullptr;
    QCheckBox* wholeWord = nullptr;
    QRadioButton* down = nullptr;
    QRadioButton* up = nullptr;
};

TFindDialog::TFindDialog() : ui_(std::make_unique<Ui>()) {}

TFindDialog::~TFindDialog()
{
    if (ui_->dialog)
        delete ui_->dialog.data();
}

QDialog* TFindDialog::Window() const { return ui_->dialog.data(); }

void TFindDialog::FindNext()
{
    // Without a window, as in answer-driven runs, the current fields are used as they are.
    if (ui_->dialog) {
        FindText = ui_->text->text().toStdString();
        // Only the three bits that the controls show are cleared and set again from them; other
        // option bits are kept.
        Options &= ~(frDown | frMatchCase | frWholeWord);
        if (ui_->down->isChecked())
            Options |= frDown;
        if (ui_->matchCase->isChecked())
            Options |= frMatchCase;
        if (ui_->wholeWord->isChecked())
            Options |= frWholeWord;
    }
    Options |= frFindNext;
    if (OnFind)
        OnFind(*this);
}

void TFindDialog::CloseDialog()
{
    if (ui_->dialog)
        ui_->dialog->hide();
}

// The answer reads "text|down,case,word". With an extra part, the direction and match bits are
// replaced by the words given; without one, they stay. The answer acts as one Find Next press and
// always returns true.
bool TFindDialog::applyAnswer(const std::string& value)
{
    auto [text, extra] = splitExtra(value);
    FindText = text;
    if (!extra.empty()) {
        Options &= ~(frDown | frMatchCase | frWholeWord);
        std::stringstream ss(extra);
        for (std::string w; std::getline(ss, w, ',');) {
            w = trim(w);
            if (w == "down")
                Options |= frDown;
            else if (w == "case")
                Options |= frMatchCase;
            else if (w == "word")
                Options |= frWholeWord;
        }
    }
    Options |= frFindNext;
    if (OnFind)
        OnFind(*this);
    return true;
}

bool TFindDialog::executeReal(QWidget* owner)
{
    // The window is built on the first Execute and reused afterwards; later calls only refresh its
    // controls.
    if (!ui_->dialog) {
        auto* d = new QDialog(owner);
        d->setWindowTitle(Title.empty() ? QStringLiteral("Find") : QString::fromStdString(Title));
        auto* outer = new QHBoxLayout(d);
        auto* left = new QVBoxLayout;
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Fi&nd what:"), d);
        row->addWidget(label);
        ui_->text = new QLineEdit(d);
        label->setBuddy(ui_->text);  // shows the mnemonic instead of the '&'

        row->addWidget(ui_->text);
        left->addLayout(row);
        auto* opts = new QHBoxLayout;
        ui_->wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), d);
        ui_->matchCase = new QCheckBox(QStringLiteral("Match &case"), d);
        ui_->up = new QRadioButton(QStringLiteral("&Up"), d);
        ui_->down = new QRadioButton(QStringLiteral("&Down"), d);
        opts->addWidget(ui_->wholeWord);
        opts->addWidget(ui_->matchCase);
        opts->addWidget(ui_->up);
        opts->addWidget(ui_->down);
        left->addLayout(opts);
        outer->addLayout(left);
        auto* buttons = new QVBoxLayout;
        auto* next = new QPushButton(QStringLiteral("&Find Next"), d);
        next->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), d);
        buttons->addWidget(next);
        buttons->addWidget(cancel);
        buttons->addStretch();
        outer->addLayout(buttons);
        // Both connections are tied to d, so they end with the dialog.
        QObject::connect(next, &QPushButton::clicked, d, [this] { FindNext(); });
        // Cancel hides the dialog rather than deleting it, so the next Execute shows the same
        // window.
        QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::hide);
        ui_->dialog = d;
    }
    ui_->text->setText(QString::fromStdString(FindText));
    ui_->matchCase->setChecked(Options & frMatchCase);
    ui_->wholeWord->setChecked(Options & frWholeWord);
    ui_->down->setChecked(Options & frDown);
    ui_->up->setChecked(!(Options & frDown));
    ui_->up->setVisible(!(Options & frHideUpDown));
    ui_->down->setVisible(!(Options & frHideUpDown));
    ui_->matchCase->setVisible(!(Options & frHideMatchCase));
    ui_->wholeWord->setVisible(!(Options & frHideWholeWord));
    // Shown without exec, so Execute returns true at once; the search runs through OnFind each
    // time Find Next is pressed.
    ui_->dialog->show();
    ui_->dialog->raise();
    return true;
}

}  // namespace platform
