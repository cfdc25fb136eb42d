/*
 * Ties the receiver state, the DDE service and the trace together, and runs quenda as child
 * processes. The constructor sets the service's callbacks: requests and advise starts are answered
 * from ReceiverState, pokes go through poke(), and each change of an item ReceiverState::isItem
 * accepts is traced and advised to the clients. runGetApplets fills applets_ from the "Quenda
 * Applet" pokes made while its child runs, and startApplet reads that list to choose an applet's
 * program. Each DDE exchange and process event becomes one trace record of text and number fields.
 */
#include "host/HostCore.h"

#include <QProcess>
#include <QTimer>

namespace {

// CF_TEXT data: the text up to its NUL.
std::string Text(const DdeService::Bytes& data)
{
    std::string s(data.begin(), data.end());
    // Bytes after the first NUL are dropped, and data with no NUL is taken whole: {'4','2',0,'x'}
    // gives "42".
    if (size_t nul = s.find('\0'); nul != std::string::npos)
        s.resize(nul);
    return s;
}

DdeService::Bytes TextData(const std::string& s)
{
    DdeService::Bytes b(s.begin(), s.end());
    // The closing NUL makes the data CF_TEXT as Text reads it back: 42 is sent as '4','2',0.
    b.push_back(0);
    return b;
}

}  // namespace

HostCore::HostCore(int32_t receiver, std::unique_ptr<DdeService> dde, const std::string& tracePath, QObject* parent)
    : QObject(parent), state_(receiver), trace_(tracePath), dde_(std::move(dde))
{
    if (dde_) {
        dde_->onPoke = [this](uint32_t conv, const std::string& item, const DdeService::Bytes& data) {
            return poke(conv, item, data);
        };
        dde_->onRequest = [this](uint32_t, const std::string& item) -> std::optional<DdeService::Bytes> {
            // Only names isItem accepts are looked up. An unknown item, or one with no value, is
            // traced with empty data and gets no answer.
            auto v = ReceiverState::isItem(item) ? state_.value(item) : std::nullopt;
            traceDde("quenda->host", "request", item, v ? std::to_string(*v) : "");
            if (!v)
                return std::nullopt;
            return TextData(std::to_string(*v));
        };
        dde_->onAdvise = [this](uint32_t, const std::string& item, bool start) {
            // Both start and stop are traced before the check, and only a served item is accepted.
            traceDde("quenda->host", start ? "advstart" : "advstop", item, "");
            return ReceiverState::isItem(item);
        };
        dde_->onConnect = [this](uint32_t) {
            traceDde("quenda->host", "connect", "", state_.topic());
            emit conversationStarted();
        };
        dde_->onDisconnect = [this](uint32_t) { traceDde("quenda->host", "disconnect", "", state_.topic()); };
        // serving_ keeps what serve returned. With no DDE service it stays false.
        serving_ = dde_->serve("Korvanta", state_.topic());
    }
    // This is connected even without a DDE service, so changes still reach the trace. Items
    // outside isItem are neither traced nor advised.
    connect(&state_, &ReceiverState::changed, this, [this](const QString& item, int value) {
        const std::string name = item.toStdString();
        if (!ReceiverState::isItem(name))
            return;
        traceDde("host->quenda", "advise", name, std::to_string(value));
        if (dde_)
            dde_->advise(name, TextData(std::to_string(value)));
    });
}

HostCore::~HostCore()
{
    // Any child still running is killed rather than left behind the host. Each wait is bounded at
    // 2 s.
    for (QProcess* p : {lister_, applet_})
        if (p && p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
}

void HostCore::traceDde(const char* dir, const char* what, const std::string& item, const std::string& data)
{
    std::vector<TraceWriter::Field> f = {TraceWriter::text("dir", dir), TraceWriter::text("dde", what)};
    // An empty item is left out of the record, but data is always written, even when empty.
    if (!item.empty())
        f.push_back(TraceWriter::text("item", item));
    f.push_back(TraceWriter::text("data", data));
    trace_.write(f);
}

bool HostCore::poke(uint32_t, const std::string& item, const DdeService::Bytes& data)
{
    const std::string text = Text(data);
    // The raw byte count is kept beside the text. A poke cut short at a NUL therefore shows a
    // length larger than its text.
    trace_.write({TraceWriter::text("dir", "quenda->host"), TraceWriter::text("dde", "poke"),
                  TraceWriter::text("item", item), TraceWriter::text("data", text),
                  TraceWriter::number("length", static_cast<int64_t>(data.size()))});
    if (item == "Quenda Applet") {
        // The line is split at its first '|': "Scope|/opt/x" gives name Scope and path /opt/x.
        // With no '|', the whole text is the name and the path is empty.
        const size_t bar = text.find('|');
        applets_.push_back({text.substr(0, bar), bar == std::string::npos ? std::string() : text.substr(bar + 1)});
        return true;
    }
    if (item == "ScanState" || item == "Mute") {
        try {
            // std::stoi takes a leading number, so "3x" gives 3. Text with no number, or one out
            // of int range, throws, and the poke is refused.
            state_.setValue(item, std::stoi(text));
        } catch (...) {
            return false;
        }
        return true;
    }
    // Any other item is refused.
    return false;
}

void HostCore::runGetApplets(const std::string& quendaPath)
{
    // Earlier listings are dropped, so applets_ holds only what this run pokes.
    applets_.clear();
    lister_ = new QProcess(this);
    lister_->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(lister_, &QProcess::finished, this, [this](int code) {
        trace_.write({TraceWriter::text("dir", "host"), TraceWriter::text("event", "GetApplets ended"),
                      TraceWriter::number("exit", code), TraceWriter::number("applets", int64_t(applets_.size()))});
        emit listed();
    });
    connect(lister_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // A child that never started emits no finished signal, so listed is emitted here instead.
        // Other errors are left to finished.
        if (e == QProcess::FailedToStart)
            emit listed();
    });
    // The receiver number comes first, then GetApplets: receiver 2 runs "quenda 2 GetApplets".
    lister_->start(QString::fromStdString(quendaPath), {QString::number(state_.receiver()), "GetApplets"});
}

void HostCore::startApplet(const std::string& name, const std::string& quendaPath)
{
    std::string program = quendaPath;
    // The last listed entry with that name and a non-empty path wins. With none, quendaPath runs
    // it.
    for (const HostApplet& a : applets_)
        if (a.name == name && !a.path.empty())
            program = a.path;
    QStringList args = {QString::number(state_.receiver())};
    // The name is split at spaces into separate arguments: "Packet Radio Decoder" on receiver 1
    // gives 1, Packet, Radio, Decoder.
    args += QString::fromStdString(name).split(' ', Qt::SkipEmptyParts);
    trace_.write({TraceWriter::text("dir", "host"), TraceWriter::text("event", "start applet"),
                  TraceWriter::text("name", name)});
    applet_ = new QProcess(this);
    applet_->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(applet_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const bool crashed = status == QProcess::CrashExit;
        std::vector<TraceWriter::Field> f = {TraceWriter::text("dir", "host"), TraceWriter::text("event", "applet ended"),
                                             TraceWriter::number("exit", code)};
        // On a crash, the code Qt reports is also traced as the signal. appletEnded carries the
        // same code with crashed set.
        if (crashed)
            f.push_back(TraceWriter::number("signal", code));
        trace_.write(f);
        emit appletEnded(code, crashed);
    });
    connect(applet_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            emit appletEnded(-1, false);
    });
    applet_->start(QString::fromStdString(program), args);
}

// False before any startApplet, while applet_ is still null.
bool HostCore::appletRunning() const { return applet_ && applet_->state() != QProcess::NotRunning; }

bool HostCore::killApplet()
{
    if (!appletRunning())
        return false;
    trace_.write({TraceWriter::text("dir", "host"), TraceWriter::text("event", "kill applet")});
    applet_->kill();
    // The wait is bounded at 2 s. The finished handler, with its trace record and appletEnded, can
    // run within it.
    applet_->waitForFinished(2000);
    return true;
}

void HostCore::endConversations()
{
    // The disconnect is traced even when there is no DDE service.
    trace_.write({TraceWriter::text("dir", "host->quenda"), TraceWriter::text("dde", "disconnect")});
    if (dde_)
        dde_->disconnectAll();
}

void HostCore::play(const HostScript& script)
{
    for (const ScriptStep& step : script.steps) {
        // Each step is timed from this call, not from the step before it. The step is copied into
        // its lambda, so the script need not outlive the call.
        QTimer::singleShot(step.atMs, Qt::PreciseTimer, this, [this, step] {
            switch (step.kind) {
            case ScriptStep::Kind::Disconnect: endConversations(); break;
            case ScriptStep::Kind::StationOff: emit stationChanged(step.value, false); break;
            case ScriptStep::Kind::StationOn: emit stationChanged(step.value, true); break;
            case ScriptStep::Kind::Set: state_.setValue(step.item, step.value); break;
            }
        });
    }
}
