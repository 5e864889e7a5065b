// The packet trace: a text file with one line for every frame on the link,
// both ways, and for the link's events. Written by the program, read back by
// the render tool's replay. Free of Qt.
//
// File layout (UTF-8 text, LF line ends):
//
//   # brenlo packet trace 1                          first line of every file
//   # ... further comment lines ('#' first) and blank lines are skipped
//      12.345 14:50:01.123 <- 81 FF 82 16 48 69 00 5A | [81] text item 22 "Hi"
//      12.400 14:50:01.178 -> 00 FF 20 01 DE | menu request mask 01 ...
//      12.500 14:50:01.278 -- connected to 127.0.0.1:5524
//
//   column  content
//   1       seconds on the program's monotonic clock, three decimals; the
//           panel ticks every 110 ms of this clock (first at 1.000)
//   2       local wall-clock time HH:MM:SS.mmm, for people
//   3       direction: "<-" received from the central unit, "<%" received but
//           marked to be ignored, "->" sent by the panel, "--" a link event
//   4..     frames: the bytes as the frame carries them (payload, then the
//           checksum byte), two hex digits each, then " | " and the meaning;
//           events: the event in words
//
// A frame line without its " | " separator counts as cut.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

enum class TraceKind { None, Received, ReceivedIgnored, Sent, Event };

struct TraceRecord {
    TraceKind kind = TraceKind::None;  // None: comment or blank line
    int64_t ms = 0;                    // program clock
    std::vector<uint8_t> bytes;        // frames: payload and checksum byte
    std::string text;                  // events: the words; frames: the meaning
};

// Reads one line (without its line end). Returns false with the reason in
// *why when the line is cut or garbled; comments and blank lines give kind None.
bool ParseTraceLine(std::string_view line, TraceRecord &out, std::string *why);

// Writes a trace file, moving it to FILE.1 (replacing an older one) and
// starting afresh when the next line would take it past the size limit.
// Every line is flushed at once, so the file survives a crash of the program.
class TraceWriter {
public:
    static constexpr int64_t kDefaultLimit = 10 * 1000 * 1000;

    TraceWriter();
    ~TraceWriter();
    TraceWriter(const TraceWriter &) = delete;
    TraceWriter &operator=(const TraceWriter &) = delete;

    // Opens (truncates) the file. False with the system's reason in *error.
    bool Open(const std::string &path, std::string *error);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Path() const { return path_; }

    // A frame: `count` bytes as decoded (payload and checksum byte).
    void Frame(int64_t ms, TraceKind kind, const uint8_t *data, int count);
    // A sent packet: the payload only; the checksum byte is added.
    void SentPacket(int64_t ms, const uint8_t *data, int count);
    void Event(int64_t ms, const std::string &text);

    void SetLimit(int64_t bytes) { limit_ = bytes; }
    // Local wall-clock time as HH:MM:SS.mmm (replaceable for tests).
    std::function<std::string()> WallClock;
    // The last write error (disk full, file removed), or empty.
    const std::string &LastError() const { return lastError_; }

private:
    void Line(int64_t ms, const char *direction, const std::string &rest);
    // One frame line: the payload bytes, then the checksum byte the frame
    // carries (null: an empty frame, without one).
    void FrameLine(int64_t ms, TraceKind kind, const uint8_t *payload, int count, const uint8_t *checksum);
    bool OpenFresh(std::string *error);

    std::FILE *file_ = nullptr;
    std::string path_;
    int64_t size_ = 0;
    int64_t limit_ = kDefaultLimit;
    std::string lastError_;
};

}  // namespace kel
