// The rich-text reader, as a text pane loads a document the user opens: whatever it reads, the
// writer writes a document that reads back as the same runs.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/ui/Rtf.h"

namespace fuzz {

namespace {

// Each seed built here starts as a document the writer itself produced, so the fuzzer begins from
// the writer's own shape of rich text.
Bytes Document(const std::vector<platform::RtfRun>& runs)
{
    const std::string s = platform::WriteRtf(runs);
    return Bytes(s.begin(), s.end());
}

}  // namespace

std::vector<Seed> Seeds()
{
    using platform::RtfRun;
    const std::vector<RtfRun> plain = {{QStringLiteral("0 SYNC 1234 ABCD\n"), platform::clLime, 0, "", 0}};
    const std::vector<RtfRun> styled = {
        {QStringLiteral("Label: "), platform::clRed, platform::fsBold, "Courier New", 10},
        {QStringLiteral("caf\u00e9 \u20ac\t{braces} \\back\\slash\n"), platform::clBlack, platform::fsItalic, "", 0},
        {QString::fromUtf8("\u0416\u2028next line\n"), 0x123456, platform::fsUnderline | platform::fsStrikeOut,
         "Liberation Sans", 12},
    };
    // A hand-written document with a font table, a colour table, an ignorable destination, a hex
    // escape and a Unicode escape with its fallback character, forms the writer need not produce
    // itself.
    const std::string foreign = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                                "{\\*\\generator other}\\f0\\fs20\\cf1 Hello\\par\\b bold\\b0\\'e9\\u1046?}";
    return {{"plain", Document(plain)}, {"styled", Document(styled)}, {"foreign", Bytes(foreign.begin(), foreign.end())}};
}

void Run(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The results of this call and of RtfPlainText below are not used; both run only so that every
    // input passes through them.
    platform::LooksLikeRtf(text);
    const std::vector<platform::RtfRun> runs = platform::ReadRtf(text);
    platform::RtfPlainText(runs);
    const std::string written = platform::WriteRtf(runs);
    Check(platform::LooksLikeRtf(written), "the writer's document does not look like rich text");
    // Runs are compared, not bytes: whatever the reader makes of any input must come back
    // unchanged after one write and read.
    Check(platform::ReadRtf(written) == runs, "the runs read back differently");
}

}  // namespace fuzz
