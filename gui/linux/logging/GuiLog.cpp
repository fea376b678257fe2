#include "logging/GuiLog.h"

// Info until the user default "loglevel" says otherwise.
std::atomic<int> guiLogLevel{GuiLogError | GuiLogWarning | GuiLogInfo};
