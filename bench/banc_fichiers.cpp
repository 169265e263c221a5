// Speed and memory of the whole-file operations against zlib's own tool.
//
//   tav_banc_fichiers [folder [size in MB [--garde]]]
//
// Makes a file of mixed content (text, records, random bytes, runs of
// zeros) in the folder (default: a new one under /tmp), then runs, each in
// a child process of its own and three times: Fichier_Compresse against
// "pigz -1 -p 1", and Fichier_Decompresse against "pigz -d -p 1" on the
// same zlib stream. It prints the best wall-clock throughput and the peak
// resident memory of each, and the peak memory of the operations on a file
// a tenth of the size, which must be the same. --garde keeps the files.
#include "Fichiers.h"
#include "Plateforme.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mesure {
    double secondes = 0; // wall clock
    double cpu = 0;      // user + system
    long rssKo = 0;
    bool reussi = false;
};

// Runs argv with its standard output into sortie (when given), and
// returns its wall time and peak resident memory.
Mesure Lance(const std::vector<std::string>& argv, const std::string& sortie = std::string())
{
    Mesure m;
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return m;
    if (pid == 0) {
        if (!sortie.empty()) {
            const int fd = open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
            close(fd);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int statut = 0;
    struct rusage ru {};
    if (wait4(pid, &statut, 0, &ru) != pid)
        return m;
    m.secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    m.rssKo = ru.ru_maxrss;
    m.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.reussi = WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
    return m;
}

void Garde(Mesure& meilleure, const Mesure& m)
{
    if (!m.reussi) {
        meilleure.reussi = false;
        return;
    }
    if (meilleure.secondes == 0 || m.secondes < meilleure.secondes)
        meilleure.secondes = m.secondes;
    if (meilleure.cpu == 0 || m.cpu < meilleure.cpu)
        meilleure.cpu = m.cpu;
    meilleure.rssKo = std::max(meilleure.rssKo, m.rssKo);
}

// Runs the two commands in turns, five times each, so that both see the
// same load of the machine; keeps the best times and the highest memory.
void Duel(const std::vector<std::string>& a, const std::string& sortieA, Mesure& ma,
          const std::vector<std::string>& b, const std::string& sortieB, Mesure& mb)
{
    ma = Mesure {};
    mb = Mesure {};
    ma.reussi = mb.reussi = true;
    for (int i = 0; i < 5 && ma.reussi && mb.reussi; ++i) {
        Garde(ma, Lance(a, sortieA));
        Garde(mb, Lance(b, sortieB));
    }
}

// Mixed content, one 64 KB piece at a time, never the whole file.
void Fabrique(const std::string& chemin, long long taille)
{
    static const char* const mots[] = {"feuille", "de", "soins", "assuré", "médecin", "CERFA", "prescription",
                                       "acte", "date", "Nom", "Prénom", "numéro", "caisse", "2026", "#"};
    std::mt19937_64 g(20261221);
    FILE* f = std::fopen(chemin.c_str(), "wb");
    if (!f) {
        std::perror(chemin.c_str());
        std::exit(1);
    }
    std::string piece;
    long long ecrit = 0;
    for (unsigned n = 0; ecrit < taille; ++n) {
        piece.clear();
        const size_t voulu = 65536;
        switch (n % 8) {
        case 0: case 1: case 2: // French-looking text lines
            while (piece.size() < voulu) {
                piece += mots[g() % 15];
                piece += (g() % 9 == 0) ? "\r\n" : " ";
            }
            break;
        case 3: case 4: // field records with numbers
            while (piece.size() < voulu)
                piece += std::to_string(g() % 1000) + "#" + std::to_string(g() % 100000) + "#Texte#\r\n";
            break;
        case 5: // random bytes (pictures, signatures)
            while (piece.size() < voulu) {
                const uint64_t v = g();
                piece.append(reinterpret_cast<const char*>(&v), 8);
            }
            break;
        case 6: // a picture's flat areas
            piece.assign(voulu, '\0');
            break;
        default: // base64-like text
            while (piece.size() < voulu) {
                piece += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[g() % 64];
                if (piece.size() % 78 == 76)
                    piece += "\r\n";
            }
            break;
        }
        piece.resize(std::min<long long>(voulu, taille - ecrit));
        std::fwrite(piece.data(), 1, piece.size(), f);
        ecrit += static_cast<long long>(piece.size());
    }
    std::fclose(f);
}

bool Identiques(const std::string& a, const std::string& b)
{
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool egal = fa && fb;
    std::vector<char> ta(1 << 16), tb(1 << 16);
    while (egal) {
        const size_t na = std::fread(ta.data(), 1, ta.size(), fa);
        const size_t nb = std::fread(tb.data(), 1, tb.size(), fb);
        egal = na == nb && std::memcmp(ta.data(), tb.data(), na) == 0;
        if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return egal;
}

std::string Soi()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
}

void Ligne(const char* nom, const Mesure& m, double mo)
{
    if (!m.reussi)
        std::printf("  %-34s  ÉCHEC\n", nom);
    else
        std::printf("  %-22s %7.1f Mo/s (%6.3f s)   temps processeur %6.3f s   mémoire max %5.1f Mo\n", nom,
                    mo / m.secondes, m.secondes, m.cpu, m.rssKo / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    // The child modes: one operation (or none, for the program's own
    // start and libraries), then exit.
    if (argc == 2 && std::strcmp(argv[1], "--rien") == 0)
        return 0;
    if (argc == 4 && (std::strcmp(argv[1], "--compresse") == 0 || std::strcmp(argv[1], "--decompresse") == 0)) {
        try {
            if (argv[1][2] == 'c')
                commun::Fichier_Compresse(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
            else
                commun::Fichier_Decompresse(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const commun::Erreur& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }

    std::string dossier;
    if (argc > 1) {
        dossier = argv[1];
    } else {
        char modele[] = "/tmp/tav-banc-XXXXXX";
        if (!mkdtemp(modele)) {
            std::perror("mkdtemp");
            return 1;
        }
        dossier = modele;
    }
    const long long mo = argc > 2 ? std::atoll(argv[2]) : 100;
    const std::string pigz = "/usr/bin/pigz";
    if (access(pigz.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "pigz est absent (%s) : installez le paquet pigz\n", pigz.c_str());
        return 1;
    }
    const std::string soi = Soi();
    const std::string src = dossier + "/source.bin";
    const std::string petit = dossier + "/petit.bin";
    Fabrique(src, mo * 1024 * 1024);
    Fabrique(petit, mo * 1024 * 1024 / 10);

    const std::string z = dossier + "/source.z", retour = dossier + "/retour.bin";
    const std::string gz = dossier + "/source.gz", retourPigz = dossier + "/retour-pigz.bin";

    std::printf("Fichier de %lld Mo (contenu mélangé) dans %s\n\n", mo, dossier.c_str());
    std::printf("Compression\n");
    Mesure c, cp;
    Duel({soi, "--compresse", src, z}, std::string(), c, {pigz, "-1", "-p", "1", "-c", src}, gz, cp);
    Ligne("Fichier_Compresse", c, static_cast<double>(mo));
    Ligne("pigz -1 -p 1", cp, static_cast<double>(mo));
    struct stat sz {}, sgz {};
    stat(z.c_str(), &sz);
    stat(gz.c_str(), &sgz);
    std::printf("  taille compressée : %.1f Mo (pigz %.1f Mo)\n", sz.st_size / 1048576.0, sgz.st_size / 1048576.0);
    if (c.reussi && cp.reussi)
        std::printf("  rapport de débit (pigz = 1) : %.2f, en temps processeur %.2f\n", cp.secondes / c.secondes,
                    cp.cpu / c.cpu);

    std::printf("\nDécompression (le même flux zlib)\n");
    Mesure d, dp;
    Duel({soi, "--decompresse", z, retour}, std::string(), d, {pigz, "-d", "-p", "1", "-c", z}, retourPigz, dp);
    Ligne("Fichier_Decompresse", d, static_cast<double>(mo));
    Ligne("pigz -d -p 1", dp, static_cast<double>(mo));
    if (d.reussi && dp.reussi)
        std::printf("  rapport de débit (pigz = 1) : %.2f, en temps processeur %.2f\n", dp.secondes / d.secondes,
                    dp.cpu / d.cpu);
    std::printf("  retour identique à la source : %s (pigz : %s)\n", Identiques(src, retour) ? "oui" : "NON",
                Identiques(src, retourPigz) ? "oui" : "NON");

    Mesure rien, rien2;
    Duel({soi, "--rien"}, std::string(), rien, {soi, "--rien"}, std::string(), rien2);
    std::printf("\nLe programme seul (démarrage et bibliothèques Qt, sans opération) : %.3f s, mémoire max %.1f Mo\n",
                rien.secondes, rien.rssKo / 1024.0);
    std::printf("  au-delà : Fichier_Compresse %.1f Mo, Fichier_Decompresse %.1f Mo\n",
                (c.rssKo - rien.rssKo) / 1024.0, (d.rssKo - rien.rssKo) / 1024.0);

    std::printf("\nMémoire max sur un fichier dix fois plus petit\n");
    const Mesure cpetit = Lance({soi, "--compresse", petit, petit + ".z"});
    const Mesure dpetit = Lance({soi, "--decompresse", petit + ".z", petit + ".retour"});
    std::printf("  Fichier_Compresse   %6.1f Mo (%lld Mo : %.1f Mo)\n", cpetit.rssKo / 1024.0, mo, c.rssKo / 1024.0);
    std::printf("  Fichier_Decompresse %6.1f Mo (%lld Mo : %.1f Mo)\n", dpetit.rssKo / 1024.0, mo, d.rssKo / 1024.0);

    const bool garde = argc > 3 && std::strcmp(argv[3], "--garde") == 0;
    for (const std::string& f : {src, petit, z, retour, gz, retourPigz, petit + ".z", petit + ".retour"})
        if (!garde)
            unlink(f.c_str());
    if (argc <= 1)
        rmdir(dossier.c_str());
    return 0;
}
