// Stands for the system's openssl in the tests' build of the console front:
// records what the child is given (its command line and environment as the
// system shows them, what its descriptors are, and the openssl configuration
// it is given with its modes), then becomes the real
// openssl with the same arguments, environment and descriptors.
// The record goes to $TAV_ENREGISTREMENT/appel-<pid>.txt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string litProc(const char* chemin)
{
    std::string texte;
    if (FILE* f = std::fopen(chemin, "rb")) {
        char tampon[4096];
        size_t k;
        while ((k = std::fread(tampon, 1, sizeof tampon, f)) > 0)
            texte.append(tampon, k);
        std::fclose(f);
    }
    for (char& c : texte) {
        if (c == '\0')
            c = '\n';
    }
    return texte;
}

} // namespace

int main(int, char** argv)
{
    if (const char* dossier = std::getenv("TAV_ENREGISTREMENT")) {
        std::string texte = "[cmdline]\n" + litProc("/proc/self/cmdline");
        texte += "[environ]\n" + litProc("/proc/self/environ");
        texte += "[fd]\n";
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                char cible[4096] = {0};
                const std::string lien = std::string("/proc/self/fd/") + e->d_name;
                if (::readlink(lien.c_str(), cible, sizeof cible - 1) < 0)
                    continue;
                texte += std::string(e->d_name) + " " + cible + "\n";
            }
            ::closedir(d);
        }
        // The configuration it is given: its modes and its text.
        if (const char* conf = std::getenv("OPENSSL_CONF")) {
            struct stat fichier {};
            struct stat dossierConf {};
            std::string parent(conf);
            parent = parent.substr(0, parent.rfind('/'));
            if (::stat(conf, &fichier) == 0 && ::stat(parent.c_str(), &dossierConf) == 0) {
                char modes[64];
                std::snprintf(modes, sizeof modes, "fichier %o\ndossier %o\n",
                              static_cast<unsigned>(fichier.st_mode & 0777),
                              static_cast<unsigned>(dossierConf.st_mode & 0777));
                texte += std::string("[conf]\n") + modes + litProc(conf);
            }
        }
        const std::string nom = std::string(dossier) + "/appel-" + std::to_string(::getpid()) + ".txt";
        if (FILE* f = std::fopen(nom.c_str(), "wb")) {
            std::fwrite(texte.data(), 1, texte.size(), f);
            std::fclose(f);
        }
    }
    argv[0] = const_cast<char*>(TAV_OPENSSL_REEL);
    ::execve(TAV_OPENSSL_REEL, argv, environ);
    return 127;
}
