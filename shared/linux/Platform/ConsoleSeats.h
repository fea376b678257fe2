#pragma once

#include <sys/types.h>
#include <vector>

namespace corvanti { namespace Platform {

// The users of the active sessions on logind's seats (the local displays and consoles), in the
// order logind lists the seats; a seat without an active session adds nothing. False when
// there is no seat at all (no logind, as in containers): nobody can sit at a console then.
bool ReadActiveSeatUsers(std::vector<uid_t>& out);

} }
