/*
 * Logs what the configuration file will do to the program without changing anything: a missing or
 * unreadable file, lines the parser dropped, unknown sections and keys, and values that read
 * without error but are out of range or unusable. It parses the text again with problem reporting.
 * It then looks up each known key once more and checks it with ParseIniInteger, EffectiveZoom,
 * TryParseColor and IsDottedIpv4.
 */
#include "configlog.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <optional>
#include <map>
#include <set>
#include <vector>

#include "config.h"
#include "ipv4.h"
#include "inifile.h"
#include "logcategories.h"
#include "zoomgeometry.h"

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

void LogConfiguration(const ConfigSource &source, std::string_view text) {
    const std::string path = QFile::encodeName(source.path).toStdString();
    // Without a file, a single warning is written and no keys are checked.
    if (!source.found) {
        if (!source.readError.isEmpty())
            qCWarning(lcConfig).noquote() << QStringLiteral(
                "cannot read the configuration file %1 (%2); running with the defaults, which connect to nothing")
                                                 .arg(source.path, source.readError);
        else
            qCWarning(lcConfig).noquote()
                << QStringLiteral("no configuration file %1 (looked beside the program%2); running with the "
                                  "defaults, which connect to nothing")
                       .arg(source.path, source.userDir.empty() ? QString() : " and in " + Q(source.userDir));
        return;
    }
    // A path that starts with programDir counts as beside the program; any other path is reported
    // as coming from the user's folder.
    const bool beside = path.rfind(source.programDir, 0) == 0;
    qCInfo(lcConfig).noquote() << "reading" << source.path
                               << (beside ? "(beside the program)" : "(from the user's configuration folder)");

    std::vector<IniProblem> problems;
    const IniFile ini = IniFile::Parse(text, &problems);
    for (const IniProblem &p : problems)
        qCWarning(lcConfig).noquote() << QStringLiteral("%1 line %2 ignored: %3 (\"%4\")")
                                             .arg(source.path)
                                             .arg(p.line)
                                             .arg(Q(p.why), Q(p.text));

    // Keys the program reads, by section (lower case).
    static const std::map<std::string, std::set<std::string>> known = [] {
        // Built once: the fixed sections plus "network" and "slave1".."slave32", all in lower
        // case, and compared as they stand with the parts of each Values() key.
        std::map<std::string, std::set<std::string>> k = {
            {"startup", {"zoom", "x", "y", "rcx", "rcy", "room", "stay_on_top"}},
            {"control", {"port", "protocol", "address", "allow"}},
            {"colors", {"background", "button", "border", "pixel_on", "pixel_off"}},
        };
        for (int n = 0; n < kRoomCount; ++n) {
            std::string s = RoomSection(n);
            for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            k[s] = {"address", "port", "protocol"};
        }
        return k;
    }();
    for (const auto &[key, value] : ini.Values()) {
        // Each key is split at its first newline into section and name; a key without a newline
        // yields the whole key for both parts.
        const size_t nl = key.find('\n');
        const std::string section = key.substr(0, nl), name = key.substr(nl + 1);
        const auto it = known.find(section);
        if (it == known.end())
            qCWarning(lcConfig).noquote() << QStringLiteral("unknown section [%1]: its key %2 is ignored")
                                                 .arg(Q(section).toUpper(), Q(name).toUpper());
        else if (!it->second.count(name))
            qCWarning(lcConfig).noquote() << QStringLiteral("unknown key %2 in [%1]: ignored")
                                                 .arg(Q(section).toUpper(), Q(name).toUpper());
    }

    const AppConfig defaults;  // what ReadConfig uses for a key that is not a number
    // Returns nothing for an absent key or for a non-number, and warns only for the non-number, so
    // the range checks below see only real numbers; def appears only in the message.
    auto number = [&](const char *section, const char *key, int32_t def) -> std::optional<int32_t> {
        const auto v = ini.Value(section, key);
        if (!v) return std::nullopt;
        const auto n = ParseIniInteger(*v);
        if (!n) {
            qCWarning(lcConfig).noquote() << QStringLiteral("[%1] %2=%3 is not a number; %4 is used")
                                                 .arg(QLatin1String(section), QLatin1String(key), Q(*v))
                                                 .arg(def);
            return std::nullopt;
        }
        return n;
    };
    if (const auto z = number("STARTUP", "ZOOM", defaults.zoom)) {
        // EffectiveZoom with the default decides the zoom used; a warning appears only when that
        // differs from the number in the file.
        const int used = EffectiveZoom(*z, defaults.zoom);
        if (used != *z)
            qCWarning(lcConfig).noquote()
                << QStringLiteral("[STARTUP] ZOOM=%1 is outside %2..%3 percent; %4 is used").arg(*z).arg(kMinZoom).arg(kMaxZoom).arg(used);
    }
    // Each of X, Y, RCX and RCY must fit in 16 bits; X=40000 is reported as using 32767.
    for (const auto &[key, def] : {std::pair{"X", defaults.x}, std::pair{"Y", defaults.y},
                                   std::pair{"RCX", defaults.rcx}, std::pair{"RCY", defaults.rcy}})
        if (const auto v = number("STARTUP", key, def); v && (*v < -32768 || *v > 32767))
            qCWarning(lcConfig).noquote() << QStringLiteral("[STARTUP] %1=%2 is outside -32768..32767; %3 is used")
                                                 .arg(QLatin1String(key))
                                                 .arg(*v)
                                                 .arg(std::clamp(*v, -32768, 32767));
    // Rooms count from 0, so ROOM=33 is already outside.
    if (const auto r = number("STARTUP", "ROOM", defaults.room); r && (*r < 0 || *r >= kRoomCount))
        qCWarning(lcConfig).noquote()
            << QStringLiteral("[STARTUP] ROOM=%1 is outside 0..32; the panel stays on room 0 (the main unit)").arg(*r);
    // Called only for its warning when STAY_ON_TOP is not a number; no range is checked.
    number("STARTUP", "STAY_ON_TOP", defaults.stayOnTop);
    if (const auto p = number("CONTROL", "PORT", defaults.controlPort); p && (*p < 0 || *p > 65535))
        qCWarning(lcConfig).noquote()
            << QStringLiteral("[CONTROL] PORT=%1 is outside 0..65535; the control port cannot be opened").arg(*p);
    // The comparison is exact, so "tcp" draws a warning.
    if (const auto proto = ini.Value("CONTROL", "PROTOCOL"); proto && *proto != "TCP" && *proto != "UDP")
        qCWarning(lcConfig).noquote() << QStringLiteral("[CONTROL] PROTOCOL=%1 is neither TCP nor UDP (upper case): "
                                                        "the port is bound but nothing it receives is read")
                                             .arg(Q(*proto));
    for (const char *key : {"BACKGROUND", "BUTTON", "BORDER", "PIXEL_ON", "PIXEL_OFF"})
        if (const auto c = ini.Value("COLORS", key); c && !TryParseColor(*c))
            qCWarning(lcConfig).noquote()
                << QStringLiteral("[COLORS] %1=%2 is not a colour as RRGGBB; black (000000) is used").arg(QLatin1String(key), Q(*c));
    for (int n = 0; n < kRoomCount; ++n) {
        const std::string section = RoomSection(n);
        // An empty address is not reported; only a non-empty text that is not dotted IPv4 is.
        if (const auto a = ini.Value(section, "ADDRESS"); a && !a->empty() && !IsDottedIpv4(*a))
            qCWarning(lcConfig).noquote() << QStringLiteral("[%1] ADDRESS=%2 is not a numeric IPv4 address (like "
                                                            "192.168.1.20): the link to this unit will fail")
                                                 .arg(Q(section), Q(*a));
        // Each room's PORT is checked only for being a number, with no range check.
        number(section.c_str(), "PORT", defaults.rooms[size_t(n)].port);
    }
}
