/*
 * Turns the bytes of one received packet frame into a list of coloured text items for display.
 * DecodeCall reads one seven-byte address and PrintCall writes one. PrintFrame walks the address
 * field, control byte and protocol byte. It parses a NET/ROM node broadcast or NET/ROM transport
 * header completely before it emits anything, so a frame whose fields run short gives an empty
 * list rather than half a line. Addresses are green when the frame's check passed and red when it
 * failed.
 */
#include "suite/applets/packet/PacketPrinter.h"

#include <cstdio>

using namespace packetcolor;

// Reads six characters, each stored shifted left by one so that its low bit must be clear, then
// keeps the seventh byte raw because it holds the extension bit, the SSID and bit 7. For example,
// 'N' (0x4E) arrives as 0x9C. It fails when any character has its low bit set.
bool DecodeCall(const uint8_t* frame, int32_t length, int32_t pos, TPacketCall& call)
{
    // All seven bytes must lie inside the frame; for example, the source address at pos 7 needs a
    // length of at least 14.
    if (pos < 0 || length < pos + 7)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (frame[pos + i] & 1)
            return false;
        call.Call[i] = static_cast<char>(frame[pos + i] >> 1);
    }
    call.Ssid = frame[pos + 6];
    return true;
}

// Padding spaces are dropped wherever they fall, and each remaining character becomes one item.
// The SSID is bits 1 to 4 of the seventh byte and is printed only when it is non-zero; for
// example, 0x6B gives (0x35 & 15) = 5, so "-5" is appended.
void PrintCall(std::vector<TPacketTextItem>& out, const TPacketCall& call, uint32_t colour)
{
    for (char c : call.Call)
        if (c != ' ')
            out.push_back({std::string(1, c), colour, 0});
    const int ssid = (call.Ssid >> 1) & 15;
    if (ssid != 0)
        out.push_back({"-" + static_cast<const std::string&>(std::to_string(ssid)), colour, 0});
}

namespace {

// A node entry of 21 bytes is a 7-byte callsign, a 6-byte alias, a 7-byte neighbour callsign and
// one quality byte, read at offsets 0, 7, 13 and 20.
constexpr int kMaxDigipeaters = 8;
constexpr int kMaxNodes = 11;
constexpr int kNodeEntry = 21;

// A set low bit marks the last address of the field. Bit 7 is compared between destination and
// source to choose the version, and on digipeaters it places the " * " mark.
bool Ext(const TPacketCall& c) { return c.Ssid & 1; }
bool Bit7(const TPacketCall& c) { return c.Ssid & 0x80; }

// An alias: six characters as they are, printed like a callsign without SSID.
TPacketCall AliasAt(const uint8_t* frame, int32_t pos)
{
    // Unlike DecodeCall, the bytes are neither shifted nor checked. Callers make sure six bytes
    // remain: 7 for the broadcast alias, and a whole 21-byte entry for a node alias.
    TPacketCall a;
    for (int i = 0; i < 6; ++i)
        a.Call[i] = static_cast<char>(frame[pos + i]);
    return a;
}

const char* PidName(uint8_t pid)
{
    // A null return makes PrintFrame print the value in hex instead.
    switch (pid) {
    case 0x01: return " [ISO 8208/CCITT X.25 PLP]:";
    case 0x08: return " [Segmentation fragment]:";
    case 0xC3: return " [TEXNET datagram]:";
    case 0xC4: return " [Link Quality]:";
    case 0xCA: return " [Appletalk]:";
    case 0xCB: return " [Appletalk ARP]:";
    case 0xCC: return " [ARPA Internet]:";
    case 0xCD: return " [ARPA Address Resolution]:";
    case 0xCE: return " [ARPA Reverse Address Resolution]:";
    case 0xCF: return " [NET/ROM]:";
    case 0xF0: return " :";
    default: return nullptr;
    }
}

std::string ControlName(uint8_t c)
{
    // The caller has already cleared the poll/final bit 0x10, so these values have bit 4 clear.
    // For example, 0x3F becomes 0x2F, "SABM". Low bits 11 select this table, low bit 0 means I,
    // and anything else is looked up by its low nibble.
    if ((c & 3) == 3) {
        switch (c) {
        case 0x03: return "UI";
        case 0x0F: return "DM";
        case 0x2F: return "SABM";
        case 0x43: return "DISC";
        case 0x63: return "UA";
        case 0x87: return "FRMR";
        default: return "????";
        }
    }
    if ((c & 1) == 0)
        return "I";
    switch (c & 0x0F) {
    case 1: return "RR";
    case 5: return "RNR";
    case 9: return "REJ";
    default: return "???";
    }
}

// Returned const, so that "text" + Dec(n) copies rather than inserting at the front of a temporary.
const std::string Dec(unsigned v) { return std::to_string(v); }

struct TNodeEntry {
    TPacketCall Call, Alias, Neighbour;
    uint8_t Quality = 0;
};

}  // namespace

// Returns an empty list as soon as any field would run past `length`, so a truncated frame prints
// nothing at all.
std::vector<TPacketTextItem> PrintFrame(const uint8_t* f, int32_t length, bool fcsGood)
{
    std::vector<TPacketTextItem> out;
    if (length <= 0)
        return out;

    // Address field: destination, source, then digipeaters while the extension bit is clear.
    TPacketCall dest, src;
    // A destination that already carries the extension bit leaves no source address, so that frame
    // is rejected.
    if (!DecodeCall(f, length, 0, dest) || !DecodeCall(f, length, 7, src) || Ext(dest))
        return out;
    std::vector<TPacketCall> digis;
    // `last` is pointed at the newest digipeater again after each push_back, because the vector's
    // growth may move its elements.
    const TPacketCall* last = &src;
    int32_t pos = 14;
    while (!Ext(*last)) {
        // A ninth digipeater rejects the whole frame.
        if (static_cast<int>(digis.size()) == kMaxDigipeaters)
            return out;
        TPacketCall d;
        if (!DecodeCall(f, length, pos, d))
            return out;
        digis.push_back(d);
        last = &digis.back();
        pos += 7;
    }
    // At least the control byte must follow the address field.
    if (pos >= length)
        return out;

    uint8_t c = f[pos++];
    // Equal bit 7 in both addresses means version 1, unequal means version 2. For example,
    // destination 0xE0 and source 0x60 give version 2, a command.
    const int version = Bit7(dest) == Bit7(src) ? 1 : 2;
    const bool command = Bit7(dest);
    const bool pf = c & 0x10;
    // The poll/final bit is removed so that the comparisons below and ControlName see the base
    // value.
    c &= static_cast<uint8_t>(~0x10);
    const bool isUI = c == 0x03;
    const bool isI = (c & 1) == 0;
    const bool isS = (c & 3) == 1;

    // pid stays -1 for frames that carry no protocol byte, that is S frames and U frames other
    // than UI.
    int pid = -1;
    if (isUI || isI) {
        if (pos >= length)
            return out;
        pid = f[pos++];
    }

    // NET/ROM is parsed before anything is printed.
    std::vector<TNodeEntry> nodes;
    bool broadcast = false;
    TPacketCall senderAlias;
    bool netRomI = false;
    TPacketCall origin, target, originUser, originNode;
    uint8_t ttl = 0, b[4] = {0, 0, 0, 0}, opcode = 0, window = 0;
    bool showData = true;
    // Only a UI frame to "NODES " (padded with a space) whose payload starts with 0xFF is read as
    // a node list. Entries are taken while a whole 21-byte entry remains, up to 11; leftover
    // bytes, or the whole payload when the test fails, fall through to the data dump.
    if (pid == 0xCF && isUI) {
        static const char kNodes[6] = {'N', 'O', 'D', 'E', 'S', ' '};
        bool isNodes = true;
        for (int i = 0; i < 6; ++i)
            isNodes = isNodes && dest.Call[i] == kNodes[i];
        if (isNodes && length - pos >= 7 && f[pos] == 0xFF) {
            broadcast = true;
            senderAlias = AliasAt(f, pos + 1);
            pos += 7;
            while (static_cast<int>(nodes.size()) < kMaxNodes && length - pos >= kNodeEntry) {
                TNodeEntry e;
                // One bad callsign in an entry drops the entire frame, not just that entry.
                if (!DecodeCall(f, length, pos, e.Call) || !DecodeCall(f, length, pos + 13, e.Neighbour))
                    return out;
                e.Alias = AliasAt(f, pos + 7);
                e.Quality = f[pos + 20];
                nodes.push_back(e);
                pos += kNodeEntry;
            }
        }
    } else if (pid == 0xCF && isI) {
        // The 20-byte transport header is origin (7), target (7), time to live (1), four circuit
        // bytes and an opcode byte whose low nibble is kept.
        if (length - pos < 20 || !DecodeCall(f, length, pos, origin) || !DecodeCall(f, length, pos + 7, target) ||
            Ext(origin) || Ext(target))
            return out;
        netRomI = true;
        ttl = f[pos + 14];
        for (int i = 0; i < 4; ++i)
            b[i] = f[pos + 15 + i];
        opcode = f[pos + 19] & 0x0F;
        pos += 20;
        // Connect request and acknowledgement carry a window byte. A connect request also carries
        // two callsigns, which are printed in place of the data dump.
        if (opcode == 1 || opcode == 2) {
            if (pos >= length)
                return out;
            window = f[pos++];
        }
        if (opcode == 1) {
            if (!DecodeCall(f, length, pos, originUser) || !DecodeCall(f, length, pos + 7, originNode))
                return out;
            showData = false;
        }
    }

    const uint32_t a = fcsGood ? Green : Red;
    auto put = [&](std::string text, uint32_t colour, uint8_t style = 0) { out.push_back({std::move(text), colour, style}); };

    put("\r\n", Black);
    PrintCall(out, src, a);
    // " * " goes before a digipeater whose bit 7 is clear when it is the first one or follows one
    // with the bit set, and after the list when the last has it set. For example, set, set, clear
    // gives SRC\D1\D2 * \D3>DEST.
    for (size_t k = 0; k < digis.size(); ++k) {
        if (!Bit7(digis[k]) && (k == 0 || Bit7(digis[k - 1])))
            put(" * ", a);
        put("\\", a);
        PrintCall(out, digis[k], a);
    }
    if (!digis.empty() && Bit7(digis.back()))
        put(" * ", a);
    put(">", a);
    PrintCall(out, dest, a);
    put("<V" + Dec(static_cast<unsigned>(version)) + " ", Maroon);
    put(ControlName(c), Maroon);
    // Command/response and poll/final are shown only for version 2, where the two bit 7s differ.
    if (version == 2) {
        put(command ? " C" : " R", Maroon);
        if (pf)
            put(command ? " P" : " F", Maroon);
    }
    if (isI)
        put(" S" + Dec((c >> 1) & 7), Maroon);
    if (isI || isS)
        put(" R" + Dec(c >> 5), Maroon);
    put(" > ", Maroon);
    if (!fcsGood)
        put(" [CRC Error]", Red, 2);
    if (pid >= 0) {
        if (const char* name = PidName(static_cast<uint8_t>(pid))) {
            put(name, Green);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, " PID = 0x%02X", pid);
            put(hex, Green);
        }
    }
    // The heading is printed only when at least one entry was parsed.
    if (broadcast && !nodes.empty()) {
        put("\r\nNode list from ", Blue);
        PrintCall(out, senderAlias, Blue);
        put(" callsign ", Blue);
        PrintCall(out, src, Blue);
        for (const TNodeEntry& e : nodes) {
            put("\r\n    Call ", Black);
            PrintCall(out, e.Call, Black);
            put(" Name ", Black);
            PrintCall(out, e.Alias, Black);
            put(" Path ", Black);
            PrintCall(out, e.Neighbour, Black);
            put(" Quality " + Dec(e.Quality), Black);
        }
    }
    if (netRomI) {
        put("\r\n\t[NET/ROM data] ", Blue);
        PrintCall(out, origin, Blue);
        put(" > ", Blue);
        PrintCall(out, target, Blue);
        put(" LifeTime = " + Dec(ttl) + "\r\n\t", Blue);
        // Opcodes 3 to 6 share this text, built from the first two circuit bytes.
        const std::string cid = "Circuit = " + Dec(b[0]) + " ID = " + Dec(b[1]);
        switch (opcode) {
        case 0: put("Protocol = " + Dec(b[0]) + " Family = " + Dec(b[1]), Blue); break;
        case 1:
            put("Conn_Req " + cid + " ", Blue);
            PrintCall(out, originUser, Blue);
            put(" > ", Blue);
            PrintCall(out, target, Blue);
            put(" via ", Blue);
            PrintCall(out, originNode, Blue);
            put(" Window = " + Dec(window), Blue);
            break;
        case 2:
            put("Conn_Ack DestCir = " + Dec(b[0]) + " DestID = " + Dec(b[1]) + " SourceCir = " + Dec(b[2]) +
                    " SourceID = " + Dec(b[3]) + " Window = " + Dec(window),
                Blue);
            break;
        case 3: put("Disc_Req " + cid, Blue); break;
        case 4: put("Disc_Ack " + cid, Blue); break;
        case 5: put("Info     " + cid + " TxSeq = " + Dec(b[2]) + " RxSeq = " + Dec(b[3]), Blue); break;
        case 6: put("Info_Ack " + cid + " TxSeq = " + Dec(b[2]) + " RxSeq = " + Dec(b[3]), Blue); break;
        // The opcode was masked to four bits, so it is 7 to 15 here and prints as one hex digit;
        // for example, 12 gives "0x0C".
        default: {
            static const char kHex[] = "0123456789ABCDEF";
            put(std::string("Unknown transport 0x0") + kHex[opcode & 15], Blue);
        }
        }
    }
    // Whatever follows the last parsed field is printed one byte per item, and byte 13 becomes a
    // line break.
    if (showData && pos < length) {
        put("\r\n", Black);
        for (int32_t i = pos; i < length; ++i)
            put(f[i] == 13 ? std::string("\r\n") : std::string(1, static_cast<char>(f[i])), Black);
    }
    return out;
}
