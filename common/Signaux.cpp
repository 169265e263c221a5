#include "Signaux.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace commun {

namespace {

int s_tube[2] = {-1, -1};

// The one thing that is safe here: a byte into the pipe that the loop
// watches.
void reveil(int)
{
    const int e = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_tube[1], &c, 1);
    errno = e;
}

} // namespace

void Signaux_Fin(std::function<void()> fin)
{
    if (s_tube[0] >= 0 || ::pipe2(s_tube, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* veille = new QSocketNotifier(s_tube[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(veille, &QSocketNotifier::activated, veille, [fin = std::move(fin)] {
        char tampon[64];
        while (::read(s_tube[0], tampon, sizeof tampon) > 0) {
        }
        fin();
    });
    struct sigaction sa {};
    sa.sa_handler = reveil;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A signal the program was started ignoring (nohup, a background job)
    // stays ignored.
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction avant {};
        if (::sigaction(s, nullptr, &avant) == 0 && avant.sa_handler != SIG_IGN)
            ::sigaction(s, &sa, nullptr);
    }
}

} // namespace commun
