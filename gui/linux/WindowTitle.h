#pragma once

#include <QString>

// "Corvanti", followed by " - " and the e-mail while logged in with an e-mail.
QString WindowTitle(bool loggedIn, const QString& email);
