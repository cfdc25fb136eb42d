#pragma once
// On a terminal, one line of standard error that updates tells how much of the recording (or the
// band) has played: the sound input, in this program or in the applet's, marks it in a file.
#include <QString>
#include <QTimer>

#include <string>

// "1:05", or "1:02:05" from an hour on.
std::string ClockText(double seconds);

class PlayedLine {
public:
    // file: the played mark (nothing is shown when empty or when standard error is no terminal);
    // length: the recording's seconds, 0 when unknown.
    PlayedLine(const QString& file, double length);
    ~PlayedLine() { finish(); }
    PlayedLine(const PlayedLine&) = delete;
    PlayedLine& operator=(const PlayedLine&) = delete;

    // The last count, and the line ended.
    void finish();

private:
    void show();

    double length_;
    std::string file_;
    QTimer timer_;
    bool shown_ = false;
};
