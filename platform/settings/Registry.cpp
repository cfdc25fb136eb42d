/*
 * Stores registry-style settings keys as files under a per-user configuration folder. A key path
 * of the form \Software\<company name>\A\B maps to a folder A holding B.ini, with every component
 * matched regardless of ASCII case. OpenKey resolves the path, then finds or creates the file and
 * loads its values into values_, keyed by folded name and keeping the spelling that was read.
 * Writes and deletes change values_ at once and are queued in changes_. CloseKey, which also runs
 * on opening another key and on destruction, merges changes_ into the file as it is now and
 * replaces the file atomically. A failed write is reported once per process and thrown as
 * RegistryError.
 */
#include "platform/settings/Registry.h"

#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"
#include "platform/instance/RuntimeName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

const char* const kCompany = "Korvanta Communications";
constexpr std::uintmax_t kMaxFileSize = 16u << 20;  // a settings file beyond this is not ours

// Only ASCII letters are lowered, so names that differ only in the case of non-ASCII bytes stay
// distinct.
std::string fold(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Each key path component must name exactly one entry inside its parent folder: it may not be
// empty, "." or "..", or contain '/' or NUL.
bool safeComponent(const std::string& c)
{
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
}

// Bytes that would break a line or the name=value split are written as %XX.
std::string escape(const std::string& in)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        // Escaping '%' keeps unescape exact, and escaping '=' keeps the first '=' of a line as the
        // separator. ';' and '[' are escaped so that a stored name can never start a line that
        // loadFile skips. For example, "a=b" is written as "a%3Db", and bytes from 0x7F upward,
        // such as UTF-8 text, also become %XX.
        if (c < 0x20 || c >= 0x7F || c == '%' || c == '=' || c == ';' || c == '[') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // A '%' without two hex digits after it invalidates the whole text, so loadFile drops that
        // line; a trailing "%3" fails, while "%3D" gives "=".
        int hi = i + 1 < in.size() ? hexDigit(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string toHex(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view in)
{
    // Each byte takes two digits, so odd-length data is rejected.
    if (in.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(in.size() / 2);
    for (size_t i = 0; i < in.size(); i += 2) {
        int hi = hexDigit(in[i]), lo = hexDigit(in[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The text is split at its first colon, as in "int:42". Integer data must be a complete decimal
// int32, so "int:4x" or an out-of-range number fails. A bool keeps whatever number it was given
// ("bool:2" stores 2), which reads as true and is written back as "bool:1".
std::optional<Registry::Value> parseValue(std::string_view text)
{
    size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view kind = text.substr(0, colon), data = text.substr(colon + 1);
    Registry::Value v;
    if (kind == "int" || kind == "bool") {
        int32_t n = 0;
        auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), n);
        if (ec != std::errc() || end != data.data() + data.size())
            return std::nullopt;
        v.type = kind == "int" ? RegistryDataType::rdInteger : RegistryDataType::rdBoolean;
        v.number = n;
    } else if (kind == "str") {
        auto s = unescape(data);
        if (!s)
            return std::nullopt;
        v.type = RegistryDataType::rdString;
        v.bytes = std::move(*s);
    } else if (kind == "hex") {
        auto s = fromHex(data);
        if (!s)
            return std::nullopt;
        v.type = RegistryDataType::rdBinary;
        v.bytes = std::move(*s);
    } else {
        return std::nullopt;
    }
    return v;
}

std::string formatValue(const Registry::Value& v)
{
    switch (v.type) {
    // Integers are written in decimal, which parseValue reads back exactly.
    case RegistryDataType::rdInteger: return "int:" + std::to_string(v.number);
    case RegistryDataType::rdBoolean: return "bool:" + std::to_string(v.number ? 1 : 0);
    case RegistryDataType::rdString: return "str:" + escape(v.bytes);
    case RegistryDataType::rdBinary: return "hex:" + toHex(v.bytes);
    case RegistryDataType::rdUnknown: break;
    }
    return {};
}

// Lines that do not parse are skipped, so a damaged file loses only its damaged values. Only a plain
// file is read (a FIFO named like a settings file would wait for a writer for ever), and only up to the
// size a settings file can have.
std::map<std::string, std::pair<std::string, Registry::Value>> loadFile(const fs::path& file)
{
    std::map<std::string, std::pair<std::string, Registry::Value>> values;
    std::string text, why;
    // A missing or unreadable file gives an empty map, so the key then has no values.
    if (!ReadSmallFile(file.string(), kMaxFileSize, text, why))
        return values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The header line that flush writes starts with ';', so it is skipped here like any
        // comment or section line.
        if (line.empty() || line[0] == ';' || line[0] == '[')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        auto name = unescape(std::string_view(line).substr(0, eq));
        auto value = parseValue(std::string_view(line).substr(eq + 1));
        // A name that appears twice, in any mix of case, keeps the later line.
        if (name && value)
            values[fold(*name)] = {*name, *value};
    }
    return values;
}

// Settings that cannot be written are not lost without a word: the first time in a run, one line
// names the file and the reason, and the run is marked as failed; the program goes on without them.
// Later failures of the same process are not said again (every key fails alike when the folder
// cannot be made).
void tellNotSaved(const fs::path& file, const std::string& why, bool fileKept)
{
    static std::atomic<bool> told{false};
    // The exchange lets only the first caller, across all threads, report.
    if (told.exchange(true))
        return;
    ReportWriteFailure(file.string(), why,
                       fileKept ? "the settings of this run are not saved; the file keeps those it held"
                                : "the settings of this run are not saved");
}

// A settings file that could not be written: the file tried and the system's reason.
struct WriteError {
    fs::path file;
    std::string reason;
};

// The file a settings file's path stands for: a symbolic link is followed to the file it names, so
// that the settings are written through it and the link stays.
std::optional<fs::path> linkTarget(const fs::path& file, std::string* why)
{
    fs::path target = file;
    // Follows a chain of at most 40 links; a relative link target is taken from the link's own
    // folder.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(target, ec))
            return target;
        fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            *why = ec.message();
            return std::nullopt;
        }
        // For example, a link /c/a.ini pointing to ../b/a.ini continues at /c/../b/a.ini.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    *why = std::strerror(ELOOP);
    return std::nullopt;
}

// Writes the whole content in place of the file, or leaves the file as it was: a temporary file beside
// it, synced and renamed over it. Only a plain file (or none yet) is replaced.
std::optional<WriteError> writeAtomically(const fs::path& file, const std::string& content)
{
    std::string why;
    const auto target = linkTarget(file, &why);
    if (!target)
        return WriteError{file, why};
    struct stat st {};
    // A stat that fails, as when there is no file yet, is allowed; an existing entry of any other
    // kind is refused and its kind is named.
    if (::stat(target->c_str(), &st) == 0 && FileKindOf(st.st_mode) != fkRegular)
        return WriteError{*target, std::string("it is ") + FileKindText(FileKindOf(st.st_mode))};
    // The temporary file is a hidden file in the same folder, so the rename stays on one file
    // system and replaces the file in a single step.
    std::string tmpl = (target->parent_path() / ("." + target->filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return WriteError{*target, std::strerror(errno)};
    bool ok = WriteAll(fd, content.data(), content.size());
    // errno is taken right after the write, before fchmod and close can overwrite it.
    int err = ok ? 0 : errno;
    ::fchmod(fd, 0600);
    if (ok && ::fsync(fd) != 0)
        ok = false, err = errno;
    if (::close(fd) != 0 && ok)
        ok = false, err = errno;
    // The rename happens only after the data is synced and closed. On any failure the temporary
    // file is removed and the original stays untouched, and a failure without an errno is reported
    // as EIO.
    if (ok && ::rename(name.data(), target->c_str()) != 0)
        ok = false, err = errno;
    if (!ok) {
        ::unlink(name.data());
        return WriteError{*target, std::strerror(err ? err : EIO)};
    }
    // Syncing the folder makes the rename itself durable; a failure here is not reported.
    TOpenedFile dir = OpenFile(target->parent_path().string(), O_RDONLY | O_DIRECTORY, 0, fkDirectory);
    if (dir) {
        ::fsync(dir.Fd);
        ::close(dir.Fd);
    }
    return std::nullopt;
}

// The entry of folder whose name equals want regardless of case (an exact match first).
std::optional<std::string> findEntry(const fs::path& folder, const std::string& want, bool wantFile)
{
    std::error_code ec;
    // Files are looked up as want plus ".ini" and folders as want, and a file match is returned
    // without its suffix; for example, want "Main" matches "main.INI" and gives "main".
    const std::string target = wantFile ? want + ".ini" : want;
    fs::path exact = folder / target;
    if (wantFile ? fs::is_regular_file(exact, ec) : fs::is_directory(exact, ec))
        return want;
    const std::string folded = fold(target);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        bool kindOk = wantFile ? it->is_regular_file(ec) : it->is_directory(ec);
        if (kindOk && fold(n) == folded)
            return wantFile ? n.substr(0, n.size() - 4) : n;
    }
    return std::nullopt;
}

}  // namespace

// The base folder is fixed when the object is built, so later changes to the environment do not
// move it.
Registry::Registry() : base_(BaseFolder()) {}

Registry::~Registry()
{
    try {
        // CloseKey can throw RegistryError if flushing the pending changes fails.
        CloseKey();
    } catch (const RegistryError&) {
        // nothing sensible to do with a failed write while being destroyed
    }
}

fs::path Registry::BaseFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path config;
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME is used, then the
    // password entry's home.
    if (xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        // A user with no home keeps the settings in a folder of the user's alone, not in /tmp itself.
        config = (home && *home ? fs::path(home) : UserFolderIn("/tmp")) / ".config";
    }
    return config / kCompany;
}

std::optional<std::vector<std::string>> Registry::resolve(const std::string& path) const
{
    std::vector<std::string> parts;
    // A leading backslash makes the path absolute. A relative path is appended to the open key's
    // components, and with no key open it must itself begin with Software and the company name.
    bool absolute = !path.empty() && path[0] == '\\';
    if (!absolute && open_) {
        parts = {"Software", kCompany};
        parts.insert(parts.end(), components_.begin(), components_.end());
    }
    std::string rest = absolute ? path.substr(1) : path;
    // One trailing backslash is dropped; an empty component from a doubled backslash fails
    // safeComponent.
    if (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    if (!rest.empty()) {
        size_t start = 0;
        while (true) {
            size_t bs = rest.find('\\', start);
            std::string c = rest.substr(start, bs == std::string::npos ? std::string::npos : bs - start);
            if (!safeComponent(c))
                return std::nullopt;
            parts.push_back(c);
            if (bs == std::string::npos)
                break;
            start = bs + 1;
        }
    }
    // For example, "\Software\<company name>\Rigs\Main" gives {"Rigs", "Main"}; the two leading
    // parts are checked and then dropped.
    if (parts.size() < 2 || fold(parts[0]) != "software" || fold(parts[1]) != fold(kCompany))
        return std::nullopt;
    return std::vector<std::string>(parts.begin() + 2, parts.end());
}

std::optional<fs::path> Registry::findExisting(const std::vector<std::string>& components,
                                               std::vector<std::string>* actual) const
{
    fs::path folder = base_;
    std::vector<std::string> names;
    // Every component but the last must be an existing folder. The last is looked for first as a
    // .ini file and then as a folder, and either way the result is the .ini path, which does not
    // exist when only the folder matched.
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        auto n = findEntry(folder, components[i], false);
        if (!n)
            return std::nullopt;
        names.push_back(*n);
        folder /= *n;
    }
    const std::string& last = components.back();
    auto n = findEntry(folder, last, true);
    if (!n)
        n = findEntry(folder, last, false);
    if (!n)
        return std::nullopt;
    names.push_back(*n);
    if (actual)
        *actual = names;
    return folder / (*n + ".ini");
}

bool Registry::KeyExists(const std::string& path) const
{
    auto comps = resolve(path);
    if (!comps)
        return false;
    std::error_code ec;
    // An empty component list is the company folder itself, which exists exactly when the base
    // folder does.
    if (comps->empty())
        return fs::is_directory(base_, ec);
    return findExisting(*comps, nullptr).has_value();
}

bool Registry::OpenKey(const std::string& path, bool canCreate)
{
    auto comps = resolve(path);  // before closing: a relative path is taken from the open key
    CloseKey();
    // The company folder alone cannot be opened as a key.
    if (!comps || comps->empty())
        return false;
    std::vector<std::string> actual;
    auto file = findExisting(*comps, &actual);
    if (!file) {
        if (!canCreate)
            return false;
        // Keep the spelling of the parents that exist; create the rest as given.
        fs::path folder = base_;
        actual.clear();
        std::error_code ec;
        for (size_t i = 0; i < comps->size(); ++i) {
            bool last = i + 1 == comps->size();
            auto n = findEntry(folder, (*comps)[i], last);
            std::string name = n ? *n : (*comps)[i];
            actual.push_back(name);
            if (!last)
                folder /= name;
        }
        file = folder / (actual.back() + ".ini");
        // The folders are created and the file is written with only its header, so a key that
        // opened successfully exists on disk.
        fs::create_directories(folder, ec);
        if (ec) {
            tellNotSaved(*file, ec.message(), false);
            return false;
        }
        if (auto error = writeAtomically(*file, "; " + std::string("settings key ") + actual.back() + "\n")) {
            tellNotSaved(error->file, error->reason, false);
            return false;
        }
    }
    // actual holds the spellings found on disk, so CurrentPath and the file header name the
    // entries as they exist.
    components_ = actual;
    file_ = *file;
    values_ = loadFile(file_);
    changes_.clear();
    open_ = true;
    return true;
}

void Registry::CloseKey()
{
    if (!open_)
        return;
    // open_ is cleared first, and Reset clears the remaining state on the way out even if flush
    // throws. flush still needs components_ and file_, so it runs before the reset.
    open_ = false;
    struct Reset {
        Registry* r;
        ~Reset()
        {
            r->components_.clear();
            r->values_.clear();
            r->changes_.clear();
            r->file_.clear();
        }
    } reset{this};
    flush();
}

void Registry::flush()
{
    if (changes_.empty())
        return;
    // Merge into what is on disk now, so two programs that change different values of a key keep both.
    auto merged = loadFile(file_);
    for (const auto& [key, change] : changes_) {
        // A change holding no value marks a deletion.
        if (change)
            merged[key] = *change;
        else
            merged.erase(key);
    }
    std::ostringstream out;
    out << "; settings key " << escape(CurrentPathOf(components_)) << "\n";
    // Lines come out in the order of their folded names, because the map is sorted by them.
    for (const auto& [key, entry] : merged)
        out << escape(entry.first) << '=' << formatValue(entry.second) << '\n';
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    auto error = writeAtomically(file_, out.str());
    if (error) {
        // When creating the folders failed, that reason is reported in place of the write error it
        // caused.
        if (ec)
            error = WriteError{file_, ec.message()};
        std::error_code gone;
        tellNotSaved(error->file, error->reason, fs::is_regular_file(error->file, gone));
        throw RegistryError("cannot write settings file " + error->file.string() + ": " + error->reason);
    }
    // After a flush, values_ also holds the values that other programs wrote to the file.
    values_ = std::move(merged);
    changes_.clear();
}

std::string Registry::CurrentPath() const
{
    if (!open_)
        return {};
    return CurrentPathOf(components_);
}

std::string Registry::CurrentPathOf(const std::vector<std::string>& components)
{
    std::string p = std::string("\\Software\\") + kCompany;
    for (const auto& c : components)
        p += "\\" + c;
    return p;
}

void Registry::requireOpen() const
{
    if (!open_)
        throw RegistryError("no settings key is open");
}

bool Registry::ValueExists(const std::string& name) const
{
    return open_ && values_.count(fold(name)) != 0;
}

RegistryDataType Registry::GetDataType(const std::string& name) const
{
    if (!open_)
        return RegistryDataType::rdUnknown;
    auto it = values_.find(fold(name));
    return it == values_.end() ? RegistryDataType::rdUnknown : it->second.second.type;
}

std::vector<std::string> Registry::GetValueNames() const
{
    std::vector<std::string> names;
    if (open_)
        for (const auto& [key, entry] : values_)
            names.push_back(entry.first);
    return names;
}

std::vector<std::string> Registry::GetKeyNames() const
{
    std::vector<std::string> names;
    if (!open_)
        return names;
    std::map<std::string, std::string> unique;
    std::error_code ec;
    // Subkeys live in a folder named like the key, beside its file; for Rigs/Main.ini that is
    // Rigs/Main/.
    fs::path folder = file_.parent_path() / components_.back();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        // Hidden entries are skipped, and these include the temporary files that writeAtomically
        // makes.
        if (n.empty() || n[0] == '.')
            continue;
        if (it->is_regular_file(ec) && n.size() > 4 && n.compare(n.size() - 4, 4, ".ini") == 0)
            n.resize(n.size() - 4);
        else if (!it->is_directory(ec))
            continue;
        // A subkey that is both a file and a folder, or appears in several cases, is listed once
        // under the first spelling met.
        unique.emplace(fold(n), n);
    }
    for (auto& [key, n] : unique)
        names.push_back(n);
    return names;
}

bool Registry::DeleteValue(const std::string& name)
{
    requireOpen();
    const std::string key = fold(name);
    // A deletion is queued only for a value that is present.
    bool had = values_.erase(key) != 0;
    if (had)
        changes_[key] = std::nullopt;
    return had;
}

const Registry::Value& Registry::need(const std::string& name) const
{
    requireOpen();
    auto it = values_.find(fold(name));
    if (it == values_.end())
        throw RegistryError("Value '" + name + "' does not exist");
    return it->second.second;
}

int32_t Registry::ReadInteger(const std::string& name) const
{
    const Value& v = need(name);
    if (v.type != RegistryDataType::rdInteger && v.type != RegistryDataType::rdBoolean)
        throw RegistryError("Invalid data type for '" + name + "'");
    return v.number;
}

bool Registry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

std::string Registry::ReadString(const std::string& name) const
{
    const Value& v = need(name);
    if (v.type != RegistryDataType::rdString)
        throw RegistryError("Invalid data type for '" + name + "'");
    return v.bytes;
}

std::vector<uint8_t> Registry::ReadBinaryData(const std::string& name) const
{
    const Value& v = need(name);
    if (v.type != RegistryDataType::rdBinary)
        throw RegistryError("Invalid data type for '" + name + "'");
    return std::vector<uint8_t>(v.bytes.begin(), v.bytes.end());
}

size_t Registry::ReadBinaryData(const std::string& name, void* buffer, size_t size) const
{
    const Value& v = need(name);
    if (v.type != RegistryDataType::rdBinary)
        throw RegistryError("Invalid data type for '" + name + "'");
    // At most size bytes are copied, but the full length is returned, so a null buffer asks for
    // the size and a larger result shows the copy was cut short.
    if (buffer && size)
        std::memcpy(buffer, v.bytes.data(), std::min(size, v.bytes.size()));
    return v.bytes.size();
}

void Registry::set(const std::string& name, Value v)
{
    requireOpen();
    const std::string key = fold(name);
    auto it = values_.find(key);
    // The first spelling is kept: after writing "Freq", a write to "FREQ" still stores the name as
    // "Freq".
    std::string stored = it == values_.end() ? name : it->second.first;  // keep the first spelling
    values_[key] = {stored, v};
    // Nothing reaches the file until CloseKey flushes changes_.
    changes_[key] = std::make_pair(stored, std::move(v));
}

void Registry::WriteInteger(const std::string& name, int32_t value)
{
    set(name, Value{RegistryDataType::rdInteger, value, {}});
}

void Registry::WriteBool(const std::string& name, bool value)
{
    set(name, Value{RegistryDataType::rdBoolean, value ? 1 : 0, {}});
}

void Registry::WriteString(const std::string& name, const std::string& value)
{
    set(name, Value{RegistryDataType::rdString, 0, value});
}

void Registry::WriteBinaryData(const std::string& name, const void* data, size_t size)
{
    // Null data or a zero size stores an empty binary value.
    const char* p = static_cast<const char*>(data);
    set(name, Value{RegistryDataType::rdBinary, 0, size && p ? std::string(p, size) : std::string()});
}

}  // namespace platform
