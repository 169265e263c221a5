// A child program for the runner's tests. The mode is the first argument:
//   grand N      writes N bytes ("0123456789" repeated) on stdout
//   nul          writes "0123456789", a NUL byte, then more
//   code N       exits with code N
//   erreurs N    writes N bytes on stderr, then "fini" on stdout
//   entree       reads stdin to its end, then prints "eof:<bytes read>"
//   crash        dies of SIGSEGV
//   dort MS      sleeps MS milliseconds, then prints "reveil"
//   etat         prints what it was given: session, terminal, core limit,
//                priority, openssl variables
// Under the name "openssl" it stands for openssl: it writes its folder and
// its arguments, one a line, to appel.txt in its current folder, prints
// "sortie du faux openssl" and exits with code 7.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void ecrit(int fd, const char* octets, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::write(fd, octets, n);
        if (k <= 0)
            return;
        octets += k;
        n -= static_cast<size_t>(k);
    }
}

void repete(int fd, long n)
{
    static const char motif[] = "0123456789";
    std::string bloc;
    while (bloc.size() < 65536)
        bloc += motif;
    while (n > 0) {
        const size_t k = n < static_cast<long>(bloc.size()) ? static_cast<size_t>(n) : bloc.size();
        ecrit(fd, bloc.data(), k);
        n -= static_cast<long>(k);
    }
}

int fauxOpenssl(int argc, char** argv)
{
    char dossier[4096];
    if (!::getcwd(dossier, sizeof dossier))
        return 1;
    std::string texte = std::string(dossier) + "\n";
    for (int i = 1; i < argc; ++i)
        texte += std::string(argv[i]) + "\n";
    FILE* f = std::fopen("appel.txt", "wb");
    if (!f)
        return 1;
    std::fwrite(texte.data(), 1, texte.size(), f);
    std::fclose(f);
    std::printf("sortie du faux openssl");
    return 7;
}

} // namespace

int main(int argc, char** argv)
{
    const char* nom = std::strrchr(argv[0], '/');
    nom = nom ? nom + 1 : argv[0];
    if (std::strcmp(nom, "openssl") == 0)
        return fauxOpenssl(argc, argv);
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const long n = argc > 2 ? std::atol(argv[2]) : 0;
    if (mode == "grand") {
        repete(1, n);
    } else if (mode == "nul") {
        ecrit(1, "0123456789\0apres le nul", 23);
    } else if (mode == "code") {
        return static_cast<int>(n);
    } else if (mode == "erreurs") {
        repete(2, n);
        ecrit(1, "fini", 4);
    } else if (mode == "entree") {
        char tampon[4096];
        long total = 0;
        ssize_t k;
        while ((k = ::read(0, tampon, sizeof tampon)) > 0)
            total += k;
        std::printf("eof:%ld", total);
    } else if (mode == "crash") {
        std::fflush(stdout);
        std::raise(SIGSEGV);
    } else if (mode == "dort") {
        ::usleep(static_cast<useconds_t>(n) * 1000);  // a child that stays that long
        std::printf("reveil");
    } else if (mode == "etat") {
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        const int tty = ::open("/dev/tty", O_RDONLY);
        errno = 0;
        const int priorite = ::getpriority(PRIO_PROCESS, 0);
        std::printf("session=%d\ntty=%d\ncore=%lu\npriorite=%d\nOPENSSL_CONF=%s\nOPENSSL_ENGINES=%s\n",
                    ::getsid(0) == ::getpid() ? 1 : 0, tty >= 0 ? 1 : 0,
                    static_cast<unsigned long>(core.rlim_cur), priorite,
                    std::getenv("OPENSSL_CONF") ? "oui" : "non",
                    std::getenv("OPENSSL_ENGINES") ? "oui" : "non");
    } else {
        return 2;
    }
    return 0;
}
