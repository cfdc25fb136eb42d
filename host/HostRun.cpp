#include "host/HostRun.h"

#include "host/CommandLine.h"
#include "host/HostDdeServer.h"
#include "host/PlatformChatter.h"
#include "host/PlayedLine.h"
#include "host/TraceWriter.h"
#include "platform/dde/DdeServer.h"
#include "platform/files/FileOpen.h"
#include "platform/sound/WaveIn.h"
#include "platform/text/NumberText.h"
#include "platform/ui/Application.h"
#include "platform/ui/FormFonts.h"
#include "platform/version/VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

void SetBandInput(Band* band);  // InputHook.cpp

namespace {

// Quenda beside this program, unless named.
QString DefaultQuenda() { return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/quenda"; }

bool HasDisplay()
{
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* s = std::getenv(v); s && *s)
            return true;
    return false;
}

// Why the sound input a plug-in takes cannot be opened; empty when it can.
std::string SoundInputProblem()
{
    if (platform::waveInDeviceCount() == 0)
        return "no sound card and no recording (give --input FILE)";
    platform::WaveInHandle handle = 0;
    const uint32_t rc = platform::waveInOpen(&handle, platform::kWaveMapper, platform::WaveFormat::pcm(11025, 16, 2),
                                             nullptr);
    if (rc != platform::kWaveNoError)
        return platform::waveInErrorText(rc);
    platform::waveInClose(handle);
    return {};
}

// The file the sound input makes when the recording or the band has come to its end (WAVE_IN_EOF_FILE,
// which the plug-in's input and the applets read), named now in the run's folder unless the caller
// named one, and not there yet.
QString FreshEndOfInputMark(const RunFolder& folder)
{
    QString path = qEnvironmentVariable("WAVE_IN_EOF_FILE");
    if (path.isEmpty()) {
        path = folder.file("eof");
        qputenv("WAVE_IN_EOF_FILE", path.toUtf8());
    }
    QFile::remove(path);
    return path;
}

// The mark that tells how much of the recording or the band has played (WAVE_IN_PLAYED_FILE, for the
// inputs that play it): on a terminal for the line that shows it, headless to tell whether an input
// is still playing; empty when neither.
QString FreshPlayedMark(bool playing, bool headless, const RunFolder& folder)
{
    if (!playing || !(headless || ::isatty(STDERR_FILENO)))
        return {};
    const QString file = folder.file("played");
    QFile::remove(file);
    qputenv("WAVE_IN_PLAYED_FILE", file.toUtf8());
    return file;
}

// What a pace faster than real time costs the applet of that name; empty when nothing. The packet
// decoder works on a thread of its own behind a bounded queue: sound it has not taken in time is
// dropped, so frames are lost when its thread is slower than the pace. The other applets and the
// plug-ins decode each buffer before they take the next: at fast they lose nothing, and at a factor
// only what a card would lose to a decoder slower than that.
std::string PaceWarning(const std::string& applet, const std::string& pace)
{
    const bool faster = pace == "fast" || platform::ParseNumber(pace).value_or(1) > 1;
    if (!faster || QString::fromStdString(applet).simplified().compare("Packet Radio Decoder", Qt::CaseInsensitive) != 0)
        return {};
    return "at --pace " + pace +
           " the Packet Radio Decoder may lose frames: its decoding thread keeps only a few seconds of sound "
           "waiting and drops what it cannot keep up with (real time loses none)";
}

// How long an applet is given after its recording ends, for the buffers it still holds.
constexpr int kAppletTailMs = 1500;
// How long an applet is given, once its conversation has ended, to decode what it still holds, write
// it out and close; past that it is stopped and the run fails. Generous, for a loaded machine.
constexpr int kAppletEndMs = 10000;

// The run's exit statuses (the README's table says what each means).
constexpr int kFailed = 1;         // the plug-in or the applet did not start, or the applet failed
constexpr int kCommandLine = 2;    // a mistake on the command line
constexpr int kErrorShown = 3;     // headless, the plug-in or the applet showed an error message
constexpr int kAppletStopped = 4;  // the applet did not end in time and was stopped: output lost

// One line on standard error for a run that fails, and the status it ends with.
int Fail(int status, const std::string& line)
{
    std::fprintf(stderr, "orvhost: %s\n", line.c_str());
    return status;
}

int Refuse(const std::string& line) { return Fail(kCommandLine, line); }

}  // namespace

HostRun::HostRun(int& argc, char** argv) : argc_(argc), argv_(argv) {}

HostRun::~HostRun() = default;

int HostRun::exec()
{
    for (Stop (HostRun::*phase)() : {&HostRun::takeArguments, &HostRun::parseOptions, &HostRun::checkInputs,
                                     &HostRun::prepareRunFolder, &HostRun::openBand, &HostRun::openReceiver,
                                     &HostRun::loadPlugin})
        if (const Stop status = (this->*phase)())
            return *status;
    startPluginAndApplet();
    return finish(runLoop());
}

// The arguments read before Qt takes any of them, and the display chosen.
HostRun::Stop HostRun::takeArguments()
{
    // An option without its value would otherwise be taken for nothing.
    if (const std::string missing = MissingValue(argc_, argv_); !missing.empty())
        return Refuse(missing);
    for (int i = 1; i < argc_; ++i) {
        const std::string a = argv_[i];
        config_.headless = config_.headless || a == "--headless";
        config_.help = config_.help || a == "--help" || a == "-h" || a == "--version" || a == "-v";
    }
    // Qt takes "--plugin" for its own platform plug-ins, so ours is taken off before Qt sees it.
    for (int i = 1; i < argc_; ++i) {
        const QString a(argv_[i]);
        int taken = 0;
        if ((a == "--plugin" || a == "-plugin") && i + 1 < argc_) {
            config_.plugin = QString::fromLocal8Bit(argv_[i + 1]);
            taken = 2;
        } else if (a.startsWith("--plugin=")) {
            config_.plugin = a.mid(9);
            taken = 1;
        }
        if (taken > 0) {  // argv[argc], the null at the end, moves down too
            config_.pluginSet = true;
            std::copy(argv_ + i + taken, argv_ + argc_ + 1, argv_ + i);
            argc_ -= taken;
            --i;
        }
    }
    if (config_.headless || config_.help) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Message boxes of this process, its plug-ins and the applets it starts never wait for anyone.
        if (config_.headless) {
            qputenv("KORVANTA_HEADLESS", "1");
            DropPlatformChatter();
        }
    } else if (!HasDisplay()) {
        return Refuse("no display to show the window on (DISPLAY is not set); run with --headless");
    }
    // Headless, nothing waits on a painting thread that cannot be made under a small memory limit.
    if (std::string why; config_.headless && !platform::keepPaintingOnOneThread(&why))
        return Fail(kFailed, why);
    return {};
}

// The application made and the options read into the run's configuration. The recording, its
// channel and its pace are also put in the environment, for the plug-in's sound input and the applets.
HostRun::Stop HostRun::parseOptions()
{
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName("orvhost");
    platform::UseFormFonts();
    if (const platform::VersionTable* version = platform::VersionTable::Module())
        QApplication::setApplicationVersion(QString::fromStdString(version->String("FileVersion").value_or("")));

    QCommandLineParser& parser = parser_;
    parser.setApplicationDescription(HelpDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    AddOptions(parser);
    if (!parser.parse(QCoreApplication::arguments()))
        return Refuse(parser.errorText().toStdString() + " (see --help)");
    if (parser.isSet("help"))
        parser.showHelp(0);
    if (parser.isSet("version"))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return Refuse("unexpected argument \"" + parser.positionalArguments().first().toStdString() + "\" (see --help)");

    if (const std::string bad = BadNumberOption(parser); !bad.empty())
        return Refuse(bad);
    config_.receiver = parser.value("receiver").toInt();
    config_.quenda = parser.isSet("quenda") ? parser.value("quenda") : DefaultQuenda();
    config_.start = parser.value("start").toStdString();
    config_.list = parser.isSet("get-applets");
    if ((config_.list || !config_.start.empty()) && !QFileInfo(config_.quenda).isExecutable())
        return Refuse("cannot run quenda: \"" + config_.quenda.toStdString() + "\" is not an executable program");

    config_.seconds = parser.isSet("seconds") ? parser.value("seconds").toDouble() : -1;

    // The pace of the recording or the band, for this program and the applets it starts.
    config_.pacing = platform::sound::pacingFromEnv();
    if (parser.isSet("pace")) {
        const QString pace = parser.value("pace");
        // Read as the sound input reads it, so that a factor taken here is the factor played.
        const std::optional<double> factor = platform::ParseNumber(pace.toStdString());
        if (pace != "fast" && !(factor && *factor > 0 && *factor < 1e6))
            return Refuse("--pace takes a factor of real time above 0, or fast");
        qputenv("WAVE_IN_PACE", pace.toUtf8());
        config_.pacing = platform::sound::pacingFrom(pace.toStdString());
        if (const std::string warning = PaceWarning(config_.start, pace.toStdString()); !warning.empty())
            std::fprintf(stderr, "orvhost: %s\n", warning.c_str());
    }

    // The sound input.
    config_.channel = platform::sound::channelChoiceFromEnv();
    if (parser.isSet("input-channel")) {
        const QString side = parser.value("input-channel");
        if (side != "left" && side != "right")
            return Refuse("--input-channel takes left or right");
        qputenv("WAVE_IN_CHANNEL", side.toUtf8());
        config_.channel = side == "right" ? platform::sound::ChannelChoice::Right : platform::sound::ChannelChoice::Left;
    }
    config_.inputFile = qEnvironmentVariable("WAVE_IN_FILE");
    if (parser.isSet("input")) {
        // "-" is standard input, named so that the applets this program starts reach it too.
        const QString input = parser.value("input");
        config_.inputFile = input == "-" ? "/proc/" + QString::number(qint64(::getpid())) + "/fd/0"
                                         : QFileInfo(input).absoluteFilePath();
        qputenv("WAVE_IN_FILE", config_.inputFile.toUtf8());
    }
    return {};
}

// A recording and a script are checked now, so that a bad one is named before anything starts.
HostRun::Stop HostRun::checkInputs()
{
    const QString& inputFile = config_.inputFile;
    // A pipe or FIFO is not read here: its sound comes once, to the input that plays it.
    if (!inputFile.isEmpty() && !parser_.isSet("band") && !platform::sound::isStreamInput(inputFile.toStdString())) {
        std::string why;
        const auto recording =
            platform::sound::Recording::open(inputFile.toStdString(), 11025, 2, config_.channel, &why);
        if (!recording)
            return Refuse("no sound input: " + why);
        // Nothing to decode: the run would end at once as if it had done its job, or wait for ever.
        if (recording->fileFrames() == 0)
            return Refuse("no sound input: Recording \"" + inputFile.toStdString() + "\" holds no samples.");
        config_.inputSeconds = recording->seconds();
    }

    if (parser_.isSet("script")) {
        const std::string file = parser_.value("script").toStdString();
        std::string text, error;
        if (!platform::ReadSmallFile(file, HostScript::kMaxBytes, text, error))
            return Refuse(platform::RefusalLine("Script", file, error));
        auto parsed = HostScript::parse(text, &error);
        if (!parsed)
            return Refuse("script " + file + ", " + error);
        script_ = *parsed;
    }
    return {};
}

// Where the sound inputs leave their marks for this program; an error box of this run is marked
// there too (MSGBOX_ERROR_MARK), by the applet as by the plug-in.
HostRun::Stop HostRun::prepareRunFolder()
{
    runFolder_.emplace();
    if (!runFolder_->made())
        return Fail(kFailed, runFolder_->why());
    config_.errorMark = runFolder_->file("error-shown");
    if (config_.headless)
        qputenv("MSGBOX_ERROR_MARK", config_.errorMark.toUtf8());
    return {};
}

// The band: this process's sound input (through its hook), the applets' through its socket
// (WAVE_IN_BAND), and the levels the receiver library reads (KVAPI32_FAKE, which the plug-in's
// library reads as well as the host's).
HostRun::Stop HostRun::openBand()
{
    if (!parser_.isSet("band"))
        return {};
    const std::string file = parser_.value("band").toStdString();
    std::string text, error;
    if (!platform::ReadSmallFile(file, Band::kMaxBytes, text, error))
        return Refuse(platform::RefusalLine("Band", file, error));
    auto stations = Band::parse(text, QFileInfo(parser_.value("band")).absolutePath().toStdString(), &error);
    if (!stations)
        return Refuse("band " + file + ", " + error);
    band_ = std::make_unique<Band>(*stations, config_.channel);
    std::vector<std::string> warnings;
    if (!band_->check(&error, &warnings))
        return Refuse("band " + file + ", " + error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "orvhost: band %s, %s\n", file.c_str(), warning.c_str());
    bandDir_.emplace();
    if (!bandDir_->isValid())
        return Refuse("no temporary folder for the band's receiver levels");
    qputenv("KVAPI32_FAKE", (bandDir_->path() + "/receivers").toUtf8());
    SetBandInput(band_.get());
    bandServer_ = std::make_unique<BandServer>(*band_);
    if (!bandServer_->listen((bandDir_->path() + "/band").toStdString(), &error))
        return Refuse("cannot serve the band to the applets: " + error);
    qputenv("WAVE_IN_BAND", QByteArray::fromStdString(bandServer_->path()));
    return {};
}

// The host with its trace and its service, the receiver's first state, the band's receivers, the
// host's own receiver and the scanner.
HostRun::Stop HostRun::openReceiver()
{
    // The receiver library writes its calls into the same trace, so the trace names one usable file
    // (KVAPI32_TRACE and its epoch are read by the library, the plug-in's as well as the host's).
    if (parser_.isSet("trace")) {
        config_.tracePath = QFileInfo(parser_.value("trace")).absoluteFilePath().toStdString();
        qputenv("KVAPI32_TRACE", QByteArray::fromStdString(config_.tracePath));
    }
    const std::string& tracePath = config_.tracePath;
    core_ = std::make_unique<HostCore>(config_.receiver, std::make_unique<HostDdeServer>(), tracePath);
    HostCore& core = *core_;
    if (!tracePath.empty() && !core.trace().enabled())
        return Refuse(core.trace().refusedKind() ? platform::RefusalLine("Trace", tracePath, core.trace().why())
                                                 : "cannot write the trace " + tracePath + " (" + core.trace().why() + ")");
    if (!tracePath.empty())  // the library's lines count their time from the host's start too
        qputenv("KVAPI32_TRACE_EPOCH_MS", QByteArray::number(qlonglong(core.trace().startMs())));
    // An applet finds its host by the service's name: one this host does not serve would talk to
    // another host and its receiver, and this run would wait for an applet it cannot reach.
    if (!core.serving()) {
        const bool elsewhere = core.servingFailure() == platform::dde::DdeServer::kServedElsewhere;
        const std::string why = elsewhere ? "another host serves it" : core.servingFailure();
        if (!config_.start.empty() || config_.list)
            return Refuse((config_.start.empty() ? "cannot list the applets"
                                                 : "cannot start the applet \"" + config_.start + "\"") +
                          ": this host cannot serve \"Korvanta\" to it, " + why);
        std::fprintf(stderr, "orvhost: cannot serve \"Korvanta\" (%s)\n", elsewhere ? "is another host running?" : why.c_str());
    }
    for (const auto& [option, item] : {std::pair{"frequency", "Frequency"}, std::pair{"scan-state", "ScanState"},
                                       std::pair{"signal-strength", "SignalStrength"}, std::pair{"squelch", "Squelch"},
                                       std::pair{"mute", "Mute"}})
        if (parser_.isSet(option))
            core.state().setValue(item, parser_.value(option).toInt());
    if (band_) {
        bandLink_ = std::make_unique<BandLink>(*band_, core, (bandDir_->path() + "/receivers").toStdString());
        if (!bandLink_->poolWritten())
            return Refuse("cannot write the band's receiver levels in " + bandDir_->path().toStdString());
    }
    primary_ = std::make_unique<PrimaryReceiver>(core.state());
    if (!primary_->open())
        std::fprintf(stderr, "orvhost: the receiver library has no receiver free; running without one\n");

    // The scanner runs when either of its times is given.
    if (parser_.isSet("scan-dwell") || parser_.isSet("scan-timeout")) {
        const int dwell = parser_.isSet("scan-dwell") ? parser_.value("scan-dwell").toInt() : 1000;
        const int timeout = parser_.isSet("scan-timeout") ? parser_.value("scan-timeout").toInt() : 5000;
        scanner_ = std::make_unique<HostScanner>(core.state(), dwell, timeout);
        QObject::connect(scanner_.get(), &HostScanner::timedOut, &core, [&core] {
            core.trace().write({TraceWriter::text("dir", "host"), TraceWriter::text("event", "scan resumed after time-out")});
        });
        scanner_->start();
    }
    return {};
}

// A plug-in: loaded now, started from the event loop.
HostRun::Stop HostRun::loadPlugin()
{
    if (!config_.pluginSet)
        return {};
    QString path = config_.plugin;
    if (!path.contains('/'))
        path = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/../lib/lib" + path + ".so";
    if (!QFileInfo::exists(path))
        return Refuse("no plug-in " + path.toStdString());
    if (config_.headless)
        endMark_ = FreshEndOfInputMark(*runFolder_);
    plugin_ = std::make_unique<PluginHost>(core_->trace(), core_->state());
    std::string error;
    if (!plugin_->load(path.toStdString(), &error)) {
        if (plugin_->refused() && platform::waveInDeviceCount() == 0)
            return Refuse("no sound input: " + SoundInputProblem());
        return Refuse("cannot load the plug-in: " + error);
    }
    return {};
}

void HostRun::endRun()
{
    if (ending_)
        return;
    ending_ = true;
    if (plugin_)
        plugin_->close();
    HostCore& core = *core_;
    core.endConversations();
    if (!core.appletRunning()) {
        QCoreApplication::quit();
        return;
    }
    // The applet closes when its conversation ends, once it has decoded and written out what it
    // holds, and writes its settings on the way out; it is given a while for that, and then stopped.
    QObject::connect(&core, &HostCore::appletEnded, app_.get(), [] { QCoreApplication::quit(); });
    QTimer::singleShot(kAppletEndMs, app_.get(), [this] {
        if (!core_->appletRunning())
            return;
        appletStopped_ = true;  // said here, not as an applet that failed
        core_->killApplet();
        const std::string applet = config_.start.empty() ? "the applet" : "the applet \"" + config_.start + "\"";
        exitCode_ = Fail(kAppletStopped, applet + " did not end within " + std::to_string(kAppletEndMs / 1000) +
                                             " s of the end of the run and was stopped; what it had not written is lost");
        QCoreApplication::exit(kAppletStopped);
    });
}

// What the end of the input is told by: the marks, the band, the recording's length at the pace.
InputEndWatch HostRun::endWatch(const QString& mark) const
{
    return InputEndWatch{mark, config_.playedMark, band_.get(), config_.inputSeconds,
                         config_.pacing.fast ? 1.0 : config_.pacing.factor};
}

// The close signals caught, the window shown, and the plug-in, the applet, the script and the ends
// of the run set going from the event loop.
void HostRun::startPluginAndApplet()
{
    QApplication* app = app_.get();
    HostCore& core = *core_;
    const bool headless = config_.headless;
    const std::string& start = config_.start;
    // Ctrl-C, SIGTERM and SIGHUP end the run as its end does; a second one ends it at once.
    closeSignals_ = std::make_unique<platform::CloseSignals>([this](int) { endRun(); }, [this](int signal) {
        core_->killApplet();
        runFolder_->remove();
        if (bandDir_)
            bandDir_->remove();
        std::_Exit(platform::CloseSignals::ExitStatus(signal));
    });
    if (!headless) {
        window_ = std::make_unique<HostWindow>(core, config_.quenda.toStdString(), plugin_.get());
        window_->show();
    }

    config_.playedMark = FreshPlayedMark(!config_.inputFile.isEmpty() || band_, headless, *runFolder_);
    if (plugin_) {
        QTimer::singleShot(0, app, [this] {
            if (plugin_->start())
                return;
            const std::string problem = SoundInputProblem();
            const std::string line = problem.empty() ? "the plug-in \"" + plugin_->name() +
                                                           "\" did not start (see its message above)"
                                                     : "no sound input: " + problem;
            if (config_.headless) {
                exitCode_ = Fail(kFailed, line);
                QCoreApplication::exit(kFailed);
            }
        });
        if (headless) {
            // The run ends when the plug-in closes, or with the recording or the band; an applet still
            // running is given its time to end.
            auto finish = [this] {
                if (core_->appletRunning())
                    endRun();
                else
                    QCoreApplication::quit();
            };
            QObject::connect(plugin_.get(), &PluginHost::detached, app, finish);
            auto* watcher = new InputEndWatcher(
                endWatch(endMark_), [this, finish](const std::string& failure) {
                    if (!failure.empty())
                        exitCode_ = Fail(kFailed, failure);
                    plugin_->close();
                    QFile::remove(endMark_);
                    finish();
                },
                app);
            watcher->begin();  // the plug-in starts with the event loop
        }
    }

    const bool quitWhenDone = headless && config_.seconds < 0 && !config_.pluginSet;
    auto startApplet = [this, quitWhenDone] {
        if (!config_.start.empty())
            core_->startApplet(config_.start, config_.quenda.toStdString());
        else if (quitWhenDone)
            QCoreApplication::quit();
    };
    if (quitWhenDone)
        QObject::connect(&core, &HostCore::appletEnded, app, [] { QCoreApplication::quit(); });
    // Headless, the applet of --start that did not start (quenda's status says so), or that failed,
    // ends the run, with one line; so does one that had to be stopped (said where it is stopped).
    if (headless && !start.empty())
        QObject::connect(&core, &HostCore::appletEnded, app, [this, start](int code, bool crashed) {
            if ((code == 0 && !crashed) || appletStopped_)
                return;
            if (platform::CloseSignals::Received() && platform::CloseSignals::ClosedBySignal(code, crashed))
                return;  // it took the same signal as this run (Ctrl-C reaches both) and closed on it
            if (crashed)
                exitCode_ = Fail(kFailed, "the applet \"" + start + "\" was ended by signal " + std::to_string(code));
            else if (code == 1)
                exitCode_ = Fail(kFailed, "the applet \"" + start + "\" did not start (see its message above)");
            else
                exitCode_ = Fail(kFailed, "the applet \"" + start + "\" ended with status " + std::to_string(code));
            QCoreApplication::exit(kFailed);
        });
    if (config_.list) {
        // Headless, the list is the run's result: one name a line.
        if (headless)
            QObject::connect(&core, &HostCore::listed, app, [this] {
                for (const HostApplet& a : core_->applets())
                    std::printf("%s\n", a.name.c_str());
                std::fflush(stdout);
                if (core_->applets().empty())
                    exitCode_ = Fail(kFailed, config_.quenda.toStdString() + " listed no applets");
            });
        QObject::connect(&core, &HostCore::listed, app, startApplet);
        core.runGetApplets(config_.quenda.toStdString());
    } else {
        QTimer::singleShot(0, app, startApplet);
    }
    core.play(script_);

    if (config_.seconds >= 0)
        QTimer::singleShot(static_cast<int>(config_.seconds * 1000), app, [this] { endRun(); });
    // Headless, an applet's run without --seconds ends with its recording or the band, once the
    // applet has had a moment for the last buffers it holds.
    if (headless && !start.empty() && !config_.pluginSet && config_.seconds < 0) {
        endMark_ = FreshEndOfInputMark(*runFolder_);
        auto* watcher = new InputEndWatcher(
            endWatch(endMark_),
            [this](const std::string& failure) {
                if (failure.empty()) {
                    QTimer::singleShot(kAppletTailMs, app_.get(), [this] { endRun(); });
                    return;
                }
                exitCode_ = Fail(kFailed, failure);
                endRun();
            },
            app);
        // The recording's clock starts when the applet is there: its first conversation.
        QObject::connect(&core, &HostCore::conversationStarted, watcher, [watcher] { watcher->begin(); });
    }
}

// The event loop, with the line that shows how much has played; the loop's status.
int HostRun::runLoop()
{
    PlayedLine played(config_.playedMark, config_.inputSeconds);  // ends its line as it goes
    return app_->exec();
}

// Everything taken down, and the status picked: a close signal's, the loop's, or the run's own.
int HostRun::finish(int rc)
{
    if (!endMark_.isEmpty())
        QFile::remove(endMark_);
    if (plugin_)
        plugin_->close();
    window_.reset();
    SetBandInput(nullptr);
    // An applet still running now (the run ended another way) is stopped; headless, what it had not
    // written is lost, and the run says so unless it failed already.
    const bool stoppedNow = !appletStopped_ && core_->appletRunning();
    appletStopped_ = appletStopped_ || stoppedNow;
    core_->killApplet();
    platform::letPooledThreadsEnd();
    if (const int signal = platform::CloseSignals::Received())
        return platform::CloseSignals::ExitStatus(signal);
    if (rc != 0)
        return rc;
    if (stoppedNow && config_.headless && !config_.start.empty() && exitCode_ == 0)
        exitCode_ = Fail(kAppletStopped,
                         "the applet \"" + config_.start + "\" was still running at the end of the run and was stopped");
    // Headless, no one saw an error box (this program's, the plug-in's or the applet's, each marked in
    // the run's folder): the status tells the script that runs this.
    // A file it was asked to write that was not written whole is noted there by its writer, with a line
    // of its own on standard error.
    if (exitCode_ == 0 && config_.headless && QFileInfo::exists(config_.errorMark)) {
        QFile mark(config_.errorMark);
        const bool writeFailed = mark.open(QIODevice::ReadOnly) && ("\n" + mark.read(1 << 16)).contains("\nwrite ");
        exitCode_ = Fail(kErrorShown, writeFailed ? "a file the run was asked to write was not written whole (see above)"
                                                  : "the run showed an error message (see above)");
    }
    return exitCode_;
}
