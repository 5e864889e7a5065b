/*
 * Defines the four categories; each shows warnings and above unless logging rules change it.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcConfig, "brenlo.config", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "brenlo.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRooms, "brenlo.rooms", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControl, "brenlo.control", QtWarningMsg)
