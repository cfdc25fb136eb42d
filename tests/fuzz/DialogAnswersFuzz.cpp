// The answers a test gives the common dialogs (DIALOG_ANSWER) and the message boxes (MSGBOX_ANSWER) of
// a program in another process. The input is the dialogs' answers, then a NUL and the boxes' answers.
// Each dialog is confirmed only for an entry of its kind, at most once an entry, with what it gives
// within its range; each box is answered with one of its own buttons; the same answers give the same
// dialogs and boxes twice.
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LineFileFuzz.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

namespace {

using platform::TCommonDialog;

// What every dialog gave, in turn, for one value of DIALOG_ANSWER.
std::string Dialogs(const std::string& spec)
{
    // A value with no entry of any kind starts the entries afresh for the next one.
    ::setenv("DIALOG_ANSWER", "none=", 1);
    platform::TOpenDialog reset;
    reset.Execute();
    ::setenv("DIALOG_ANSWER", spec.c_str(), 1);

    size_t entries[8] = {};
    for (const auto& [kind, value] : platform::ParseDialogAnswers(spec)) {
        (void)value;
        const std::string kinds[] = {"open", "save", "color", "colour", "font", "find"};
        for (size_t k = 0; k < std::size(kinds); ++k)
            entries[k] += kind == kinds[k];
    }
    std::string out;
    auto confirmed = [&](TCommonDialog& d, size_t most, const char* what) {
        size_t yes = 0;
        for (size_t i = 0; i <= most; ++i) {
            if (!d.Execute())
                continue;
            ++yes;
        }
        Check(yes <= most, what);
        return yes;
    };
    platform::TOpenDialog open;
    for (size_t i = 0; i <= entries[0]; ++i)
        if (open.Execute()) {
            Check(!open.FileName.empty() && open.FilterIndex >= 1 && open.FilterIndex <= 1000,
                  "an open dialog confirmed with no file or a filter out of range");
            out += "open " + open.FileName + "|" + std::to_string(open.FilterIndex) + "\n";
        }
    platform::TSaveDialog save;
    out += "saves " + std::to_string(confirmed(save, entries[1], "a save dialog confirmed past its entries")) + "\n";
    platform::TColorDialog colour;
    for (size_t i = 0; i <= entries[2] + entries[3]; ++i)
        if (colour.Execute()) {
            Check(uint32_t(colour.Color) <= 0xFFFFFF, "a colour out of range");
            out += "colour " + std::to_string(uint32_t(colour.Color)) + "\n";
        }
    platform::TFontDialog font;
    for (size_t i = 0; i <= entries[4]; ++i)
        if (font.Execute()) {
            Check(!font.Font.Name.empty() && font.Font.Height != 0 && font.Font.Height >= -4096 &&
                      font.Font.Height <= 4096,
                  "a font with no name or a height out of range");
            out += "font " + font.Font.Name + " " + std::to_string(font.Font.Height) + "\n";
        }
    platform::TFindDialog find;
    out += "finds " + std::to_string(confirmed(find, entries[5], "a find dialog confirmed past its entries")) + " " +
           find.FindText + "\n";
    return out;
}

// The answers of the boxes, in turn, for one value of MSGBOX_ANSWER.
std::string Boxes(const std::string& answers, const std::string& log)
{
    ::setenv("MSGBOX_ANSWER", "", 1);
    platform::MessageBox::Show("", "", platform::MB_OK);  // a changed value starts the answers afresh
    ::setenv("MSGBOX_ANSWER", answers.c_str(), 1);
    std::string out;
    const size_t words = size_t(std::count(answers.begin(), answers.end(), ',')) + 1;
    for (size_t i = 0; i < std::min<size_t>(words + 1, 64); ++i) {
        const unsigned flags = unsigned(i % 6) | unsigned((i / 6) % 3) << 8;
        const int answer = platform::MessageBox::Show("text", "caption", flags);
        const std::vector<int> buttons = platform::MessageBox::Buttons(flags);
        Check(std::find(buttons.begin(), buttons.end(), answer) != buttons.end(), "a box answered with no button of its own");
        out += std::to_string(answer) + ",";
    }
    (void)log;
    return out;
}

}  // namespace

std::vector<Seed> Seeds()
{
    auto seed = [](const char* name, const std::string& dialogs, const std::string& boxes) {
        Bytes b(dialogs.begin(), dialogs.end());
        b.push_back(0);
        b.insert(b.end(), boxes.begin(), boxes.end());
        return Seed{name, b};
    };
    return {seed("every-kind", "open=/a/b.wav|2;save=/c d.txt;color=0x0000FF;font=Arial,-12,bius;find=needle|down,case",
                 "yes,no,IDRETRY,6,cancel"),
            seed("lines", "open=/x\r\nopen=/y|1001\n\ncolour=16777216\nfont=,12\nfind=|up", "ok, ignore ,abort"),
            seed("cancelled", "open=cancel;save=;color=-1;font=Mono,0,z", "7,,maybe"),
            seed("print", "print=/tmp/out.pdf|2,selection;find=x", "")};
}

void Run(const uint8_t* data, size_t size)
{
    static const std::string log = [] {
        char name[] = "/tmp/fuzz-boxes-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        ::setenv("MSGBOX_LOG", name, 1);
        ::unsetenv("MSGBOX_ERROR_MARK");
        std::atexit([] { ::unlink(std::getenv("MSGBOX_LOG")); });
        return std::string(name);
    }();
    ::truncate(log.c_str(), 0);
    const std::string text = Text(data, size);
    const size_t nul = text.find('\0');
    std::string spec = text.substr(0, nul);
    const std::string answers = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    // An answer file is read as a file: only the value itself is fuzzed here.
    const size_t first = spec.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && spec[first] == '@')
        spec[first] = ' ';
    // An empty value shows the real dialogs, which need a display.
    if (spec.find_first_not_of(" \t\r\n") == std::string::npos)
        spec = "none=";
    Check(Dialogs(spec) == Dialogs(spec), "the same answers give other dialogs the second time");
    if (answers.find('\0') == std::string::npos)
        Check(Boxes(answers, log) == Boxes(answers, log), "the same answers give other boxes the second time");
}

}  // namespace fuzz
