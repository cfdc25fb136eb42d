#pragma once
// When the sound input of a headless run has come to its end.
//
// An input marks the end of the recording or the band by making a file (WAVE_IN_EOF_FILE), but only
// an input that is open and playing gets there: an applet that listens only some of the time (the
// recorder, from Record to Stop) or takes no sound at all (the classifier while the scanner runs, at
// fast) may never make it. orvhost knows the recording it plays, so the run also ends once the
// recording has been played out at the run's pace (at fast, at real time, when nothing takes it
// faster) and no input is still playing it: an input that plays rewrites its played mark
// (WAVE_IN_PLAYED_FILE) every fraction of a second. An input that played the recording to its end
// and left no end mark could not make it: the run fails, rather than waiting for a mark that will
// not come.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>

class Band;

class InputEnd {
public:
    enum class Verdict { Playing, Ended, MarkMissing };

    // How long a played mark that has stopped moving is taken for an input still playing.
    static constexpr double kIdleSeconds = 3;
    // How long an input that has played to the end is given to make its mark.
    static constexpr double kMarkSeconds = 1;
    // The recording's clock starts when the applet or the plug-in first shows itself; one that never
    // does is not waited for longer than this.
    static constexpr double kStartSeconds = 30;

    // seconds: the length of the recording (0 when unknown: only the end mark tells, as for the band);
    // pace: times real time.
    InputEnd(double seconds, double pace);

    // The recording's clock starts now (seconds since this was made), unless it has already.
    void begin(double now);
    // Called every fraction of a second: now in seconds since this was made; marked, whether the end
    // mark is there; played, the seconds the played mark holds (negative when it holds none).
    Verdict step(double now, bool marked, double played);

private:
    double seconds_;
    double pace_;
    double begun_ = -1;
    double played_ = -1;
    double movedAt_ = 0;
    double endAt_ = -1;  // when an input was first seen at the end without a mark
};

// The files the inputs leave and what orvhost knows of the recording it plays.
struct InputEndWatch {
    QString endMark;     // WAVE_IN_EOF_FILE
    QString playedMark;  // WAVE_IN_PLAYED_FILE; empty when none is kept
    const Band* band = nullptr;
    double seconds = 0;  // the recording's length; 0 for the band
    double pace = 1;     // fast counts as real time
};

// Watches the marks from the event loop and calls done once, when the sound input has come to its
// end (failure empty) or when its end could not be marked (failure is the line that says so).
class InputEndWatcher : public QObject {
public:
    InputEndWatcher(const InputEndWatch& watch, std::function<void(const std::string& failure)> done,
                    QObject* parent);
    // The recording's clock starts: the applet or the plug-in is there.
    void begin();

private:
    void poll();
    InputEndWatch watch_;
    std::function<void(const std::string&)> done_;
    InputEnd end_;
    QElapsedTimer since_;
    QTimer timer_;
};
