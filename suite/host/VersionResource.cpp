/*
 * Builds a TVersionResource from the module's generated version table, once per process, so that
 * TVerInfo can read it. It holds one translation, the fixed block as little-endian bytes, and the
 * named strings under their StringFileInfo paths. ProgramVersionResource returns null when the
 * module has no table.
 */
#include "suite/host/VersInfo.h"

#include "platform/version/VersionInfo.h"

#include <cstdio>

namespace {

const char* const kStringNames[] = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                    "LegalCopyright",   "LegalTrademarks", "OriginalFilename",
                                    "ProductName",      "ProductVersion",  "Comments"};

// The module's generated table in the shape the version readers take it.
TVersionResource FromTable(const platform::VersionTable& table)
{
    TVersionResource r;
    const uint32_t translation = table.Translation();
    // The low half of the translation is the language and the high half the code page: 0x00020001
    // gives language 1, code page 2.
    const uint16_t language = uint16_t(translation & 0xFFFF);
    const uint16_t codePage = uint16_t(translation >> 16);
    r.Translations = {{language, codePage}};
    const platform::FixedFileInfo& f = table.Fixed();
    // Thirteen fields of four bytes each, low byte first, make the 52 bytes TVerInfo requires; the
    // flags mask lands at offset 24 and the flags at 28.
    for (uint32_t field : {f.signature, f.structVersion, f.fileVersionMS, f.fileVersionLS, f.productVersionMS,
                           f.productVersionLS, f.fileFlagsMask, f.fileFlags, f.fileOS, f.fileType, f.fileSubtype,
                           f.fileDateMS, f.fileDateLS})
        for (int shift = 0; shift < 32; shift += 8)
            r.Fixed.push_back(uint8_t(field >> shift));
    char block[16];
    std::snprintf(block, sizeof block, "%.4x%.4x", unsigned(language), unsigned(codePage));
    const std::string prefix = std::string("\\StringFileInfo\\") + block + "\\";
    // Only names present in the table get an entry, under the same path TVerInfo::Query builds.
    for (const char* name : kStringNames)
        if (std::optional<std::string> value = table.String(name))
            r.Strings[prefix + name] = *value;
    return r;
}

}  // namespace

const TVersionResource* ProgramVersionResource()
{
    // A function-local static, so the table is converted on the first call only and every later
    // call returns the same pointer.
    static const std::optional<TVersionResource> resource = []() -> std::optional<TVersionResource> {
        if (const platform::VersionTable* table = platform::VersionTable::Module())
            return FromTable(*table);
        return std::nullopt;
    }();
    return resource ? &*resource : nullptr;
}
