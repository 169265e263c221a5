// What the global input poller costs, run by hand on an X server of its
// own:
//   cmake/xvfb-test build/bench/bench_HookTimer [SECONDS]
// The editor's window on the sample template, the pointer still: SECONDS
// (20) before any command (poller off), SECONDS placing fields (poller
// on), the CPU of the editor and of the X server, and the ticks a second;
// then SECONDS of a bare loop doing one pointer query a millisecond on a
// connection of its own, the floor. Prints (editor + server, on - off) /
// (loop + server).
#include "Creation.h"
#include "Dialogues.h"
#include "Extensions.h"
#include "HookTimer.h"
#include "Plateforme.h"
#include "Question.h"
#include "TAVCerfa1.h"
#include "TestOutils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace cerfa;

namespace {

double secondes(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSoi()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return secondes(u.ru_utime) + secondes(u.ru_stime);
}

// The X server's CPU (TAV_XVFB_PID, from cmake/xvfb-test); 0 without it.
double cpuServeur()
{
    const QByteArray pid = qgetenv("TAV_XVFB_PID");
    if (pid.isEmpty())
        return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> champs = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the line.
    return (champs.value(11).toDouble() + champs.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Counts the readings (one a tick when nothing changes).
class Compteur : public Etat_Entrees {
public:
    explicit Compteur(std::unique_ptr<Etat_Entrees> e) : m_e(std::move(e)) {}
    void Releve(bool clavier) override
    {
        ++releves;
        m_e->Releve(clavier);
    }
    QPoint Curseur() const override { return m_e->Curseur(); }
    bool Enfoncee(int code) const override { return m_e->Enfoncee(code); }
    long releves = 0;

private:
    std::unique_ptr<Etat_Entrees> m_e;
};

struct Mesure {
    double client = 0, serveur = 0, parSeconde = 0;
};

Mesure mesure(int duree, const Compteur* compteur)
{
    const double c0 = cpuSoi(), s0 = cpuServeur();
    const long r0 = compteur ? compteur->releves : 0;
    QElapsedTimer t;
    t.start();
    QEventLoop boucle;
    QTimer::singleShot(duree * 1000, &boucle, &QEventLoop::quit);
    boucle.exec();
    const double e = double(t.elapsed()) / 1000;
    Mesure m;
    m.client = (cpuSoi() - c0) / e;
    m.serveur = (cpuServeur() - s0) / e;
    m.parSeconde = compteur ? double(compteur->releves - r0) / e : 0;
    return m;
}

// The floor: a bare loop, one pointer query a millisecond, in a child.
Mesure plancher(int duree)
{
    const double s0 = cpuServeur();
    const pid_t enfant = fork();
    if (enfant == 0) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        timespec fin{};
        clock_gettime(CLOCK_MONOTONIC, &fin);
        fin.tv_sec += duree;
        const timespec pause{0, 1000000};
        for (;;) {
            timespec maintenant{};
            clock_gettime(CLOCK_MONOTONIC, &maintenant);
            if (maintenant.tv_sec > fin.tv_sec || (maintenant.tv_sec == fin.tv_sec && maintenant.tv_nsec >= fin.tv_nsec))
                break;
            std::free(xcb_query_pointer_reply(c, xcb_query_pointer(c, racine), nullptr));
            nanosleep(&pause, nullptr);
        }
        xcb_disconnect(c);
        _exit(0);
    }
    int statut = 0;
    rusage u{};
    wait4(enfant, &statut, 0, &u);
    Mesure m;
    m.client = (secondes(u.ru_utime) + secondes(u.ru_stime)) / duree;
    m.serveur = (cpuServeur() - s0) / duree;
    return m;
}

void affiche(const char* quoi, const Mesure& m)
{
    std::printf("%-28s editor/loop %6.2f %%  server %6.2f %%", quoi, 100 * m.client, 100 * m.serveur);
    if (m.parSeconde > 0)
        std::printf("  %6.0f ticks/s", m.parSeconde);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    commun::Application app(argc, argv);
    const int duree = argc > 1 ? std::atoi(argv[1]) : 20;
    if (qEnvironmentVariableIsEmpty("TAV_DIR"))
        qputenv("TAV_DIR", TAV_DIR_BANC);
    const tavtest::Programme_Copie copie;
    const QString prog = copie.P;
    // The picture dialog is cancelled: fields go on the sample's page.
    commun::Repondeur_Fixe([](const commun::Demande&) { return QString(); });
    Extensions_Installe();

    TForm1 w({prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf")});
    w.resize(1280, 1000);
    w.show();
    {
        QElapsedTimer t;
        t.start();
        while ((!w.Active_Fait() || w.Champs.empty()) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::unique_ptr<Etat_Entrees> plateforme = Entrees_Plateforme();
    if (!plateforme) {
        std::fprintf(stderr, "bench_HookTimer: no X11 display (run it under cmake/xvfb-test)\n");
        return 1;
    }
    auto* compteur = new Compteur(std::move(plateforme));
    w.HookTimer1->Entrees_Fixe(std::unique_ptr<Etat_Entrees>(compteur));
    const Mesure off = mesure(duree, compteur);
    affiche("editor, poller off", off);

    // "Créer CERFA Editeur", the size accepted as it stands.
    QTimer::singleShot(500, &w, [] {
        if (Question_Form)
            Question_Form->Button1->click();
    });
    w.CrerCERFA1Click();
    if (!w.HookTimer1->isActive()) {
        std::fprintf(stderr, "bench_HookTimer: placement did not start\n");
        return 1;
    }
    const Mesure on = mesure(duree, compteur);
    affiche("editor, placing (poller on)", on);
    w.HookTimer1->stop();
    const Mesure sol = plancher(duree);
    affiche("bare loop, 1 query/ms", sol);
    const double plancherTotal = sol.client + sol.serveur;
    std::printf("(editor + server, on - off) / (loop + server) = %.2f\n",
                plancherTotal > 0 ? ((on.client + on.serveur) - (off.client + off.serveur)) / plancherTotal : 0.0);
    w.close();
    return 0;
}
