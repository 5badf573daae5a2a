#pragma once

// Restarts the machine (or, where restarts are not real, records the request). No result: a restart
// that does not happen is not reported.
void RestartWindows();
