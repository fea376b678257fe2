/*
 * Asks logind for its seats and appends the user id of each active session, freeing what the
 * library allocated.
 */
#include "Platform/ConsoleSeats.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace corvanti { namespace Platform {

bool ReadActiveSeatUsers(std::vector<uid_t>& out)
{
    char** seats = nullptr;
    const int count = ::sd_get_seats(&seats);
    if (count <= 0 || !seats) {
        std::free(seats);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        uid_t uid = 0;
        if (::sd_seat_get_active(seats[i], nullptr, &uid) >= 0)
            out.push_back(uid);
        // The strings belong to the caller, as the array does.
        std::free(seats[i]);
    }
    std::free(seats);
    return true;
}

} }
