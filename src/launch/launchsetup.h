#pragma once

#include "launchcommand.h"

namespace launch {

// What the settings hold for game port 1 to 4: its executable, folder and
// usermap folder, and the high-resolution packs. Empty for another port.
[[nodiscard]] PortSetup storedPortSetup(int port);

} // namespace launch
