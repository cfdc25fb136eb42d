/*
 * Runs the suite as a program: QuendaRun fills a TProgramServices with working parts (the
 * application, the named applet lock, the About form, the applet-list export, message boxes and
 * the event loop), lets the caller's adjust replace any of them, and then hands control to
 * ProgramMain. The lambdas capture the locals declared before them by reference, and those locals
 * stay alive until QuendaRun returns. The application exists only once InitApplication has run, so
 * a usage error never creates one. A close signal received during the run decides the exit status,
 * and an escaped exception is shown in a stop box.
 */
#include "suite/host/QuendaStart.h"

#include "suite/host/AboutUnit.h"
#include "suite/host/AppletList.h"
#include "suite/host/AppletPorts.h"
#include "suite/host/Kvapi2.h"
#include "suite/host/MachinePorts.h"
#include "suite/host/ProgramMain.h"
#include "suite/host/SuiteBox.h"
#include "platform/instance/NamedLock.h"
#include "platform/ui/Application.h"
#include "platform/ui/CloseSignals.h"
#include "platform/ui/FormFonts.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

int QuendaRun(int argc, char** argv, const std::function<void(TProgramServices&)>& adjust)
{
    // Headless, a run that cannot keep painting on one thread prints the reason and ends with
    // status 1 before anything else is made.
    if (std::string why; platform::runningHeadless() && !platform::keepPaintingOnOneThread(&why)) {
        std::fprintf(stderr, "quenda: %s\n", why.c_str());
        return 1;
    }
    TKvapiBinding kvapi;
    // The lock object is only constructed here; it is taken only when ProgramMain calls
    // AddAppletLock, which it does for an applet run and never for GetApplets.
    platform::NamedLock lock(kAppletLockName);
    // Empty until InitApplication emplaces it, so a wrong command line writes its usage line
    // without any application being made.
    std::optional<platform::GuardedApplication> app;
    std::unique_ptr<TAboutForm> about;
    // Ctrl-C, SIGTERM and SIGHUP close the applet's window as the user does: its log, recording and
    // settings are written on the way out.
    std::unique_ptr<platform::CloseSignals> closeSignals;
    bool closedBySignal = false;

    std::vector<std::string> args(argv, argv + argc);
    const std::string programPath = ProgramPath();
    TProgramServices s;
    // The trailing slash matters because ProgramMain appends the help file name straight to
    // ProgramDir.
    s.ProgramDir = std::filesystem::path(programPath).parent_path().string() + "/";
    s.InitApplication = [&](const std::string& title, const std::string& helpFile) {
        app.emplace(argc, argv);
        platform::UseFormFonts();
        // No display name: it would be added to every applet's own caption.
        QApplication::setApplicationName(QString::fromStdString(title));
        platform::Application::SetTitle(title);
        closeSignals = std::make_unique<platform::CloseSignals>([&](int) {
            closedBySignal = true;
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
        InstallMachineServices(helpFile);
    };
    s.CreateAboutBox = [&] { about = std::make_unique<TAboutForm>(); };
    s.ExportAppletList = [&](int32_t receiver) {
        // When the applet services give no DDE client maker, or the maker returns null, nothing is
        // exported and the GetApplets run ends quietly.
        if (!AppletServices().MakeDdeClient)
            return;
        if (std::unique_ptr<TDdeClientPort> client = AppletServices().MakeDdeClient())
            ExportAppletList(receiver, *client, programPath);
    };
    s.AddAppletLock = [&] { return lock.Add(); };
    s.DeleteAppletLock = [&] { lock.Delete(); };
    s.WaveInDeviceCount = [] {
        // With no device counter installed the count is taken as 1, so ProgramMain's sound-card
        // check passes.
        return AppletServices().WaveInDeviceCount ? AppletServices().WaveInDeviceCount() : 1;
    };
    s.MessageBox = [](const std::string& text, const std::string& caption, unsigned flags) {
        return suitebox::Show(nullptr, text, caption, flags);
    };
    s.RunEventLoop = [&] {
        // letPooledThreadsEnd runs after the loop ends and also when the loop was skipped.
        if (!closedBySignal)  // closed already, while the window was being made
            app->exec();
        platform::letPooledThreadsEnd();
    };
    s.WriteError = [](const std::string& line) { std::fprintf(stderr, "quenda: %s\n", line.c_str()); };
    // adjust runs after every service is set, so whatever it assigns replaces the default above.
    if (adjust)
        adjust(s);

    try {
        const int status = ProgramMain(args, s);
        // A signal received during the run replaces ProgramMain's status with the status that
        // signal maps to.
        if (const int signal = platform::CloseSignals::Received())
            return platform::CloseSignals::ExitStatus(signal);
        return status;
    } catch (const std::exception& e) {
        // What escapes the main block is shown as the application framework shows an unhandled error.
        if (!app) {
            // An error thrown before InitApplication ran, for example StrToInt's EConvertError for
            // a receiver that is not a number, still needs an application before the box can be
            // shown.
            app.emplace(argc, argv);
            platform::UseFormFonts();
        }
        // The caption is the application name, which InitApplication set to the title; an
        // application made just above keeps its own default name.
        suitebox::Show(nullptr, e.what(), app ? QApplication::applicationName().toStdString() : "quenda",
                       suitebox::Ok | suitebox::IconStop);
        return 1;
    }
}
