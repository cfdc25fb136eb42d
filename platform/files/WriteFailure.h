#pragma once
// A file the user asked to be written (a recording, a log, the trace, the database, the settings) that
// could not be written whole. The writer first leaves the file consistent (a WAV header that counts
// the data behind it, a text file that ends at a whole line), then reports it here: one line on
// standard error naming the file and the reason, and the run marked as failed, whatever box the
// writer shows besides. orvhost --headless ends such a run with status 3.
//
// The mark is the file MSGBOX_ERROR_MARK names (orvhost sets it for itself, its plug-ins and the
// applets it starts; an error box makes it too). A write failure adds a line "write <path>" to it, so
// that orvhost can tell what failed and the same file is said once in a run, by whichever process
// saw it first. Without the variable the line is still written, once per file and process.
#include <cerrno>
#include <cstddef>
#include <string>

namespace platform {

struct TOpenedFile;

// "<program>: cannot write \"<path>\": <reason>[; <kept>]", where kept tells what the file holds now
// ("the log ends at its last whole line").
std::string WriteFailureLine(const std::string& path, const std::string& reason, const std::string& kept = {});

// Writes the line on standard error (once per file and run) and marks the run as failed.
void ReportWriteFailure(const std::string& path, const std::string& reason, const std::string& kept = {});
void ReportWriteFailure(const std::string& path, int error, const std::string& kept = {});

// A file that could not be created or opened for writing: "<program>: cannot create \"<path>\":
// <reason>" on standard error, and the run marked as failed.
void ReportCreateFailure(const std::string& path, const std::string& reason);
// The reason of a refused or failed OpenFile in the words of that line: "it is a FIFO or pipe",
// "Permission denied".
std::string CreateFailureReason(const TOpenedFile& file);

// Marks the run as failed without a line of its own (an error box: its text is the line). A non-empty
// note is added to the mark as a line of its own.
void MarkRunFailed(const std::string& note = {});

// Appends data at the end of the file open on fd and, when the disk refuses part of it, cuts off what
// did get written, so that the file ends where it ended before; with wholeLines, at the end of its last
// whole line (after its last '\n'; where it ended before when it holds none). False with errno set to
// the cause when the data was not written.
bool AppendWhole(int fd, const void* data, size_t size, bool wholeLines = false);

}  // namespace platform
