// Framing of packets on the link to the central unit.
//
// A packet travels as one frame of printable text:
//
//   offset     width  content
//   0          1      0x02 (STX)
//   1 + 3*i    2      payload byte i as two upper-case hex digits ("%02X")
//   3 + 3*i    1      0x20 after every payload byte, the last one included
//   1 + 3*n    2      XOR of all payload bytes as two upper-case hex digits
//   3 + 3*n    1      0x03 (ETX)
//
// A frame is 3*n + 4 bytes; the empty payload gives 02 30 30 03. No line end.
//
// Between frames the central unit sends "!" as a keep-alive mark, and a "%"
// inside a frame marks it as one the panel must ignore.
//
// This header is free of Qt so that the simulator, the fuzz target and the
// benchmarks use the very same code as the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kel {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kKeepAlive = '!';
constexpr char kIgnoreMark = '%';

// Largest number of payload bytes one frame can carry into the decoder.
constexpr int kFrameMaxBytes = 256;

// Length of the frame text for a payload of `count` bytes (count <= 0: 4).
constexpr size_t FrameTextLength(int count) { return count > 0 ? size_t(count) * 3 + 4 : 4; }

// Writes the frame text of the first `count` bytes of `data` to `out`, which
// must hold FrameTextLength(count) bytes; returns that length. count <= 0
// (data may then be null) gives the empty frame.
size_t EncodeFrame(const uint8_t *data, int count, char *out);

// The same as a string (the text of one SendPacket).
std::string FrameText(const uint8_t *data, int count);

}  // namespace kel

// The receiving half: a character-driven state machine that reassembles
// packets across chunk boundaries.
//
//   STX        phase := high digit, ignore := false, count := 0, buffer[0] := 0
//   ETX        OnPacket(buffer, count, ignore); the state stays (no reset)
//   "%"        ignore := true
//   "0".."9", "A".."F"
//              while count < 256: add the digit into buffer[count]; after
//              the low digit count += 1 and buffer[count] := 0, after the
//              high digit shift it left by 4. The phase alternates even
//              when count has reached 256 (further digits are dropped).
//   "!"        OnKeepAlive()
//   anything else (lower case, spaces, line ends, zero bytes, ...): nothing
//
// The buffer is fixed (257 bytes: 256 complete bytes and the half-assembled
// one), so no input of any length or content makes it grow or overrun. The
// checksum pair is decoded like any other pair and arrives as the last byte
// of the packet; it is not checked. Bytes after `count` keep what earlier
// frames left there (consumers read a fixed block of 256 bytes).
class TKelFrame {
public:
    static constexpr int kBufferSize = kel::kFrameMaxBytes + 1;

    // Called at every ETX, before the next character is looked at. `data`
    // points at the decoder's buffer (at least 256 readable bytes) and stays
    // valid only until the next STX or digit: copy what is needed later.
    std::function<void(const uint8_t *data, int count, bool ignore)> OnPacket;
    // Called for every "!".
    std::function<void()> OnKeepAlive;

    // Feeds one received chunk: every one of its `length` bytes is looked at,
    // in order (a zero byte is a character like any other that has no
    // effect). Not to be called again from inside its own callbacks.
    void DecodeReceived(const char *text, size_t length);
    // Zero-terminated form: stops at the first zero byte; null does nothing.
    void DecodeReceived(const char *text);

    // Stops the DecodeReceived in progress after the callback that calls this
    // (the rest of the chunk is dropped). Used when the connection that the
    // chunk came from is closed from inside a callback.
    void Abort() { abort_ = true; }

    // Back to the state of a new decoder.
    void Reset();

    // The four fields, for tests and diagnostics.
    bool Phase() const { return phase_; }
    bool Ignore() const { return ignore_; }
    int Count() const { return count_; }
    const uint8_t *Buffer() const { return buffer_; }

private:
    bool phase_ = false;
    bool ignore_ = false;
    bool abort_ = false;
    int count_ = 0;
    uint8_t buffer_[kBufferSize] = {};
};
