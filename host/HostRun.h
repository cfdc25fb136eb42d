#pragma once
// One run of orvhost, phase by phase: the command line read, the inputs checked, the run's folder
// made, the band and the receiver opened, the plug-in loaded, the plug-in and the applet started,
// the event loop run, and the status picked at its end.
//
// What the parts of this process need of the run (the recording, its channel and pace, the marks
// the inputs leave, the trace) is handed to them from RunConfig. The environment carries only what
// reaches code that reads it itself: quenda and its applets in their own processes, and the
// plug-in, whose sound input, message boxes and receiver library read it in this process.
#include "host/Band.h"
#include "host/BandLink.h"
#include "host/BandServer.h"
#include "host/HostCore.h"
#include "host/HostScanner.h"
#include "host/HostScript.h"
#include "host/HostWindow.h"
#include "host/InputEnd.h"
#include "host/PluginHost.h"
#include "host/PrimaryReceiver.h"
#include "host/RunFolder.h"
#include "platform/sound/Recording.h"
#include "platform/sound/Sources.h"
#include "platform/ui/CloseSignals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

// What the command line and the environment give the run, read once.
struct RunConfig {
    bool headless = false;
    bool help = false;         // --help or --version: no display needed
    bool pluginSet = false;
    QString plugin;            // --plugin as given: a path, or a name
    int receiver = 1;
    QString quenda;            // the quenda program
    std::string start;         // the applet to start; empty for none
    bool list = false;         // --get-applets
    double seconds = -1;       // --seconds; negative when not given
    // The sound input: the recording (empty for none; the band plays instead when given), the
    // channel of it a mono input takes, and its pace.
    QString inputFile;
    platform::sound::ChannelChoice channel = platform::sound::ChannelChoice::Left;
    platform::sound::Pacing pacing;
    double inputSeconds = 0;   // the recording's length; 0 when unknown (a pipe, or the band)
    std::string tracePath;     // empty for no trace
    // The marks the inputs leave in the run's folder; empty when not kept.
    QString playedMark;
    QString errorMark;
};

class HostRun {
public:
    // argc and argv are main's: Qt keeps them for the life of the application.
    HostRun(int& argc, char** argv);
    ~HostRun();
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    // Runs every phase in turn; the program's exit status.
    int exec();

private:
    // Each phase gives the status the run ends with when it cannot go on, nothing when it can.
    using Stop = std::optional<int>;
    Stop takeArguments();
    Stop parseOptions();
    Stop checkInputs();
    Stop prepareRunFolder();
    Stop openBand();
    Stop openReceiver();
    Stop loadPlugin();
    void startPluginAndApplet();
    int runLoop();
    int finish(int rc);

    // The end of the run: the plug-in closed, the conversations ended, the applet given its time.
    void endRun();
    // The end of the sound input, watched through the mark named.
    InputEndWatch endWatch(const QString& mark) const;

    int& argc_;
    char** argv_;
    RunConfig config_;
    std::unique_ptr<QApplication> app_;
    QCommandLineParser parser_;
    HostScript script_;
    std::optional<RunFolder> runFolder_;
    int exitCode_ = 0;
    std::unique_ptr<Band> band_;
    std::optional<QTemporaryDir> bandDir_;
    std::unique_ptr<BandServer> bandServer_;
    std::unique_ptr<HostCore> core_;
    std::unique_ptr<BandLink> bandLink_;
    std::unique_ptr<PrimaryReceiver> primary_;
    std::unique_ptr<HostScanner> scanner_;
    std::unique_ptr<PluginHost> plugin_;
    QString endMark_;  // the end mark a headless plug-in's or applet's run is watched through
    std::unique_ptr<HostWindow> window_;
    bool appletStopped_ = false;
    bool ending_ = false;
    std::unique_ptr<platform::CloseSignals> closeSignals_;
};
