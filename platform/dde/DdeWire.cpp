/*
 * Frames DDE messages for the socket as little-endian binary. Encode writes a length prefix, then
 * the fixed fields, the name and the data. FrameReader collects a stream's bytes and hands back
 * whole frames in order, turning broken for good on any frame that breaks that layout. Fold and
 * the socket-path helpers give case-free names and map services to files in the runtime folder and
 * back.
 */
#include "platform/dde/DdeWire.h"

#include "platform/instance/RuntimeName.h"

namespace platform::dde::wire {

namespace {

// Least significant byte first; get32 and get16 read the same order back.
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

uint32_t get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Sockets have a short path limit, so service names are kept short in the file name; the runtime
// folder is chosen so that names of this length fit.
constexpr size_t kMaxEncodedService = kMaxSocketName;
static_assert(sizeof("dde") - 1 <= kMaxSocketKind);

}  // namespace

std::string Encode(const Frame& f)
{
    // Empty means refused: callers test for it rather than send an oversized frame.
    if (f.name.size() > kMaxNameBytes || f.data.size() > kMaxDataBytes)
        return {};
    std::string out;
    out.reserve(kHeaderBytes + f.name.size() + f.data.size());
    // The prefix counts every byte after itself: the fixed fields plus name and data, so a frame
    // with an empty name and no data has a payload of kHeaderBytes - 4.
    put32(out, static_cast<uint32_t>(kHeaderBytes - 4 + f.name.size() + f.data.size()));
    out += static_cast<char>(f.kind);
    put32(out, f.id);
    put32(out, f.format);
    put32(out, f.code);
    put16(out, static_cast<uint16_t>(f.name.size()));
    out += f.name;
    put32(out, static_cast<uint32_t>(f.data.size()));
    out.append(reinterpret_cast<const char*>(f.data.data()), f.data.size());
    return out;
}

void FrameReader::Append(const char* data, size_t size)
{
    if (broken_)
        return;
    // Once every byte has been consumed the buffer is emptied before appending, so it does not
    // keep growing.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(data, size);
}

std::optional<Frame> FrameReader::Next()
{
    if (broken_)
        return std::nullopt;
    size_t avail = buffer_.size() - start_;
    if (avail < 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
    uint32_t payload = get32(p);
    // A length outside these bounds cannot be trusted to find the next frame, so the reader stops
    // for good.
    if (payload < kHeaderBytes - 4 || payload > kMaxPayload) {
        broken_ = true;
        return std::nullopt;
    }
    // An incomplete frame waits for more bytes, and nothing is consumed.
    if (avail < 4 + size_t(payload))
        return std::nullopt;
    const unsigned char* q = p + 4;
    Frame f;
    uint8_t kind = q[0];
    // Relies on the kinds from Connect to AdviseAck being numbered without gaps.
    if (kind < uint8_t(Kind::Connect) || kind > uint8_t(Kind::AdviseAck)) {
        broken_ = true;
        return std::nullopt;
    }
    f.kind = static_cast<Kind>(kind);
    f.id = get32(q + 1);
    f.format = get32(q + 5);
    f.code = get32(q + 9);
    size_t nameLen = get16(q + 13);
    size_t rest = payload - (kHeaderBytes - 4);  // bytes left for the name and the data
    // The name must fit in what is left, and then the data length must use up the rest exactly.
    if (nameLen > kMaxNameBytes || nameLen > rest) {
        broken_ = true;
        return std::nullopt;
    }
    f.name.assign(reinterpret_cast<const char*>(q + 15), nameLen);
    size_t dataLen = get32(q + 15 + nameLen);
    if (dataLen > kMaxDataBytes || nameLen + dataLen != rest) {
        broken_ = true;
        return std::nullopt;
    }
    const unsigned char* d = q + 19 + nameLen;
    f.data.assign(d, d + dataLen);
    start_ += 4 + payload;
    // Consumed bytes are dropped at once when nothing is left, otherwise only after more than 64
    // KiB have piled up, so there is no erase for every frame.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 64 * 1024) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return f;
}

std::string Fold(std::string s)
{
    // Only ASCII capitals change; other bytes, UTF-8 included, pass unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::filesystem::path SocketPath(const std::string& service)
{
    return RuntimeFile("dde", service, kMaxEncodedService);
}

std::optional<std::string> ServiceOfSocket(const std::string& fileName)
{
    std::string prefix = RuntimeFilePrefix("dde");
    // Only names that begin with the prefix are sockets of this kind; the rest of the name is
    // decoded back into the service.
    if (fileName.rfind(prefix, 0) != 0)
        return std::nullopt;
    return DecodeRuntimeName(fileName.substr(prefix.size()));
}

}  // namespace platform::dde::wire
