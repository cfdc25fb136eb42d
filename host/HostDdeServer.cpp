/*
 * Fits platform::dde::DdeServer to the DdeService interface: serve makes the server, maps each of
 * its callbacks onto the DdeService ones, and registers it. Connections are taken only for the
 * topic given to serve, compared without regard to ASCII letter case. Only CF_TEXT pokes, requests
 * and advise starts reach the host. When registration fails, the server is dropped and its reason
 * kept, so advise and disconnectAll then do nothing and conversations reports zero.
 */
#include "host/HostDdeServer.h"

#include "platform/dde/DdeServer.h"

namespace {

// Only the case of A–Z is ignored, so "Abc" matches "aBC". Every other byte must be equal, and
// differing lengths never match.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

uint32_t Conv(platform::dde::ServerConv c) { return static_cast<uint32_t>(c); }

}  // namespace

HostDdeServer::HostDdeServer() = default;

HostDdeServer::~HostDdeServer() = default;

bool HostDdeServer::serve(const std::string& service, const std::string& topic)
{
    namespace dde = platform::dde;
    topic_ = topic;
    server_ = std::make_unique<dde::DdeServer>(service);
    server_->onConnect = [this](dde::ServerConv conv, const std::string& t) {
        // A connection on another topic is refused before the host hears of it.
        if (!SameText(t, topic_))
            return false;
        if (onConnect)
            onConnect(Conv(conv));
        return true;
    };
    server_->onDisconnect = [this](dde::ServerConv conv, const std::string&) {
        if (onDisconnect)
            onDisconnect(Conv(conv));
    };
    server_->onPoke = [this](dde::ServerConv conv, const std::string&, const std::string& item, uint32_t format,
                             const dde::Bytes& data) -> uint32_t {
        // Other formats, a missing host handler, and a poke the host declines are all answered
        // DDE_FNOTPROCESSED.
        if (format != dde::CF_TEXT || !onPoke)
            return dde::DDE_FNOTPROCESSED;
        return onPoke(Conv(conv), item, data) ? dde::DDE_FACK : dde::DDE_FNOTPROCESSED;
    };
    server_->onRequest = [this](dde::ServerConv conv, const std::string&, const std::string& item,
                                uint32_t format) -> std::optional<dde::Bytes> {
        if (format != dde::CF_TEXT || !onRequest)
            return std::nullopt;
        return onRequest(Conv(conv), item);
    };
    server_->onAdviseStart = [this](dde::ServerConv conv, const std::string&, const std::string& item,
                                    uint32_t format) {
        // A start is accepted only when the format is CF_TEXT and the host's handler is set and
        // accepts it.
        return format == dde::CF_TEXT && onAdvise && onAdvise(Conv(conv), item, true);
    };
    server_->onAdviseStop = [this](dde::ServerConv conv, const std::string&, const std::string& item) {
        // A stop is passed on to the host with no check of its format.
        if (onAdvise)
            onAdvise(Conv(conv), item, false);
    };
    if (!server_->Register()) {
        // The reason is read before reset, since the server is gone after it.
        failure_ = server_->Failure();
        server_.reset();
        return false;
    }
    return true;
}

void HostDdeServer::advise(const std::string& item, const Bytes& data)
{
    if (server_)
        server_->Advise(topic_, item, data);
}

void HostDdeServer::disconnectAll()
{
    if (!server_)
        return;
    // Each conversation the server lists is ended. With no server there is nothing to end.
    for (platform::dde::ServerConv conv : server_->Conversations())
        server_->Disconnect(conv);
}

int HostDdeServer::conversations() const { return server_ ? int(server_->Conversations().size()) : 0; }
