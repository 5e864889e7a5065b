// 8-bit texts of the library and the link are in Windows-1252.
#pragma once
#include <QString>
#include <string>

QString FromAnsi(const std::string &text);
// Characters outside Windows-1252 become '?'.
std::string ToAnsi(const QString &text);
