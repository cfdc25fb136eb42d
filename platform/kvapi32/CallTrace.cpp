#include "platform/kvapi32/CallTrace.h"

#include "platform/files/FileOpen.h"
#include "platform/files/WriteFailure.h"
#include "platform/text/NumberText.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform::kvapi {

namespace {

std::string JsonText(const std::string& text)
{
    std::string r = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            r += '\\';
            r += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        } else {
            r += ch;
        }
    }
    return r + "\"";
}

}  // namespace

std::string CallTraceLine(double t, const char* dir, const char* call, std::optional<int32_t> receiver,
                          const std::vector<int64_t>& args, int64_t result, const std::string& error)
{
    const std::string ts = platform::FixedText(t, 3);
    std::string r = std::string("{\"t\":") + ts + ",\"dir\":\"" + dir + "\",\"call\":\"" + call + "\"";
    if (receiver)
        r += ",\"receiver\":" + std::to_string(*receiver);
    r += ",\"args\":[";
    for (size_t i = 0; i < args.size(); ++i)
        r += (i ? "," : "") + std::to_string(args[i]);
    r += "],\"result\":" + std::to_string(result);
    if (!error.empty())
        r += ",\"error\":" + JsonText(error);
    return r + "}";
}

void AppendTraceLine(const char* path, const std::string& line)
{
    // Once a line was refused the trace ends there: later lines, on a disk that has room again, would
    // leave a gap no reader can see.
    static std::atomic<bool> stopped{false};
    if (stopped)
        return;
    const TOpenedFile f = OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!f) {
        static std::atomic<bool> said{false};
        if (f.Kind != fkMissing && !said.exchange(true))
            std::fprintf(stderr, "kvapi32: %s\n", RefusalLine("KVAPI32_TRACE", path, f.Why).c_str());
        return;
    }
    const std::string text = line + "\n";
    // A trace that cannot be written must not disturb the caller: it ends at its last whole line, and
    // the run says so and fails.
    if (!platform::AppendWhole(f.Fd, text.data(), text.size()) && !stopped.exchange(true))
        platform::ReportWriteFailure(path, errno, "the trace ends at its last whole line");
    ::close(f.Fd);
}

std::optional<int64_t> ParseEpochMs(std::string_view text)
{
    int64_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (text.empty() || text.front() == '-' || ec != std::errc() || end != text.data() + text.size() ||
        ms > kMaxEpochMs)
        return std::nullopt;
    return ms;
}

}  // namespace platform::kvapi
