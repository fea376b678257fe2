#pragma once

// Both key tables of the local service's protocol.
#include "Protocol/Daemon.h"
#include "Protocol/Node.h"
