// The end the system asks for (SIGTERM, SIGINT, SIGHUP: a logout, a closed
// terminal, a kill without -9) taken through the event loop, so that the
// program ends as its own end does and what it must remove at its end is
// removed, instead of dying at once.
#pragma once

#include <functional>

namespace commun {

// From now on each of those signals runs fin on the GUI thread, from the
// event loop; the signal handler only wakes the loop. Once per program,
// once its application object exists.
void Signaux_Fin(std::function<void()> fin);

} // namespace commun
