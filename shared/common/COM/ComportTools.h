#pragma once

#include <string>

namespace corvanti {

// 0 when name is acceptable as the name of a virtual COM port, non-zero otherwise.
int IsVComNameValid(const std::string& name);

}
