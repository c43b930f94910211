// What the process asks of Windows before the application object exists.
#pragma once

namespace larkvane {

// Per-monitor DPI awareness, then the application identity; each is tried on its own and a
// refusal is ignored. Does nothing where the Windows services are absent.
void prepare_process();

}  // namespace larkvane
