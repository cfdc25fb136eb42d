/*
 * Serves one DDE-style service over a local socket. Register claims the socket file, and each
 * accepted connection becomes a Peer keyed by a rising conversation number. onReadable feeds the
 * peer's bytes through a FrameReader into handleFrame, which answers each frame through the public
 * hooks and reply. A conversation's first frame must be Connect; after that its topic and folded
 * link names decide which peers Advise writes to. Hooks may end conversations, so every step after
 * a hook looks the peer up again by number, and drop is the one place a Peer and its socket go
 * away.
 */
#include "platform/dde/DdeServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>

namespace fs = std::filesystem;

namespace platform::dde {

struct DdeServer::Peer {
    ServerConv id = 0;
    QLocalSocket* socket = nullptr;
    wire::FrameReader reader;
    bool connected = false;  // the topic was accepted
    std::string topic;
    // Item names of started links, folded to lower case so that HasLink, AdviseStop and Advise
    // match them without regard to ASCII case.
    std::set<std::string> links;  // folded item names
};

DdeServer::DdeServer(std::string service, QObject* parent) : QObject(parent), service_(std::move(service)) {}

DdeServer::~DdeServer() { Unregister(); }

bool DdeServer::Register()
{
    if (server_)
        return true;
    const fs::path path = wire::SocketPath(service_);
    const QString qpath = QString::fromStdString(path.string());
    std::error_code ec;
    // Something is at the path: a live server answers the probe within 500 ms, otherwise the file
    // is stale and removed so that listen can bind.
    if (fs::exists(fs::symlink_status(path, ec))) {
        QLocalSocket probe;
        probe.connectToServer(qpath);
        if (probe.waitForConnected(500)) {
            failure_ = kServedElsewhere;
            return false;
        }
        fs::remove(path, ec);  // left behind by a server that died
    }
    auto* server = new QLocalServer(this);
    // Only processes of the same user may connect to the socket.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(qpath)) {
        failure_ = "cannot listen on " + path.string() + ": " + server->errorString().toStdString();
        delete server;
        return false;
    }
    failure_.clear();
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this] { onNewConnection(); });
    return true;
}

void DdeServer::Unregister()
{
    while (!peers_.empty())
        drop(peers_.begin()->first);
    if (server_) {
        server_->close();  // also removes the socket file
        delete server_;
        server_ = nullptr;
    }
}

void DdeServer::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto p = std::make_unique<Peer>();
        // Conversation numbers only grow, so a lambda still holding the number of a dropped peer
        // finds nothing in peers_ rather than another client.
        ServerConv id = next_++;
        p->id = id;
        p->socket = socket;
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { onReadable(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { onClosed(id); });
        peers_[id] = std::move(p);
        // Bytes that have already arrived are read now instead of waiting for the next readyRead.
        if (socket->bytesAvailable() > 0)
            onReadable(id);
    }
}

void DdeServer::onReadable(ServerConv id)
{
    auto it = peers_.find(id);
    if (it == peers_.end())
        return;
    Peer& p = *it->second;
    QByteArray bytes = p.socket->readAll();
    p.reader.Append(bytes.constData(), size_t(bytes.size()));
    // p refers into peers_, so after each frame the peer is looked up again by number before p is
    // touched.
    while (auto f = p.reader.Next()) {
        handleFrame(p, *f);
        if (!peers_.count(id))
            return;  // a hook ended the conversation
    }
    // onClosed rather than drop, so an accepted conversation still reaches onDisconnect; a broken
    // reader stays broken and yields no more frames.
    if (p.reader.Broken())
        onClosed(id);  // a client that talks nonsense is dropped
}

void DdeServer::reply(Peer& p, wire::Kind kind, uint32_t id, uint32_t code, const Bytes* data)
{
    wire::Frame f;
    f.kind = kind;
    f.id = id;
    f.code = code;
    if (data)
        f.data = *data;
    std::string frame = wire::Encode(f);
    if (frame.empty()) {  // an answer beyond the bound goes as a refusal
        // The refusal keeps kind, id and name but carries no data and code 0, so the client sees a
        // failed answer.
        f.data.clear();
        f.code = 0;
        frame = wire::Encode(f);
    }
    p.socket->write(frame.data(), qint64(frame.size()));
}

void DdeServer::handleFrame(Peer& p, wire::Frame& f)
{
    const ServerConv id = p.id;
    // Before a topic is accepted only Connect is allowed; anything else closes the peer, and since
    // it was never connected no onDisconnect follows.
    if (!p.connected) {
        if (f.kind != wire::Kind::Connect) {
            onClosed(id);
            return;
        }
        // An empty hook accepts; the hook may itself drop the peer, hence the check before p is
        // used.
        bool accept = !onConnect || onConnect(id, f.name);
        if (!peers_.count(id))
            return;
        p.connected = accept;
        p.topic = f.name;
        reply(p, wire::Kind::ConnectReply, f.id, accept ? 1 : 0);
        // The 0 reply is flushed before the refused peer is dropped, and drop calls no
        // onDisconnect.
        if (!accept) {
            p.socket->flush();
            drop(id);
        }
        return;
    }
    // Copied because a hook that drops the peer would otherwise be handed a reference into a freed
    // Peer.
    const std::string topic = p.topic;
    switch (f.kind) {
    case wire::Kind::Poke: {
        // An empty hook answers DDE_FNOTPROCESSED; the reply goes out only if the hook left the
        // peer open.
        uint32_t answer = onPoke ? onPoke(id, topic, f.name, f.format, f.data) : DDE_FNOTPROCESSED;
        if (peers_.count(id))
            reply(p, wire::Kind::Reply, f.id, answer);
        break;
    }
    case wire::Kind::Request: {
        std::optional<Bytes> value = onRequest ? onRequest(id, topic, f.name, f.format) : std::nullopt;
        if (peers_.count(id))
            reply(p, wire::Kind::Reply, f.id, value ? 1 : 0, value ? &*value : nullptr);
        break;
    }
    case wire::Kind::AdviseStart: {
        bool ok = !onAdviseStart || onAdviseStart(id, topic, f.name, f.format);
        if (!peers_.count(id))
            break;
        // The link is recorded only when accepted and the peer still exists.
        if (ok)
            p.links.insert(wire::Fold(f.name));
        reply(p, wire::Kind::Reply, f.id, ok ? 1 : 0);
        break;
    }
    case wire::Kind::AdviseStop: {
        // Erased before the hook runs; the hook is called only for a link that existed, and the
        // reply's code says which.
        bool had = p.links.erase(wire::Fold(f.name)) != 0;
        if (had && onAdviseStop)
            onAdviseStop(id, topic, f.name);
        if (peers_.count(id))
            reply(p, wire::Kind::Reply, f.id, had ? 1 : 0);
        break;
    }
    // The client's answer to AdviseData gets no reply.
    case wire::Kind::AdviseAck:
        if (onAdviseAck)
            onAdviseAck(id, topic, f.name, f.code);
        break;
    // Reply kinds, AdviseData and a second Connect all land here.
    default:
        onClosed(id);  // not something a client sends
        break;
    }
}

void DdeServer::onClosed(ServerConv id)
{
    auto it = peers_.find(id);
    if (it == peers_.end())
        return;
    // Read before drop frees the Peer; only a conversation whose topic was accepted reaches
    // onDisconnect, and by then it is already gone from Conversations.
    bool wasConnected = it->second->connected;
    std::string topic = it->second->topic;
    drop(id);
    if (wasConnected && onDisconnect)
        onDisconnect(id, topic);
}

void DdeServer::drop(ServerConv id)
{
    auto it = peers_.find(id);
    if (it == peers_.end())
        return;
    QLocalSocket* socket = it->second->socket;
    // Cutting every signal first keeps disconnectFromServer from re-entering onClosed and a late
    // readyRead from reaching onReadable.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->flush();
    socket->disconnectFromServer();
    socket->deleteLater();  // we may be inside one of its signals
    peers_.erase(it);
}

int DdeServer::Advise(const std::string& topic, const std::string& item, const Bytes& data, uint32_t format)
{
    wire::Frame f;
    f.kind = wire::Kind::AdviseData;
    f.format = format;
    f.name = item;
    f.data = data;
    // Encoded once for all peers; an empty frame means the name or data exceeds the bounds, so
    // nobody is sent anything.
    std::string frame = wire::Encode(f);
    if (frame.empty())
        return 0;
    const std::string t = wire::Fold(topic), i = wire::Fold(item);
    int sent = 0;
    for (auto& [id, p] : peers_)
        if (p->connected && wire::Fold(p->topic) == t && p->links.count(i)) {
            p->socket->write(frame.data(), qint64(frame.size()));
            ++sent;
        }
    return sent;
}

bool DdeServer::Disconnect(ServerConv conv)
{
    if (!peers_.count(conv))
        return false;
    // drop, not onClosed: a conversation ended here never reaches onDisconnect.
    drop(conv);
    return true;
}

std::vector<ServerConv> DdeServer::Conversations() const
{
    std::vector<ServerConv> out;
    for (const auto& [id, p] : peers_)
        if (p->connected)
            out.push_back(id);
    return out;
}

std::string DdeServer::TopicOf(ServerConv conv) const
{
    auto it = peers_.find(conv);
    // Empty for an unknown number as well as for a peer whose Connect has not arrived yet.
    return it == peers_.end() ? std::string() : it->second->topic;
}

bool DdeServer::HasLink(ServerConv conv, const std::string& item) const
{
    auto it = peers_.find(conv);
    return it != peers_.end() && it->second->links.count(wire::Fold(item)) != 0;
}

}  // namespace platform::dde
