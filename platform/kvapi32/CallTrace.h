#pragma once
// The record of every call into the receiver-control library, one JSON object a line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::kvapi {

// {"t":<s>,"dir":<dir>,"call":<call>[,"receiver":<n>],"args":[...],"result":<v>[,"error":<why>]}
// error, when not empty, says why the call failed.
std::string CallTraceLine(double t, const char* dir, const char* call, std::optional<int32_t> receiver,
                          const std::vector<int64_t>& args, int64_t result, const std::string& error = {});

// Appends one line with a single write, so lines from several processes never interleave. Only a
// plain file takes the trace: a FIFO, a device or a directory is said once on standard error. A line
// the disk refuses is cut off again, said once on standard error, and the trace stops there.
void AppendTraceLine(const char* path, const std::string& line);

// The host's start in milliseconds of the steady clock (KVAPI32_TRACE_EPOCH_MS): whole decimal digits,
// 0 to kMaxEpochMs; anything else is refused, and the trace then counts from the library's own start.
constexpr int64_t kMaxEpochMs = int64_t(1) << 53;
std::optional<int64_t> ParseEpochMs(std::string_view text);

}  // namespace platform::kvapi
