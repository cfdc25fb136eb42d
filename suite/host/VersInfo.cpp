/*
 * Reads a program's version resource. TVerInfo checks that the resource exists, is readable, names
 * at least one translation and carries the fixed block, and throws a separate exception for each
 * failure; it then turns the fixed block's flag bits into labels. Query builds the string-table
 * path from the first translation and looks up one named string. TVerInfoLabel shows that answer
 * in a plain-text label and resizes to fit whenever the string type or the font changes.
 */
#include "suite/host/VersInfo.h"

#include <QEvent>

#include <cstdio>

namespace {

// Indexed by TVerInfoType, so the order must follow that enum's; Query reads kStringNames[t] with
// no range check.
const char* const kStringNames[] = {"CompanyName",     "FileDescription", "FileVersion",      "InternalName",
                                    "LegalCopyright",  "LegalTrademarks", "OriginalFilename", "ProductName",
                                    "ProductVersion",  "Comments"};

uint32_t Dword(const std::vector<uint8_t>& b, size_t at)
{
    // Little-endian; the 52-byte check in the constructor keeps every read in range.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TVerInfo::TVerInfo(const TVersionResource* resource) : resource_(resource)
{
    if (!resource)
        throw ENoVerInfoError("No version information available");
    if (!resource->Readable)
        throw EVerInfoError("Cannot obtain version information");
    if (resource->Translations.empty())
        throw EVerInfoError("No language information");
    language_ = resource->Translations.front().first;
    codePage_ = resource->Translations.front().second;
    if (resource->Fixed.size() < 52)
        throw ENoFixedVerInfo("No fixed version information");
    // In the layout FromTable builds, offset 24 holds the flags mask and offset 28 the flags, so a
    // bit counts only when it is set in both.
    const uint32_t flags = Dword(resource->Fixed, 28) & Dword(resource->Fixed, 24);
    if (flags & 0x02)
        flags_.push_back("Pre-release");
    if (flags & 0x08)
        flags_.push_back("Private build");
    if (flags & 0x20)
        flags_.push_back("Special build");
    if (flags & 0x01)
        flags_.push_back("Debug");
}

std::string TVerInfo::Query(TVerInfoType t) const
{
    char lang[16];
    // Eight lower-case hex digits, language first: language 0x12 with code page 0x3A4 gives
    // "001203a4".
    std::snprintf(lang, sizeof lang, "%.4x%.4x", unsigned(language_), unsigned(codePage_));
    const std::string path = std::string("\\StringFileInfo\\") + lang + "\\" + kStringNames[t];
    auto it = resource_->Strings.find(path);
    // A missing string and an empty one both come back as an empty string.
    return it == resource_->Strings.end() ? std::string() : it->second;
}

TVerInfoLabel::TVerInfoLabel(QWidget* parent, const TVersionResource* resource)
    : QLabel(parent), info_(std::make_unique<TVerInfo>(resource))
{
    setTextFormat(Qt::PlainText);
    SetVersionInfo(viProductVersion);
}

TVerInfoLabel::~TVerInfoLabel() = default;

void TVerInfoLabel::SetVersionInfo(TVerInfoType t)
{
    if (t == type_)
        return;
    type_ = t;
    setText(QString::fromStdString(info_->Query(t)));
    adjustSize();
}

void TVerInfoLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustSize();
}
