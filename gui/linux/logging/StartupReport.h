#pragma once

class UserDefaults;

// Info lines about this run: the product, the user, the folders and the settings in use.
void LogStartupReport(const UserDefaults& defaults);
