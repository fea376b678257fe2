#include "COM/ComportTools.h"

namespace corvanti {

int IsVComNameValid(const std::string& /*name*/)
{
    // The local service names the port itself on this platform: every name is acceptable.
    return 0;
}

}
