// The program's logging categories. Warnings and above are shown by default;
// QT_LOGGING_RULES (or --verbose) raises the detail.
#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConfig)   // brenlo.config: configuration file reading
Q_DECLARE_LOGGING_CATEGORY(lcLink)     // brenlo.link: connections to the central units
Q_DECLARE_LOGGING_CATEGORY(lcRooms)    // brenlo.rooms: room switches and reconnect decisions
Q_DECLARE_LOGGING_CATEGORY(lcControl)  // brenlo.control: the control port and its commands
