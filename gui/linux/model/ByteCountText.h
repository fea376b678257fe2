#pragma once

#include <QString>

// A byte count for people, in units of 1024: "512 bytes", "2 KB", "1.5 MB", "3.25 GB".
QString byteCountText(qint64 bytes);
