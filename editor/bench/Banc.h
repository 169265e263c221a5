// What the editor's benchmarks share: their output line, their files, the
// pages of a many-page document, and their main.
#pragma once

#include "Dialogues.h"
#include "Plateforme.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace banc {

// One step's line: what, its time in milliseconds, a detail.
inline void Ligne(const QString& quoi, double ms, const QString& detail = QString())
{
    std::printf("%-58s %9.1f ms  %s\n", quoi.toUtf8().constData(), ms, detail.toUtf8().constData());
    std::fflush(stdout);
}

// The time of one run of etape, in milliseconds.
inline double Mesure(const std::function<void()>& etape)
{
    QElapsedTimer t;
    t.start();
    etape();
    return double(t.nsecsElapsed()) / 1e6;
}

// Writes the file; an error raises.
inline void Ecrit(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size())
        commun::Erreur_Creation(chemin);
}

// The same page written nombre times in dossier, as p01.crf, p02.crf, ...;
// their paths, in order.
inline QStringList Pages_Ecrites(const QString& dossier, const QByteArray& page, int nombre = 50)
{
    QStringList pages;
    for (int k = 1; k <= nombre; ++k) {
        pages << dossier + QStringLiteral("/p%1.crf").arg(k, 2, 10, QLatin1Char('0'));
        Ecrit(pages.last(), page);
    }
    return pages;
}

// A benchmark's main: the window is never shown, so no screen is needed
// unless the caller names a platform; an error ends the run with its text.
// The dialog answerer that lance may set goes with its end.
template <typename Lance>
int Principal(int argc, char** argv, Lance&& lance)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    commun::Application app(argc, argv);
    int code = 1;
    try {
        code = lance();
    } catch (const commun::Erreur& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    commun::Repondeur_Fixe(nullptr);
    return code;
}

} // namespace banc
