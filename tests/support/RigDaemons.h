#pragma once
// Receiver daemons on the loopback for the tests of the receiver library: Hamlib's own network daemon
// with its simulated rig, and a small fake that misbehaves as a daemon on a hung machine or a bad
// link does (never answers, drips a byte now and then, or answers for a while and then goes silent).
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port nothing listens on just now.
inline uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(0);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Hamlib's own network daemon with its simulated rig on a free local port, as users share a receiver
// between programs; the daemon ends with the object.
class RigDaemon {
public:
    static constexpr const char* kProgram = "/usr/bin/rigctld";

    RigDaemon()
    {
        port_ = FreeLoopbackPort();
        if (port_ == 0 || ::access(kProgram, X_OK) != 0)
            return;
        const std::string port = std::to_string(port_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with a test that crashed
            ::execl(kProgram, kProgram, "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Listening within a few seconds, however busy the machine.
        for (int i = 0; i < 1000 && !Ask("f").has_value(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RigDaemon() { Stop(); }
    RigDaemon(const RigDaemon&) = delete;
    RigDaemon& operator=(const RigDaemon&) = delete;

    bool Running() { return pid_ > 0 && Ask("f").has_value(); }
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // One command of the daemon's own protocol on a connection of its own: the first line of the answer.
    std::optional<std::string> Ask(const std::string& command) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = LoopbackAddress(port_);
        std::optional<std::string> answer;
        const std::string line = command + "\n";
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
            std::string got;
            pollfd p{fd, POLLIN, 0};
            char c;
            while (::poll(&p, 1, 5000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n')
                got += c;
            answer = got;
        }
        ::close(fd);
        return answer;
    }

private:
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A daemon on a free loopback port that takes connections and then:
//   kNeverAnswers  reads what it is sent and answers nothing;
//   kDrips         answers nothing but sends one byte every 50 ms, never a whole line;
//   kFallsSilent   passes each connection on to a working daemon (upstream) until the client sends
//                  its silentAt-th line that begins with silentPrefix, and from then on reads and
//                  answers nothing, as a daemon that answered the opening and then hung.
// It counts the bytes it was sent after it fell silent (or all of them, for the other two).
class FakeRigDaemon {
public:
    enum Kind { kNeverAnswers, kDrips, kFallsSilent };

    explicit FakeRigDaemon(Kind kind, uint16_t upstream = 0, std::string silentPrefix = "F ", int silentAt = 1)
        : kind_(kind), upstream_(upstream), silentPrefix_(std::move(silentPrefix)), silentAt_(silentAt)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = LoopbackAddress(0);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeRigDaemon()
    {
        if (thread_.joinable()) {
            const char c = 0;
            (void)!::write(stop_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FakeRigDaemon(const FakeRigDaemon&) = delete;
    FakeRigDaemon& operator=(const FakeRigDaemon&) = delete;

    bool Listening() const { return port_ != 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    bool Silent() const { return silent_; }
    // Bytes a client sent that nobody answered.
    int64_t Unanswered() const { return unanswered_; }

private:
    struct Client {
        int upstream = -1;
        std::string line;  // what came since the last newline
    };

    void serve()
    {
        std::map<int, Client> clients;
        auto nextDrip = std::chrono::steady_clock::now();
        for (;;) {
            std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& [fd, c] : clients) {
                fds.push_back({fd, POLLIN, 0});
                if (c.upstream >= 0)
                    fds.push_back({c.upstream, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    Client c;
                    if (kind_ == kFallsSilent) {
                        c.upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                        sockaddr_in a = LoopbackAddress(upstream_);
                        if (::connect(c.upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                            ::close(c.upstream);
                            c.upstream = -1;
                        }
                    }
                    clients[fd] = c;
                }
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto client = clients.find(fds[i].fd);
                char buf[4096];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (client != clients.end()) {
                    if (n <= 0) {
                        drop(clients, client);
                        continue;
                    }
                    fromClient(client->first, client->second, std::string(buf, size_t(n)));
                } else {
                    // The working daemon's answer, passed on unless the fake has fallen silent.
                    for (auto it = clients.begin(); it != clients.end(); ++it)
                        if (it->second.upstream == fds[i].fd && n > 0 && !silent_)
                            (void)!::send(it->first, buf, size_t(n), MSG_NOSIGNAL);
                }
            }
            if (kind_ == kDrips && std::chrono::steady_clock::now() >= nextDrip) {
                nextDrip += std::chrono::milliseconds(50);
                for (const auto& [fd, c] : clients)
                    (void)!::send(fd, "x", 1, MSG_NOSIGNAL);
            }
        }
        for (auto it = clients.begin(); it != clients.end();)
            it = drop(clients, it);
    }

    void fromClient(int fd, Client& c, const std::string& data)
    {
        (void)fd;
        if (kind_ != kFallsSilent || silent_) {
            unanswered_ += int64_t(data.size());
            return;
        }
        // Line by line, so that the line that silences the fake is not passed on.
        for (size_t i = 0; i < data.size(); ++i) {
            if (silent_) {
                unanswered_ += 1;
                continue;
            }
            c.line += data[i];
            if (data[i] != '\n')
                continue;
            if (c.line.rfind(silentPrefix_, 0) == 0 && ++seen_ >= silentAt_) {
                silent_ = true;
                unanswered_ += int64_t(c.line.size());
            } else if (c.upstream >= 0) {
                (void)!::send(c.upstream, c.line.data(), c.line.size(), MSG_NOSIGNAL);
            }
            c.line.clear();
        }
    }

    std::map<int, Client>::iterator drop(std::map<int, Client>& clients, std::map<int, Client>::iterator it)
    {
        if (it->second.upstream >= 0)
            ::close(it->second.upstream);
        ::close(it->first);
        return clients.erase(it);
    }

    Kind kind_;
    uint16_t upstream_;
    std::string silentPrefix_;
    int silentAt_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> silent_{false};
    std::atomic<int64_t> unanswered_{0};
    int seen_ = 0;
};

}  // namespace testsupport
