// kelrender: feeds a script of packets to the panel library and writes the
// display as a PNG and, on request, as a text dump (one character a pixel).
//
//   kelrender [--zoom P] [--out file.png] [--dump file.txt] script.txt
//   kelrender --replay TRACE [--zoom P] [--out DIR] [--at SECONDS] [--every MS]
//
// The script format is described in kelrender_script.h; "-" reads it from
// standard input. --zoom sets the zoom before the script runs (percent, 0 =
// bitmap mode); the script's own zoom statements follow it.
//
// --replay feeds the packets the panel received, as a packet trace of the
// program recorded them, to the library (kelrender_replay.h) and writes a
// PNG of the display into DIR at each change of the screen, every MS of
// recorded time with --every, or only at SECONDS of recorded time with --at.
// Lines of the trace that are cut or garbled are reported and skipped.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "kelrender_replay.h"
#include "kelrender_script.h"

namespace {

int Usage(const char *why) {
    if (why) fprintf(stderr, "kelrender: %s\n", why);
    fprintf(stderr,
            "usage: kelrender [--zoom P] [--out file.png] [--dump file.txt] script.txt\n"
            "       kelrender --replay TRACE [--zoom P] [--out DIR] [--at SECONDS] [--every MS]\n"
            "  --zoom P   zoom in percent before the script runs (1..500; 0 = bitmap mode; default 100)\n"
            "  --out F    PNG of the display (default: kelrender.png when no --dump is given)\n"
            "  --dump F   text dump, 128 lines of 240 characters: '#' lit, '.' dark, '+' between\n"
            "  --replay T replay the packets of a packet trace (brenlo --trace FILE) and write\n"
            "             DIR/screen-SECONDS.png (SECONDS of the recorded clock) at each change\n"
            "  --out DIR  folder for the pictures of a replay (default: the current folder)\n"
            "  --at S     only the screen at S seconds of recorded time\n"
            "  --every MS a picture every MS milliseconds of recorded time\n");
    return 2;
}

// Checks that the library opened and sets the zoom asked for; says why not.
bool StartSession(kelrender::Session &session, long zoom) {
    if (!session.ok()) {
        fprintf(stderr, "kelrender: the panel library could not be opened\n");
        return false;
    }
    if (zoom != 100) session.SetZoom(static_cast<int32_t>(zoom));
    return true;
}

int Replay(const std::string &tracePath, const std::string &outDir, long zoom, int64_t atMs, long everyMs) {
    std::ifstream in(tracePath, std::ios::binary);
    if (!in) {
        fprintf(stderr, "kelrender: cannot read %s\n", tracePath.c_str());
        return 1;
    }
    const std::string dir = outDir.empty() ? std::string(".") : outDir;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "kelrender: %s is not a folder\n", dir.c_str());
        return 1;
    }
    kelrender::Session session;
    if (!StartSession(session, zoom)) return 1;
    kelrender::ReplayOptions options;
    options.atMs = atMs;
    options.everyMs = everyMs;
    int written = 0, sameMs = 0;
    int64_t lastMs = -1;
    bool failed = false;
    kelrender::Replayer replayer(session, options, [&](int64_t ms) {
        if (failed) return;
        // Several changes within one millisecond: -2, -3, ... after the time.
        sameMs = ms == lastMs ? sameMs + 1 : 1;
        lastMs = ms;
        char name[80];
        snprintf(name, sizeof name, "/screen-%07lld.%03lld", static_cast<long long>(ms / 1000),
                 static_cast<long long>(ms % 1000));
        std::string path = dir + name;
        if (sameMs > 1) path += "-" + std::to_string(sameMs);
        path += ".png";
        std::string error;
        if (!kelrender::WritePng(session.Grab(), path, error)) {
            fprintf(stderr, "kelrender: %s\n", error.c_str());
            failed = true;
            return;
        }
        ++written;
    });
    std::string first;
    if (std::getline(in, first)) {
        if (first.rfind("# brenlo packet trace", 0) != 0)
            fprintf(stderr, "kelrender: %s: does not start as a packet trace; reading it anyway\n", tracePath.c_str());
        replayer.Line(first);
    }
    replayer.Run(in);
    const bool any = replayer.Finish();
    const kelrender::ReplayStats &s = replayer.Stats();
    for (const std::string &p : s.problems) fprintf(stderr, "kelrender: %s: %s (skipped)\n", tracePath.c_str(), p.c_str());
    if (!any) {
        fprintf(stderr, "kelrender: %s holds no packets or events to replay\n", tracePath.c_str());
        return 1;
    }
    if (atMs >= 0 && atMs > s.lastMs)
        fprintf(stderr, "kelrender: the trace ends at %.3f s, before %.3f s: the picture shows its end\n",
                double(s.lastMs) / 1000.0, double(atMs) / 1000.0);
    printf("%s: %d frames, %d ticks, %d events from %.3f s to %.3f s; %d pictures in %s; %d lines skipped\n",
           tracePath.c_str(), s.frames, s.ticks, s.events, double(s.firstMs) / 1000.0, double(s.lastMs) / 1000.0,
           written, dir.c_str(), s.skipped);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out, dump, scriptPath, replay;
    long zoom = 100, every = 0;
    int64_t atMs = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--zoom" || a == "--out" || a == "--dump" || a == "--replay" || a == "--at" || a == "--every") &&
            i + 1 >= argc)
            return Usage("missing value");
        if (a == "--replay") {
            replay = argv[++i];
        } else if (a == "--at") {
            char *end = nullptr;
            const double s = strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !(s >= 0) || s > 1e9) return Usage("--at wants seconds, like 12.5");
            atMs = static_cast<int64_t>(std::llround(s * 1000.0));
        } else if (a == "--every") {
            if (!kelrender::ParseInt(argv[++i], 1, 86400000, every)) return Usage("--every wants milliseconds, 1 or more");
        } else if (a == "--zoom") {
            if (!kelrender::ParseInt(argv[++i], 0, 500, zoom)) return Usage("--zoom wants 0 to 500");
        } else if (a == "--out") {
            out = argv[++i];
        } else if (a == "--dump") {
            dump = argv[++i];
        } else if (a == "-h" || a == "--help") {
            return Usage(nullptr);
        } else if (scriptPath.empty() && (a == "-" || a[0] != '-')) {
            scriptPath = a;
        } else {
            return Usage(("unexpected argument " + a).c_str());
        }
    }
    if (!replay.empty()) {
        if (!scriptPath.empty() || !dump.empty()) return Usage("--replay takes no script and no --dump");
        if (atMs >= 0 && every > 0) return Usage("--at and --every do not go together");
        return Replay(replay, out, zoom, atMs, every);
    }
    if (atMs >= 0 || every > 0) return Usage("--at and --every belong to --replay");
    if (scriptPath.empty()) return Usage("no script given");
    if (out.empty() && dump.empty()) out = "kelrender.png";

    std::string script;
    if (scriptPath == "-") {
        script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!kelrender::ReadFile(scriptPath, script)) {
        fprintf(stderr, "kelrender: cannot read %s\n", scriptPath.c_str());
        return 1;
    }

    kelrender::Session session;
    if (!StartSession(session, zoom)) return 1;
    std::string error;
    if (!kelrender::RunScript(session, script, error)) {
        fprintf(stderr, "kelrender: %s: %s\n", scriptPath.c_str(), error.c_str());
        return 1;
    }
    const kelrender::Capture capture = session.Grab();
    if (!out.empty()) {
        if (!kelrender::WritePng(capture, out, error)) {
            fprintf(stderr, "kelrender: %s\n", error.c_str());
            return 1;
        }
        printf("%s: %d x %d pixels\n", out.c_str(), capture.width, capture.height);
    }
    if (!dump.empty()) {
        const std::string text = kelrender::Dump(capture);
        FILE *f = fopen(dump.c_str(), "wb");
        bool written = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f && fclose(f) != 0) written = false;
        if (!written) {
            fprintf(stderr, "kelrender: cannot write %s\n", dump.c_str());
            return 1;
        }
        printf("%s: 240 x 128 characters\n", dump.c_str());
    }
    return 0;
}
