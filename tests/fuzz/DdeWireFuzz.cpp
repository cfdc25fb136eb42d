// The conversation wire as a peer's bytes arrive, in pieces of any size: every frame the reader
// hands out encodes back to a frame that reads the same, and a broken stream stays broken.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/dde/DdeWire.h"

namespace fuzz {

namespace wire = platform::dde::wire;

namespace {

// Frames count as the same only when kind, id, format, code, name and data all match, so a round
// trip that drops or changes any field fails the check.
bool Same(const wire::Frame& a, const wire::Frame& b)
{
    return a.kind == b.kind && a.id == b.id && a.format == b.format && a.code == b.code && a.name == b.name &&
           a.data == b.data;
}

// Turns Encode's string into Bytes so that an encoded frame can be appended to a seed.
Bytes Encoded(const wire::Frame& f)
{
    const std::string s = wire::Encode(f);
    return Bytes(s.begin(), s.end());
}

}  // namespace

std::vector<Seed> Seeds()
{
    using wire::Kind;
    const std::vector<wire::Frame> frames = {
        {Kind::Connect, 1, 0, 0, "Korvanta #1", {}},
        {Kind::ConnectReply, 1, 0, 1, "", {}},
        {Kind::Poke, 2, 1, 0, "Quenda Applet", {'D', 'T', 'M', 'F', 0}},
        {Kind::Request, 3, 1, 0, "SignalStrength", {}},
        {Kind::AdviseStart, 4, 1, 0, "ScanState", {}},
        {Kind::Reply, 3, 1, 0x8000, "", {'4', '2'}},
        {Kind::AdviseData, 0, 1, 0, "Squelch", {'1'}},
        {Kind::AdviseAck, 0, 1, 0x8000, "Squelch", {}},
        {Kind::AdviseStop, 5, 1, 0, "ScanState", {}},
    };
    std::vector<Seed> seeds;
    Bytes all = {0};  // the first byte chooses the size of the pieces
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each lone frame's leading byte is i*7, which varies the piece size: frame 0 gets 0, so
        // the whole frame arrives at once, and frame 3 arrives in 21-byte pieces.
        Bytes one = {static_cast<uint8_t>(i * 7)};
        const Bytes f = Encoded(frames[i]);
        one.insert(one.end(), f.begin(), f.end());
        all.insert(all.end(), f.begin(), f.end());
        seeds.push_back({"frame" + std::to_string(i), one});
    }
    seeds.push_back({"conversation", all});
    return seeds;
}

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // A leading 0 means one Append of everything. Otherwise pieces are 1 to 255 bytes, so 30
    // remaining bytes with data[0] == 7 arrive as 7, 7, 7, 7 and 2.
    const size_t piece = data[0] == 0 ? size : data[0];
    ++data;
    --size;

    wire::FrameReader reader;
    size_t frames = 0;
    for (size_t at = 0; at < size; at += piece) {
        reader.Append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
        // The reader is drained after every Append, so a frame split across pieces comes out once
        // its last byte arrives.
        while (std::optional<wire::Frame> f = reader.Next()) {
            Check(!reader.Broken(), "a frame handed out by a broken reader");
            ++frames;
            Check(f->name.size() <= platform::dde::kMaxNameBytes && f->data.size() <= platform::dde::kMaxDataBytes,
                  "a frame beyond the bounds");
            const std::string encoded = wire::Encode(*f);
            Check(!encoded.empty(), "a frame read cannot be written");
            // A fresh reader fed only the re-encoded bytes must give back exactly that one frame,
            // with nothing left over and without breaking.
            wire::FrameReader again;
            again.Append(encoded.data(), encoded.size());
            std::optional<wire::Frame> back = again.Next();
            Check(back && Same(*back, *f) && !again.Next() && !again.Broken(), "a frame reads back differently");
        }
        // Once the reader is broken, it is fed more bytes (up to 64 from the input's start). It
        // must still hand out nothing, and the loop then stops.
        if (reader.Broken()) {
            reader.Append(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
            Check(!reader.Next(), "a broken reader recovered");
            break;
        }
    }
    // Every frame takes at least kHeaderBytes of input, so the number of frames times that size
    // can never exceed the bytes read.
    Check(frames * wire::kHeaderBytes <= size, "more frames than the bytes hold");
}

}  // namespace fuzz
