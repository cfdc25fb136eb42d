/*
 * Converts between a list of formatted runs (text with font name, point size, colour and style
 * bits) and RTF. WriteRtf gathers the distinct font names and colours into the two tables, then
 * writes each run as its own group, with its text escaped by appendText. ReadRtf hands the input
 * to a single-pass Reader that keeps a stack of group states, one per open brace. Control words
 * change the top state, and text gathers in a pending buffer that flush turns into a run, or
 * appends to the previous run when the formats match. Font names pass through cleanFontName in
 * both directions, so read names can be written again unchanged.
 */
#include "platform/ui/Rtf.h"

#include "platform/ui/Codepage.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace platform {

// ---- Writer --------------------------------------------------------------------------------------

namespace {

// Braces, backslashes and the entry terminator cannot stand in a font table name; writer and reader
// clean names alike so that what is read can be written again.
std::string cleanFontName(const std::string& utf8)
{
    // Example: " Arial;{x}\t" loses the braces and the semicolon, the tab becomes a space, and
    // trimming leaves "Arialx".
    QString name = QString::fromStdString(utf8);
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('\\')).remove(QLatin1Char(';'));
    for (QChar& c : name)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return name.trimmed().toStdString();
}

// Appends UTF-16 text as RTF body text, escaping the characters that are special in RTF and
// encoding everything outside printable ASCII.
void appendText(std::string& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    for (QChar qc : text) {
        char16_t u = qc.unicode();
        switch (u) {
        case '\\': out += "\\\\"; continue;
        case '{': out += "\\{"; continue;
        case '}': out += "\\}"; continue;
        case '\n': out += "\\par\n"; continue;
        case 0x2029: out += "\\par\n"; continue;
        case 0x2028: out += "\\line "; continue;
        case '\t': out += "\\tab "; continue;
        // CR is dropped, so a CRLF pair yields a single \par.
        case '\r': continue;
        default: break;
        }
        if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        if (u < 0x20)
            continue;  // other control characters have no place in the text
        int b = UnicodeToCp1252(u);
        if (b >= 0x80 && !QChar::isSurrogate(u)) {
            out += "\\'";
            // High nibble first, then low nibble, in lower-case hex.
            out += hex[(b >> 4) & 0xF];
            out += hex[b & 0xF];
        } else {
            // \u takes a signed 16-bit value; the '?' is what older readers show instead.
            out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
        }
    }
}

}  // namespace

// Works in two passes: the first builds the font and colour tables in first-seen order, and the
// second writes one group per run that refers to those tables by index.
std::string WriteRtf(const std::vector<RtfRun>& runs)
{
    std::vector<std::string> fonts;
    std::vector<TColor> colours;
    std::vector<std::string> runFonts;
    for (const RtfRun& r : runs) {
        // Each run's cleaned name is kept, so the second pass looks up exactly the string that
        // went into the table.
        runFonts.push_back(cleanFontName(r.FontName));
        const std::string& name = runFonts.back();
        if (!name.empty() && std::find(fonts.begin(), fonts.end(), name) == fonts.end())
            fonts.push_back(name);
        // Colours are compared by their ColorToRGB value, so runs with equal RGB share one table
        // entry.
        TColor c = ColorToRGB(r.Color);
        if (std::find(colours.begin(), colours.end(), c) == colours.end())
            colours.push_back(c);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    out += "{\\fonttbl";
    // With no named fonts the table still gets an entry 0, so \deff0 refers to something.
    if (fonts.empty())
        out += "{\\f0\\fnil\\fcharset0 ;}";
    for (size_t i = 0; i < fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + ToCp1252(QString::fromStdString(fonts[i])) + ";}";
    // The colour table starts with an empty entry, which stands for the automatic colour, so run
    // colours are numbered from 1 (see the +1 below).
    out += "}\n{\\colortbl ;";
    for (TColor c : colours)
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
               std::to_string(GetBValue(c)) + ";";
    out += "}\n";
    for (size_t k = 0; k < runs.size(); ++k) {
        const RtfRun& r = runs[k];
        out += "{";
        // A run without a font name writes no \f and so takes the default font.
        if (!runFonts[k].empty())
            out += "\\f" + std::to_string(std::find(fonts.begin(), fonts.end(), runFonts[k]) - fonts.begin());
        if (r.FontSize > 0)
            out += "\\fs" + std::to_string(std::min(r.FontSize, 16383) * 2);
        out += "\\cf" + std::to_string(std::find(colours.begin(), colours.end(), ColorToRGB(r.Color)) - colours.begin() + 1);
        if (r.Style & fsBold)
            out += "\\b";
        if (r.Style & fsItalic)
            out += "\\i";
        if (r.Style & fsUnderline)
            out += "\\ul";
        if (r.Style & fsStrikeOut)
            out += "\\strike";
        // The space ends the last control word, so text starting with a letter or digit is not
        // read as part of it.
        out += " ";
        appendText(out, r.Text);
        out += "}";
    }
    out += "}\n";
    return out;
}

// ---- Reader --------------------------------------------------------------------------------------

namespace {

// Where the bytes of the current group go: into document text, nowhere, the font table, or the
// colour table.
enum class Dest { Text, Skip, FontTable, ColorTable };

// Formatting of one group. push copies it, so closing the group brings back the enclosing group's
// format.
struct GroupState {
    Dest dest = Dest::Text;
    unsigned style = 0;
    int font = -1;      // -1: none given
    int halfPoints = 0;  // 0: none given
    int colour = -1;  // -1: none given (the automatic colour)
    int ucSkip = 1;
    int fontEntry = -1;  // font table: the entry being read
};

// Destinations whose content is not document text.
bool isSkippedDestination(const std::string& w)
{
    // Names compared exactly. Most of them are honoured only at the start of a group (see
    // controlWord).
    static const char* const names[] = {
        "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "object", "fldinst", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "revtbl",
        "filetbl", "pgdsctbl", "bkmkstart", "bkmkend", "annotation", "atnid", "atnauthor", "comment",
        "nonshppict", "shppict", "shpinst", "sp", "title", "author", "operator", "keywords", "doccomm",
        "company", "template", "userprops", "mmathPr", "pnseclvl", "pntext", "pntxta", "pntxtb",
        "blipuid", "wgrffmtfilter", "passwordhash", "fontemb", "fontfile", "falt", "panose",
    };
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return w == n; });
}

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    // Walks the input once. Braces open and close groups, and a backslash starts a control
    // sequence. Raw CR and LF in the source are not text; only \par or a backslash before a
    // newline makes a paragraph.
    std::vector<RtfRun> run()
    {
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                push();
            } else if (c == '}') {
                ++pos_;
                pop();
            } else if (c == '\\') {
                ++pos_;
                controlSequence();
            } else if (c == '\r' || c == '\n') {
                ++pos_;
            } else {
                ++pos_;
                byte(static_cast<uint8_t>(c));
            }
        }
        // Pending text is still emitted when the input ends inside open groups.
        flush();
        return std::move(runs_);
    }

private:
    // Deeper nesting than this is counted, not stored, so hostile input cannot exhaust memory.
    static constexpr size_t kMaxDepth = 256;
    static constexpr size_t kMaxColours = 65536;

    // The stack is never empty: it starts with one state, and pop never removes the last.
    GroupState& st() { return stack_.back(); }

    // A new group inherits the current format and destination. groupStart_ lets the next control
    // sequence know it opens the group, which \* and the skipped destinations need.
    void push()
    {
        // Past the depth limit, braces are only counted, and the text inside stays with the
        // deepest stored group.
        if (stack_.size() >= kMaxDepth) {
            ++overflow_;
            return;
        }
        GroupState next = st();
        next.fontEntry = -1;
        stack_.push_back(next);
        groupStart_ = true;
    }

    void pop()
    {
        // Closing braces that match counted opens are used up first, without touching the stack.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.size() <= 1)
            return;  // an unbalanced closing brace
        // Pending text is emitted before the pop, so text after the group cannot join it under the
        // inner group's format.
        flush();  // the group's format ends with it
        // A font name with no ';' still ends when its group closes.
        if (st().dest == Dest::FontTable)
            endFontName();
        stack_.pop_back();
        groupStart_ = false;
        skipPending_ = 0;
    }

    // Reads a control word with its parameter, or a control symbol.
    void controlSequence()
    {
        // Only the first control sequence in a group sees atGroupStart as true.
        bool atGroupStart = groupStart_;
        groupStart_ = false;
        if (pos_ >= in_.size())
            return;
        char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c, atGroupStart);
            return;
        }
        std::string word;
        while (pos_ < in_.size() && isLetter(in_[pos_])) {
            // Words longer than 32 letters are read whole but kept only to 32 letters.
            if (word.size() < 32)
                word += in_[pos_];
            ++pos_;
        }
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A '-' counts as a sign only when a digit follows it.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && isDigit(in_[pos_])) {
            hasParam = true;
            // Digits stop accumulating once the value reaches 1e11, so it cannot overflow.
            // Example: \fs99999999999999 is clamped to 2147483647 below, and then to 32767 by the
            // \fs handling.
            if (param < 100000000000LL)
                param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        // A single space after the word is its delimiter and is not text.
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        param = std::clamp(negative ? -param : param, -2147483648LL, 2147483647LL);
        controlWord(word, hasParam, static_cast<int>(param), atGroupStart);
    }

    void controlSymbol(char c, bool atGroupStart)
    {
        switch (c) {
        case '\\': case '{': case '}': literal(static_cast<uint8_t>(c)); break;
        // \'hh takes one or two hex digits, and is ignored when none follow. It is passed on as
        // escaped, so \'3b does not end a font name or a colour entry.
        case '\'': {
            int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
            int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
            if (hi < 0)
                break;
            ++pos_;
            int v = hi;
            if (lo >= 0) {
                ++pos_;
                v = hi * 16 + lo;
            }
            byte(static_cast<uint8_t>(v), true);
            break;
        }
        // \* marks the whole group as skipped, but only when it comes first in the group.
        case '*':
            if (atGroupStart)
                st().dest = Dest::Skip;
            break;
        case '~': character(0x00A0); break;
        case '_': character(0x2011); break;
        // A backslash followed by a line break is a paragraph.
        case '\n': case '\r': paragraph(); break;
        default: break;  // \- optional hyphen, \| \: and the unknown
        }
    }

    void controlWord(const std::string& w, bool hasParam, int p, bool atGroupStart)
    {
        GroupState& s = st();
        // \bin is handled even in skipped groups, so binary data is never parsed as RTF. The count
        // is limited to the bytes that are left.
        if (w == "bin") {
            // Binary data follows; skip it whole.
            size_t n = hasParam && p > 0 ? static_cast<size_t>(p) : 0;
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        if (s.dest == Dest::Skip)
            return;
        if (w == "fonttbl") { s.dest = Dest::FontTable; return; }
        if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            // A second colour table replaces the first.
            colours_.clear();
            autoColours_.clear();
            red_ = green_ = blue_ = 0;
            colourGiven_ = false;
            return;
        }
        // Listed destinations are skipped only when they open their group, except pict, info and
        // stylesheet, which skip the group wherever they appear in it.
        if (isSkippedDestination(w) && (atGroupStart || w == "pict" || w == "info" || w == "stylesheet")) {
            s.dest = Dest::Skip;
            return;
        }
        // In the font table only \f matters: it ends any entry being read and starts a new one.
        // Words such as \fnil and \fcharset are ignored.
        if (s.dest == Dest::FontTable) {
            if (w == "f") {
                endFontName();
                s.fontEntry = hasParam ? p : 0;
                fontName_.clear();
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            // Components are clamped to 0–255, and words other than red, green and blue are
            // ignored.
            int v = std::clamp(p, 0, 255);
            if (w == "red") red_ = v;
            else if (w == "green") green_ = v;
            else if (w == "blue") blue_ = v;
            else return;
            colourGiven_ = true;
            return;
        }
        unsigned bit = 0;
        if (w == "b") bit = fsBold;
        else if (w == "i") bit = fsItalic;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash") bit = fsUnderline;
        else if (w == "strike" || w == "striked") bit = fsStrikeOut;
        if (bit) {
            // A style word with no parameter, or a nonzero one, turns the style on; \b0 turns it
            // off.
            setStyle(bit, !hasParam || p != 0);
            return;
        }
        if (w == "ulnone") { setStyle(fsUnderline, false); return; }
        if (w == "plain") {
            flushIfChanged();
            s.style = 0;
            s.font = -1;
            s.halfPoints = 0;
            s.colour = -1;
            return;
        }
        // A negative index becomes 0, which is usually the automatic entry.
        if (w == "cf") { changeFormat([&] { s.colour = std::max(0, p); }); return; }
        if (w == "f") { changeFormat([&] { s.font = hasParam ? std::max(0, p) : 0; }); return; }
        if (w == "fs") { changeFormat([&] { s.halfPoints = hasParam ? std::clamp(p, 0, 32767) : 0; }); return; }
        if (w == "uc") { s.ucSkip = std::clamp(p, 0, 16); return; }
        if (w == "u") {
            int v = p < 0 ? p + 65536 : p;
            if (v >= 0 && v <= 0xFFFF)
                unicodeUnit(static_cast<char16_t>(v));
            skipPending_ = s.ucSkip;
            return;
        }
        if (w == "par" || w == "sect" || w == "page") { paragraph(); return; }
        if (w == "line") { character(0x2028); return; }
        if (w == "tab") { character('\t'); return; }
        if (w == "emdash") { character(0x2014); return; }
        if (w == "endash") { character(0x2013); return; }
        if (w == "lquote") { character(0x2018); return; }
        if (w == "rquote") { character(0x2019); return; }
        if (w == "ldblquote") { character(0x201C); return; }
        if (w == "rdblquote") { character(0x201D); return; }
        if (w == "bullet") { character(0x2022); return; }
        if (w == "emspace" || w == "enspace" || w == "qmspace") { character(' '); return; }
        // Everything else (paragraph layout, page setup ...) does not change the runs.
    }

    template <typename F>
    void changeFormat(F&& change)
    {
        // Flushes even when the new value equals the old one; flush then joins the text back onto
        // the previous run if the formats match.
        flushIfChanged();
        change();
    }

    void setStyle(unsigned bit, bool on)
    {
        flushIfChanged();
        if (on)
            st().style |= bit;
        else
            st().style &= ~bit;
    }

    // A plain byte of text (or \'hh): in the font table it belongs to the name, elsewhere to the text.
    void byte(uint8_t b, bool escaped = false)
    {
        groupStart_ = false;
        if (skipPending_ > 0) {
            --skipPending_;
            return;
        }
        GroupState& s = st();
        if (s.dest == Dest::Skip)
            return;
        if (s.dest == Dest::FontTable) {
            // An unescaped ';' ends the font entry. Names are capped at 256 bytes.
            if (b == ';' && !escaped)
                endFontName();
            else if (fontName_.size() < 256)
                fontName_ += static_cast<char>(b);
            return;
        }
        // Each unescaped ';' closes one entry, and other bytes are ignored. Example: "{\colortbl
        // ;\red255\green0\blue0;}" gives entry 0, marked automatic, and entry 1, red.
        if (s.dest == Dest::ColorTable) {
            // Entries past any real table's size are read and dropped, so a hostile table stays small.
            if (b == ';' && !escaped && colours_.size() >= kMaxColours) {
                red_ = green_ = blue_ = 0;
                colourGiven_ = false;
            } else if (b == ';' && !escaped) {
                colours_.push_back(RGB(static_cast<unsigned>(red_), static_cast<unsigned>(green_), static_cast<unsigned>(blue_)));
                autoColours_.push_back(!colourGiven_);
                red_ = green_ = blue_ = 0;
                colourGiven_ = false;
            }
            return;
        }
        // Text bytes are decoded as code page 1252.
        character(Cp1252ToUnicode(b));
    }

    void literal(uint8_t b) { byte(b, true); }

    // A high surrogate is held until a low one follows. A low one without a high one is dropped,
    // and so is a high one followed by anything else, because character() clears it.
    void unicodeUnit(char16_t u)
    {
        if (st().dest != Dest::Text)
            return;
        if (QChar::isHighSurrogate(u)) {
            highSurrogate_ = u;
            return;
        }
        if (QChar::isLowSurrogate(u)) {
            if (highSurrogate_) {
                // The format is captured before the pair is appended, just as character() does.
                startText();
                text_ += QChar(highSurrogate_);
                text_ += QChar(u);
            }
            highSurrogate_ = 0;
            return;
        }
        character(u);
    }

    void character(char32_t c)
    {
        if (st().dest != Dest::Text)
            return;
        highSurrogate_ = 0;
        // Control characters other than tab and newline are dropped.
        if (c < 0x20 && c != '\t' && c != '\n')
            return;  // control characters are not text
        startText();
        // Values above 0xFFFF are stored as a surrogate pair.
        if (c > 0xFFFF)
            text_ += QString::fromUcs4(&c, 1);
        else
            text_ += QChar(static_cast<char16_t>(c));
    }

    void paragraph() { character('\n'); }

    // The format is captured when the first character of pending text arrives, so later format
    // words cannot change that text.
    void startText()
    {
        if (text_.isEmpty())
            textFormat_ = currentFormat();
    }

    // Table lookups use the colour and font tables as they stand now. An index that is out of
    // range, or an automatic entry, leaves the run's default colour; an unknown font leaves the
    // name empty.
    RtfRun currentFormat() const
    {
        const GroupState& s = stack_.back();
        RtfRun r;
        r.Style = s.style;
        // Entry 0 is usually the empty one standing for the automatic colour.
        if (s.colour >= 0 && static_cast<size_t>(s.colour) < colours_.size() && !autoEntry(s.colour))
            r.Color = colours_[static_cast<size_t>(s.colour)];
        if (s.font >= 0) {
            auto it = fonts_.find(s.font);
            if (it != fonts_.end())
                r.FontName = it->second;
        }
        // Half points are halved rounding down, e.g. \fs23 gives 11.
        r.FontSize = s.halfPoints / 2;
        return r;
    }

    void flushIfChanged()
    {
        // Pending text keeps the format it was started with; a change ends it.
        flush();
    }

    // Example: "{\b a}{\b b}" becomes a single bold run "ab", because the second run matches the
    // last in colour, style, font name and size.
    void flush()
    {
        if (text_.isEmpty())
            return;
        RtfRun r = textFormat_;
        r.Text = text_;
        text_.clear();
        if (!runs_.empty()) {
            RtfRun& last = runs_.back();
            if (last.Color == r.Color && last.Style == r.Style && last.FontName == r.FontName &&
                last.FontSize == r.FontSize) {
                last.Text += r.Text;
                return;
            }
        }
        runs_.push_back(std::move(r));
    }

    // Decodes the name from code page 1252 and cleans it. Empty names are dropped, and no entries
    // are added once there are 4096. A number given twice keeps the later name.
    void endFontName()
    {
        GroupState& s = st();
        if (s.fontEntry >= 0 && !fontName_.empty()) {
            std::string name = cleanFontName(FromCp1252(fontName_).toStdString());
            if (!name.empty() && fonts_.size() < 4096)
                fonts_[s.fontEntry] = name;
        }
        fontName_.clear();
        s.fontEntry = -1;
    }

    bool autoEntry(int i) const { return static_cast<size_t>(i) < autoColours_.size() && autoColours_[static_cast<size_t>(i)]; }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A view only, so the input must outlive the Reader; ReadRtf uses the Reader within a single
    // expression.
    std::string_view in_;
    size_t pos_ = 0;
    std::vector<GroupState> stack_{GroupState{}};
    size_t overflow_ = 0;
    bool groupStart_ = false;
    int skipPending_ = 0;
    char16_t highSurrogate_ = 0;
    std::map<int, std::string> fonts_;
    std::string fontName_;
    std::vector<TColor> colours_;
    std::vector<bool> autoColours_;  // entries written without a colour
    bool colourGiven_ = false;
    int red_ = 0, green_ = 0, blue_ = 0;
    QString text_;
    // Format of text_, set by startText.
    RtfRun textFormat_;
    std::vector<RtfRun> runs_;
};

}  // namespace

std::vector<RtfRun> ReadRtf(std::string_view rtf) { return Reader(rtf).run(); }

// Leading whitespace is skipped. Input that ends early yields a shorter substring, so the
// comparison fails.
bool LooksLikeRtf(std::string_view data)
{
    size_t i = data.find_first_not_of(" \t\r\n");
    return i != std::string_view::npos && data.substr(i, 5) == "{\\rtf";
}

// Paragraphs appear as '\n', since the reader turns \par into '\n'.
QString RtfPlainText(const std::vector<RtfRun>& runs)
{
    QString out;
    for (const RtfRun& r : runs)
        out += r.Text;
    return out;
}

}  // namespace platform
