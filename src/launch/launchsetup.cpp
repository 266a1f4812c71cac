#include "launchsetup.h"

#include "paths.h"
#include "vl.h"

namespace launch {

PortSetup storedPortSetup(int port)
{
    PortSetup setup;
    if (port < 1 || port > 4)
        return setup;
    VL &vl = VL::instance();
    vl.SetPortPaths(port);
    vl.ReadHRP();
    setup.executable = GetExeName(vl.exePath(port - 1));
    // The folder of this port's executable, not whatever was current before.
    setup.portFolder = GetPathOnly(vl.exePath(port - 1));
    setup.usermapFolder = vl.UsermapPath;
    setup.hrp = { vl.EnableHRP, vl.HRPPath1, vl.HRPPath2 };
    return setup;
}

} // namespace launch
