#pragma once
// The folder of a run's own files, the marks the sound inputs of this process and of the applets
// leave for it: made new under TMPDIR (or /tmp) with a name no one can foresee, for this user alone
// (0700), so that no one else can put a file or a link where they are written; taken away with what
// it holds when the run ends.
#include <QString>

#include <string>

class RunFolder {
public:
    RunFolder();
    ~RunFolder() { remove(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Takes the folder away with what it holds (links in it are taken away, not followed).
    void remove() const;

    bool made() const { return !path_.empty(); }
    // Why the folder could not be made.
    const std::string& why() const { return why_; }
    QString file(const char* name) const { return QString::fromStdString(path_ + "/" + name); }

private:
    std::string path_;
    std::string why_;
};
