// kelrender: feeds a script of packets to the panel library and writes the
// display as a PNG and, on request, as a text dump (one character a pixel).
//
//   kelrender [--zoom P] [--out file.png] [--dump file.txt] script.txt
//
// The script format is described in kelrender_script.h; "-" reads it from
// standard input. --zoom sets the zoom before the script runs (percent, 0 =
// bitmap mode); the script's own zoom statements follow it.
#include <cstdio>
#include <iostream>
#include <string>

#include "kelrender_script.h"

namespace {

int Usage(const char *why) {
    if (why) fprintf(stderr, "kelrender: %s\n", why);
    fprintf(stderr,
            "usage: kelrender [--zoom P] [--out file.png] [--dump file.txt] script.txt\n"
            "  --zoom P   zoom in percent before the script runs (1..500; 0 = bitmap mode; default 100)\n"
            "  --out F    PNG of the display (default: kelrender.png when no --dump is given)\n"
            "  --dump F   text dump, 128 lines of 240 characters: '#' lit, '.' dark, '+' between\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out, dump, scriptPath;
    long zoom = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--zoom" || a == "--out" || a == "--dump") && i + 1 >= argc) return Usage("missing value");
        if (a == "--zoom") {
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
    if (!session.ok()) {
        fprintf(stderr, "kelrender: the panel library could not be opened\n");
        return 1;
    }
    if (zoom != 100) session.SetZoom(static_cast<int32_t>(zoom));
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
