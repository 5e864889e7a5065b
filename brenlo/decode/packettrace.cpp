/*
 * Writes and reads the packet trace, one text line per frame or link event. TraceWriter must be
 * opened first, and every write to a closed writer is dropped. Frame and SentPacket hand their
 * bytes to FrameLine, which formats them as hex, appends DescribePacket's meaning and passes the
 * result to Line. Line prefixes the program-clock seconds, the wall-clock time and the direction,
 * rotates the file to its .1 name when the limit would be passed, and flushes each line, recording
 * failures in lastError_. ParseTraceLine reverses the format, checking each column and rebuilding
 * the bytes from hex.
 */
#include "packettrace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "packetdecode.h"

namespace kel {

namespace {

constexpr const char *kHeader = "# brenlo packet trace 1\n";

std::string LocalTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The milliseconds come from the same `now` as the seconds, so the two parts agree. The
    // result, such as "14:50:01.123", is 12 characters long, which is the width ParseTraceLine
    // requires.
    const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char s[16];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return s;
}

// Returns -1 for anything that is not a hex digit, and the caller treats that as garbled.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Skips leading blanks, then returns the run up to the next blank, leaving `s` at that blank. When
// only blanks remain, it returns an empty view.
std::string_view NextWord(std::string_view &s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
}

// "12.345" (at least one digit before the point, exactly three after).
bool ParseSeconds(std::string_view w, int64_t &ms) {
    const size_t dot = w.find('.');
    // A dot at index 12 or earlier allows at most 12 integer digits, so `v` stays within int64.
    // `size - dot == 4` means exactly three digits follow. Dropping the dot yields milliseconds
    // directly: "12.345" gives 12345.
    if (dot == std::string_view::npos || dot == 0 || dot > 12 || w.size() - dot != 4) return false;
    int64_t v = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if (i == dot) continue;
        if (w[i] < '0' || w[i] > '9') return false;
        v = v * 10 + (w[i] - '0');
    }
    ms = v;
    return true;
}

bool Fail(std::string *why, const char *text) {
    // `why` may be null, in which case only false is returned.
    if (why) *why = text;
    return false;
}

}  // namespace

bool ParseTraceLine(std::string_view line, TraceRecord &out, std::string *why) {
    // The reset keeps fields from an earlier call out of this result. A comment or blank line
    // returns true with kind None.
    out = TraceRecord{};
    // The CR is stripped so that files with CRLF line ends parse too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '#') return true;

    if (!ParseSeconds(NextWord(rest), out.ms)) return Fail(why, "no time in seconds at its start");
    const std::string_view wall = NextWord(rest);
    // Only the separator positions are checked, not the digits between them.
    if (wall.size() != 12 || wall[2] != ':' || wall[5] != ':' || wall[8] != '.')
        return Fail(why, "no wall-clock time in its second column");
    const std::string_view dir = NextWord(rest);
    if (dir == "--") {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) return Fail(why, "an event without words");
        out.kind = TraceKind::Event;
        out.text = std::string(rest);
        return true;
    }
    if (dir == "<-") out.kind = TraceKind::Received;
    else if (dir == "<%") out.kind = TraceKind::ReceivedIgnored;
    else if (dir == "->") out.kind = TraceKind::Sent;
    else return Fail(why, "no direction (<-, <%, -> or --) in its third column");

    // The first " | " splits the line, so the meaning may itself contain " | " without disturbing
    // the bytes.
    const size_t bar = rest.find(" | ");
    if (bar == std::string_view::npos) {
        // kind was already set from the direction, so it is cleared again for a cut line.
        out.kind = TraceKind::None;
        return Fail(why, "the line is cut (no \" | \" after the bytes)");
    }
    std::string_view bytes = rest.substr(0, bar);
    out.text = std::string(rest.substr(bar + 3));
    for (;;) {
        const std::string_view w = NextWord(bytes);
        if (w.empty()) break;
        const int hi = w.size() == 2 ? HexValue(w[0]) : -1, lo = w.size() == 2 ? HexValue(w[1]) : -1;
        // A frame holds at most 257 bytes, and a 258th byte rejects the line. `out` is cleared so
        // that the caller never sees partial bytes.
        if (hi < 0 || lo < 0 || out.bytes.size() >= 257) {
            out = TraceRecord{};
            return Fail(why, "garbled bytes (not two hex digits each, or more than a frame holds)");
        }
        out.bytes.push_back(uint8_t(hi * 16 + lo));
    }
    if (out.bytes.empty()) {
        out = TraceRecord{};
        return Fail(why, "a frame without bytes");
    }
    return true;
}

// Tests can replace WallClock with a fixed clock. If it is emptied, Line writes "00:00:00.000".
TraceWriter::TraceWriter() : WallClock(&LocalTime) {}

TraceWriter::~TraceWriter() { Close(); }

bool TraceWriter::Open(const std::string &path, std::string *error) {
    // Close comes first, so reopening releases the previous file. On failure the path is cleared,
    // so Path() is empty.
    Close();
    path_ = path;
    if (!OpenFresh(error)) {
        path_.clear();
        return false;
    }
    return true;
}

bool TraceWriter::OpenFresh(std::string *error) {
    // Mode "w" truncates. After a rotation this starts the new file under the same path.
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    size_ = 0;
    lastError_.clear();
    const std::string head = std::string(kHeader) +
                             "# columns: seconds on the program's clock, local time, direction (<- received, "
                             "<% received and ignored, -> sent, -- link event), bytes | meaning\n";
    // If the header cannot be written, the file is closed, so IsOpen() stays false and later lines
    // are dropped.
    if (std::fwrite(head.data(), 1, head.size(), file_) != head.size() || std::fflush(file_) != 0) {
        if (error) *error = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    size_ = int64_t(head.size());
    return true;
}

void TraceWriter::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void TraceWriter::Line(int64_t ms, const char *direction, const std::string &rest) {
    if (!file_) return;
    char head[48];
    // Seconds are right-aligned in nine characters, so 12345 ms gives "       12.345". A WallClock
    // string longer than the 48-byte head allows is cut by snprintf.
    std::snprintf(head, sizeof head, "%9lld.%03lld %s %s ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000), (WallClock ? WallClock() : std::string("00:00:00.000")).c_str(),
                  direction);
    std::string line = head;
    line += rest;
    line += '\n';
    // For example, with a limit of 100, a size of 90 and a 20-byte line, the file is rotated
    // first. A single line longer than the limit is still written to the fresh file. The size_ > 0
    // test keeps an empty file from being rotated.
    if (size_ + int64_t(line.size()) > limit_ && size_ > 0) {
        // Rotate: the full file becomes FILE.1, and a new one starts.
        std::fclose(file_);
        file_ = nullptr;
        const std::string old = path_ + ".1";
        // The result of the rename is not checked. If a .1 file already exists, it is replaced
        // where the platform's rename does so.
        std::rename(path_.c_str(), old.c_str());
        std::string error;
        // If reopening fails, file_ stays null, so every later line is dropped until Open is
        // called again.
        if (!OpenFresh(&error)) {
            lastError_ = error;
            return;
        }
    }
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        lastError_ = std::strerror(errno);
        return;
    }
    size_ += int64_t(line.size());
}

void TraceWriter::Frame(int64_t ms, TraceKind kind, const uint8_t *data, int count) {
    if (!file_ || count < 0) return;
    if (count == 0) FrameLine(ms, kind, data, 0, nullptr);
    else FrameLine(ms, kind, data, count - 1, &data[count - 1]);
}

void TraceWriter::SentPacket(int64_t ms, const uint8_t *data, int count) {
    if (!file_) return;
    if (count < 0) count = 0;
    // The checksum is computed here, so a sent line has the same layout as a received frame, and
    // the check in FrameLine always passes for it.
    const uint8_t sum = FrameChecksum(data, count);
    FrameLine(ms, TraceKind::Sent, data, count, &sum);
}

void TraceWriter::FrameLine(int64_t ms, TraceKind kind, const uint8_t *payload, int count, const uint8_t *checksum) {
    std::string rest;
    rest.reserve(size_t(count) * 3 + 64);
    for (int i = 0; i < count; ++i) {
        AppendHexByte(rest, payload[i]);
        rest += ' ';
    }
    if (checksum) {
        AppendHexByte(rest, *checksum);
        rest += ' ';
    }
    rest += "| ";
    // The meaning is that of the payload, without the checksum byte.
    rest += checksum ? DescribePacket(payload, count, kind == TraceKind::Sent) : std::string("empty frame");
    // The checksum is recomputed from the payload, so a received frame whose last byte disagrees
    // is marked.
    if (checksum && FrameChecksum(payload, count) != *checksum) rest += " (wrong checksum)";
    if (kind == TraceKind::ReceivedIgnored) rest += " (marked to be ignored)";
    Line(ms, kind == TraceKind::Sent ? "->" : kind == TraceKind::ReceivedIgnored ? "<%" : "<-", rest);
}

void TraceWriter::Event(int64_t ms, const std::string &text) { Line(ms, "--", text); }

}  // namespace kel
