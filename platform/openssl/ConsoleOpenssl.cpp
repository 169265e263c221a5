/*
 * Runs the system's openssl either from a prompt that reads command lines on standard input or
 * once for the words of argv. Both ways take each code given as "pass:" out of the arguments,
 * adjust the rest, then fork a child that reads the codes from pipes while the parent wipes its
 * own bytes. The prompt also remembers the engines that loaded and hands them to each later child
 * through a configuration file. The child's pid and that file's paths are globals, so that the
 * signal handler can stop one and delete the other. Argument pointers borrow the line's or argv's
 * bytes, which must outlive the run.
 */
#include "ConsoleOpenssl.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace console {

// ------------------------------------------------------------------ buffers

void Efface(void* octets, std::size_t n)
{
    // explicit_bzero is used because a plain memset just before memory is released may be
    // optimised away.
    if (octets && n)
        ::explicit_bzero(octets, n);
}

Tampon::Tampon(std::size_t capacite)
    : m_octets(capacite, '\0')
{
}

Tampon::~Tampon()
{
    efface();
}

void Tampon::efface()
{
    Efface(m_octets.data(), m_octets.size());
}

// ------------------------------------------------------------ command lines

// The toolkit's Ligne_Decoupe works on QString, whose copies cannot be
// wiped; the console splits the bytes of a line that may hold a code into
// one fixed buffer instead, by the same rules.
bool Decoupe(const char* ligne, std::size_t n, Tampon& sortie, std::vector<char*>& arguments)
{
    arguments.clear();
    // The output cannot outgrow this: an input byte gives at most one output byte, and each word
    // adds one terminator but uses up at least one input byte. "a b" (n = 3) writes 4 bytes where
    // 7 are required. The buffer therefore never has to grow, and the pointers put into arguments
    // stay valid until it is wiped or destroyed.
    if (sortie.capacite() < 2 * n + 1)
        return false;
    char* out = sortie.donnees();
    std::size_t o = 0;
    std::size_t debut = 0;
    bool present = false;
    bool cite = false;
    auto termine = [&] {
        out[o++] = '\0';
        arguments.push_back(out + debut);
        debut = o;
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = ligne[i];
        if ((c == ' ' || c == '\t') && !cite) {
            // A run of blanks ends at most one word, so leading or repeated blanks make no empty
            // arguments.
            if (present)
                termine();
            present = false;
            ++i;
            continue;
        }
        // Set even when the character is only a quote, so that "" on its own yields an empty
        // argument instead of vanishing.
        present = true;
        if (c == '\\') {
            std::size_t j = i;
            while (j < n && ligne[j] == '\\')
                ++j;
            // Backslashes are special only in front of a quote: each pair gives one backslash, and
            // an odd one left over makes the quote literal. Three backslashes and a quote give k =
            // 3, so one backslash and then a plain quote. Elsewhere they are copied unchanged.
            const std::size_t k = j - i;
            if (j < n && ligne[j] == '"') {
                for (std::size_t b = 0; b < k / 2; ++b)
                    out[o++] = '\\';
                if (k % 2 == 1) {
                    out[o++] = '"';
                    i = j + 1;
                } else {
                    i = j; // the quote is read next as a delimiter
                }
            } else {
                for (std::size_t b = 0; b < k; ++b)
                    out[o++] = '\\';
                i = j;
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes a doubled quote is one literal quote and the quoted part goes on:
            // "a""b" becomes a"b.
            if (cite && i + 1 < n && ligne[i + 1] == '"') {
                out[o++] = '"';
                i += 2;
                continue;
            }
            cite = !cite;
            ++i;
            continue;
        }
        out[o++] = c;
        ++i;
    }
    // The last word has no blank after it. A quote left open is no error: the word simply runs to
    // the end of the line.
    if (present)
        termine();
    return true;
}

std::vector<std::string> Decoupe_Texte(std::string_view ligne)
{
    // Sized to the bound Decoupe checks, so the call cannot be refused and its result needs no
    // test. The strings returned are ordinary copies that outlive t and are not wiped, unlike t
    // itself.
    Tampon t(2 * ligne.size() + 1);
    std::vector<char*> arguments;
    Decoupe(ligne.data(), ligne.size(), t, arguments);
    return std::vector<std::string>(arguments.begin(), arguments.end());
}

namespace {

constexpr std::size_t kSecretsMax = 8;
constexpr int kPremierDescripteur = 3;

// Entry i of both tables must name descriptor kPremierDescripteur + i, the one lance() gives to
// secret i. The texts are constants, so the argument list can point at them without owning
// anything.
const std::array<const char*, kSecretsMax> kPassinFd = {
    "fd:3", "fd:4", "fd:5", "fd:6", "fd:7", "fd:8", "fd:9", "fd:10"};
const std::array<const char*, kSecretsMax> kPassinEgalFd = {
    "-passin=fd:3", "-passin=fd:4", "-passin=fd:5", "-passin=fd:6",
    "-passin=fd:7", "-passin=fd:8", "-passin=fd:9", "-passin=fd:10"};

bool egal(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

bool commence(const char* texte, const char* debut)
{
    return std::strncmp(texte, debut, std::strlen(debut)) == 0;
}

// openssl reads "-x" and "--x" alike.
const char* option(const char* argument)
{
    if (argument[0] == '-' && argument[1] == '-')
        return argument + 1;
    return argument;
}

} // namespace

bool Secrets_Extrait(std::vector<const char*>& arguments, std::vector<Secret>& secrets)
{
    secrets.clear();
    // Index 0 is the command's name, so the search starts after it.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const char* a = option(arguments[i]);
        const char* valeur = nullptr;
        bool egalite = false;
        if (egal(a, "-passin") && i + 1 < arguments.size()) {
            valeur = arguments[i + 1];
            if (!commence(valeur, "pass:"))
                continue;
            // Steps onto the value, so that the replacement below overwrites "pass:..." and leaves
            // "-passin" in place. In the joined form a single argument holds both and is replaced
            // whole.
            ++i;
        } else if (commence(a, "-passin=pass:")) {
            // Leaves valeur at "pass:", as in the two-word form, so the same offset below finds
            // the code in both.
            valeur = a + std::strlen("-passin=");
            egalite = true;
        } else {
            continue;
        }
        // A ninth code stops the work with the first eight already replaced, so after false the
        // arguments must not be run.
        if (secrets.size() == kSecretsMax)
            return false;
        Secret s;
        // The arguments point into the caller's writable buffers (the
        // console's line, or the front's own argv), so the code can be wiped.
        s.texte = const_cast<char*>(valeur) + std::strlen("pass:");
        // Measured now because the same length serves later to write the code and to wipe it. An
        // empty code is accepted, and its pipe then carries just a line end.
        s.taille = std::strlen(s.texte);
        s.descripteur = kPremierDescripteur + static_cast<int>(secrets.size());
        arguments[i] = egalite ? kPassinEgalFd[secrets.size()] : kPassinFd[secrets.size()];
        secrets.push_back(s);
    }
    return true;
}

void Adapte(std::vector<const char*>& arguments)
{
    if (arguments.empty())
        return;
    if (egal(arguments[0], "x509")) {
        bool sujet = false;
        bool nameopt = false;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const char* a = option(arguments[i]);
            sujet = sujet || egal(a, "-subject") || egal(a, "-issuer");
            nameopt = nameopt || egal(a, "-nameopt") || commence(a, "-nameopt=");
        }
        // Asks for the older slash-separated form of names, but only if the command prints a
        // subject or issuer and did not choose a format itself.
        if (sujet && !nameopt)
            arguments.insert(arguments.begin() + 1, {"-nameopt", "compat"});
        return;
    }
    if (egal(arguments[0], "engine")) {
        // OpenSSL 3 refuses engine names before -pre options ("Cannot mix
        // flags and engine names"): names go last, in their order.
        std::vector<const char*> options;
        std::vector<const char*> noms;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const char* a = arguments[i];
            if (a[0] == '-') {
                options.push_back(a);
                const char* o = option(a);
                // The word after -pre or -post belongs to it and must move with it, or it would be
                // taken for an engine name. "engine dynamic -pre ID:p -t" becomes "engine -pre
                // ID:p -t dynamic".
                if ((egal(o, "-pre") || egal(o, "-post")) && i + 1 < arguments.size())
                    options.push_back(arguments[++i]);
            } else {
                noms.push_back(a);
            }
        }
        arguments.resize(1);
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), noms.begin(), noms.end());
    }
}

// ------------------------------------------------------------------ engines

bool Moteur_Lit(const std::vector<const char*>& arguments, Moteur* moteur)
{
    if (arguments.empty() || !egal(arguments[0], "engine"))
        return false;
    Moteur m;
    bool pre = false;
    std::string nom;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const char* o = option(arguments[i]);
        std::string commande;
        if ((egal(o, "-pre") || egal(o, "-post")) && i + 1 < arguments.size()) {
            // Commands from -pre and -post are both collected, but only a -pre makes the line
            // count as an engine load in the final test.
            pre = pre || egal(o, "-pre");
            commande = arguments[++i];
        } else if (commence(o, "-pre=") || commence(o, "-post=")) {
            pre = pre || commence(o, "-pre=");
            commande = std::strchr(o, '=') + 1;
        } else {
            // The first name other than "dynamic" is kept as the identifier in case no ID command
            // gives one.
            if (o[0] != '-' && !egal(o, "dynamic") && nom.empty())
                nom = o;
            continue;
        }
        // Only the first colon separates, so "A:/x:y" gives the key A and the value /x:y. A
        // command without a colon is stored as "EMPTY", the word by which openssl's engine
        // configuration marks a command that takes no value.
        const std::size_t deux = commande.find(':');
        const std::string cle = commande.substr(0, deux);
        const std::string valeur = deux == std::string::npos ? std::string() : commande.substr(deux + 1);
        if (cle == "SO_PATH")
            m.chemin = valeur;
        else if (cle == "ID")
            m.identifiant = valeur;
        else if (cle == "LIST_ADD" || cle == "LOAD")
            continue; // the configuration adds and loads by itself
        else
            m.commandes.emplace_back(cle, deux == std::string::npos ? std::string("EMPTY") : valeur);
    }
    if (m.identifiant.empty())
        m.identifiant = nom;
    // On false *moteur is left untouched; a null moteur is allowed when only the answer matters.
    if (!pre || m.identifiant.empty())
        return false;
    if (moteur)
        *moteur = std::move(m);
    return true;
}

namespace {

bool nomSur(const std::string& nom)
{
    if (nom.empty())
        return false;
    // The key is written without quotes to the left of "=", so a blank, bracket or line break in
    // it would change how the configuration is read.
    for (const char c : nom) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// A value between double quotes: openssl's configuration then takes "$",
// "#" and blanks literally, and a backslash escapes the next character.
bool valeur(const std::string& texte, std::string& sortie)
{
    sortie = "\"";
    for (const char c : texte) {
        // An entry takes one line, so a line break cannot be written and the whole value is
        // refused. Otherwise a"b is written as "a\"b".
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
        if (c == '"' || c == '\\')
            sortie += '\\';
        sortie += c;
    }
    sortie += '"';
    return true;
}

} // namespace

std::string Configuration(const std::vector<Moteur>& moteurs)
{
    std::string texte = "openssl_conf = tav_openssl_init\n\n[tav_openssl_init]\nengines = tav_engines\n\n"
                        "[tav_engines]\n";
    // The numbers start at 1 and must match the section titles written below: moteur1 points to
    // [tav_engine_1].
    for (std::size_t i = 0; i < moteurs.size(); ++i)
        texte += "moteur" + std::to_string(i + 1) + " = tav_engine_" + std::to_string(i + 1) + "\n";
    for (std::size_t i = 0; i < moteurs.size(); ++i) {
        const Moteur& m = moteurs[i];
        std::string v;
        texte += "\n[tav_engine_" + std::to_string(i + 1) + "]\n";
        if (!valeur(m.identifiant, v))
            return std::string();
        texte += "engine_id = " + v + "\n";
        // openssl works through a section in order, so the library's path has to precede the
        // commands meant for the engine it loads.
        if (!m.chemin.empty()) {
            if (!valeur(m.chemin, v))
                return std::string();
            texte += "dynamic_path = " + v + "\n";
        }
        for (const auto& [cle, val] : m.commandes) {
            // One unusable key or value voids the whole text. The empty result can only mean
            // failure, since even an empty list yields the header.
            if (!nomSur(cle) || !valeur(val, v))
                return std::string();
            texte += cle + " = " + v + "\n";
        }
    }
    return texte;
}

// ------------------------------------------------------------ running openssl

namespace {

// What the signal handler needs: plain storage, no allocation.
volatile pid_t g_enfant = 0;
char g_dossierPrive[4096];
// The 32 extra bytes leave room for "/moteurs.cnf", 12 characters, after the longest folder name.
char g_fichierPrive[4096 + 32];

void nettoie()
{
    // The file goes first because rmdir removes only an empty folder. Clearing both names
    // afterwards makes a second call do nothing, which matters as this runs after each command, at
    // exit and from the signal handler.
    if (g_fichierPrive[0])
        ::unlink(g_fichierPrive);
    if (g_dossierPrive[0])
        ::rmdir(g_dossierPrive);
    g_fichierPrive[0] = '\0';
    g_dossierPrive[0] = '\0';
}

extern "C" void surSignal(int signal)
{
    // The test matters because kill() with 0 would signal the whole process group.
    if (g_enfant > 0)
        ::kill(g_enfant, SIGTERM);
    // _exit skips the atexit functions, so the cleanup has to be called here. The status follows
    // the shell's custom: SIGTERM, 15, gives 143.
    nettoie();
    ::_exit(128 + signal);
}

void installeSignaux()
{
    struct sigaction sa {};
    sa.sa_handler = surSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

void pasDeCore()
{
    // A core file would hold the codes still in memory. Both limits are zero and pass through fork
    // and execve, so openssl itself leaves none either.
    struct rlimit zero = {0, 0};
    ::setrlimit(RLIMIT_CORE, &zero);
}

bool ecritTout(int fd, const char* octets, std::size_t n)
{
    // write() may take only part of the bytes or be interrupted, so the loop goes on from where it
    // stopped; n = 0 succeeds at once.
    while (n > 0) {
        const ssize_t k = ::write(fd, octets, n);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        octets += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

void ecrit(int fd, const char* texte)
{
    ecritTout(fd, texte, std::strlen(texte));
}

// The pointers are borrowed and must stay valid until lance() returns. The text the secrets point
// to is wiped during the run, so one Lancement with codes serves for one run only.
struct Lancement {
    std::vector<const char*> arguments;     // without the program's name
    std::vector<Secret> secrets;
    const char* configuration = nullptr;    // OPENSSL_CONF of the child, or none
    bool entreeNulle = false;               // the child reads the null device
    std::string* capture = nullptr;         // also keep what it prints
};

// Runs the system's openssl; returns its wait status, or -1.
int lance(const Lancement& l)
{
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Openssl_Systeme()));
    for (const char* a : l.arguments)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);

    // Declared outside the block below because envp keeps a pointer into it until execve.
    std::string conf;
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        // The inherited settings are dropped only when a configuration is supplied; otherwise the
        // user's own reach the child unchanged.
        if (l.configuration && (commence(*e, "OPENSSL_CONF=") || commence(*e, "OPENSSL_ENGINES=")))
            continue;
        envp.push_back(*e);
    }
    if (l.configuration) {
        conf = std::string("OPENSSL_CONF=") + l.configuration;
        envp.push_back(conf.data());
    }
    envp.push_back(nullptr);

    // Each secret goes into a pipe of its own and the writing end is closed:
    // the child reads the code and its end, and nothing else holds it.
    std::vector<int> lectures;
    auto fermeLectures = [&] {
        for (int fd : lectures)
            ::close(fd);
    };
    for (const Secret& s : l.secrets) {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            fermeLectures();
            return -1;
        }
        // openssl takes the first line of the descriptor as the code, hence the line end. Nobody
        // reads yet, so code and line end must fit in the pipe's buffer or the write would wait.
        const bool ok = ecritTout(p[1], s.texte, s.taille) && ecritTout(p[1], "\n", 1);
        ::close(p[1]);
        // Done before the result is looked at, so the bytes are wiped even when the write failed.
        Efface(s.texte, s.taille);
        // Far from the descriptors the child is given.
        const int haut = ::fcntl(p[0], F_DUPFD_CLOEXEC, 64);
        ::close(p[0]);
        // The copy at 64 or above keeps the dup2 calls in the child from overwriting a pipe not
        // yet placed: a second code's pipe opened on 4 would be lost once something was put there.
        if (!ok || haut < 0) {
            if (haut >= 0)
                ::close(haut);
            fermeLectures();
            return -1;
        }
        lectures.push_back(haut);
    }
    int sortie[2] = {-1, -1};
    if (l.capture && ::pipe2(sortie, O_CLOEXEC) != 0) {
        fermeLectures();
        return -1;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        fermeLectures();
        if (l.capture) {
            ::close(sortie[0]);
            ::close(sortie[1]);
        }
        return -1;
    }
    if (pid == 0) {
        // An ignored signal stays ignored across execve, so SIGPIPE must be reset by hand. The
        // other resets keep the parent's handler from running in the child.
        for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE})
            ::signal(s, SIG_DFL);
        pasDeCore();
        if (l.entreeNulle) {
            const int nul = ::open("/dev/null", O_RDONLY);
            // Failures in the child leave by _exit, not exit, so that the registered cleanup does
            // not delete the parent's files. Status 127 counts as a failure in estEchec().
            if (nul < 0 || ::dup2(nul, 0) < 0)
                ::_exit(127);
            ::close(nul);
        }
        // Comes before the codes are placed, because this pipe may itself sit on one of their
        // descriptors, from 3 up, and be replaced by the loop.
        if (l.capture && ::dup2(sortie[1], 1) < 0)
            ::_exit(127);
        for (std::size_t i = 0; i < l.secrets.size(); ++i) {
            // dup2 gives a copy without the close-on-exec flag, so it survives execve. With two
            // codes, 3 and 4 stay open and everything from 5 up is closed.
            if (::dup2(lectures[i], l.secrets[i].descripteur) < 0)
                ::_exit(127);
        }
        // openssl gets its three streams and the codes' pipes, nothing else.
        ::close_range(static_cast<unsigned>(kPremierDescripteur + l.secrets.size()), ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    g_enfant = pid;
    fermeLectures();
    // The parent must drop its writing end first, or the read loop would never see the end of the
    // output.
    if (l.capture) {
        ::close(sortie[1]);
        char morceau[4096];
        for (;;) {
            const ssize_t k = ::read(sortie[0], morceau, sizeof morceau);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                break;
            l.capture->append(morceau, static_cast<std::size_t>(k));
            // What is captured is also passed on as it arrives, so the user sees the same output
            // as without capture.
            ecritTout(1, morceau, static_cast<std::size_t>(k));
        }
        ::close(sortie[0]);
    }
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0) {
        if (errno != EINTR) {
            statut = -1;
            break;
        }
    }
    // Once the child has been waited for, its pid may be given to another process, which the
    // handler must not signal.
    g_enfant = 0;
    return statut;
}

// A command that failed or crashed can leave the file it was writing empty
// (libp11 makes openssl crash on a wrong card-holder code, after the output
// was created): an empty file is no result, so it goes.
void retireSortieVide(const std::vector<const char*>& arguments)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (!egal(option(arguments[i]), "-out"))
            continue;
        struct stat st {};
        // lstat does not follow links, so a link is never a regular file here and stays, as do
        // devices such as /dev/null. A file with even one byte in it is kept.
        if (::lstat(arguments[i + 1], &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(arguments[i + 1]);
    }
}

bool prepare(std::vector<const char*>& arguments, std::vector<Secret>& secrets)
{
    if (!Secrets_Extrait(arguments, secrets)) {
        ecrit(2, "openssl : trop de codes sur une seule commande\n");
        return false;
    }
    // Secrets hold pointers to the text, not positions in the list, so the arguments can be moved
    // afterwards without losing a code.
    Adapte(arguments);
    return true;
}

// Writes the engines' configuration into a private folder of its own
// (mode 0700, the file 0600); nettoie() removes both.
bool ecritConfiguration(const std::string& texte)
{
    if (!g_dossierPrive[0]) {
        const char* tmp = std::getenv("TMPDIR");
        // A relative TMPDIR is ignored, so the paths recorded for cleanup are absolute.
        std::string modele = (tmp && tmp[0] == '/') ? tmp : "/tmp";
        modele += "/tav-openssl-XXXXXX";
        // A length below 4096 leaves room for the terminator, which m.size() includes in the
        // memcpy below.
        if (modele.size() >= sizeof g_dossierPrive)
            modele = "/tmp/tav-openssl-XXXXXX";
        // mkdtemp writes the final name over the six X's, so it needs a writable, terminated copy.
        std::vector<char> m(modele.begin(), modele.end());
        m.push_back('\0');
        if (!::mkdtemp(m.data()))
            return false;
        std::memcpy(g_dossierPrive, m.data(), m.size());
        std::snprintf(g_fichierPrive, sizeof g_fichierPrive, "%s/moteurs.cnf", g_dossierPrive);
    }
    const int fd = ::open(g_fichierPrive, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ecritTout(fd, texte.data(), texte.size());
    ::close(fd);
    return ok;
}

// Reads one line from fd into the buffer, CRs dropped; false at the end of
// the input with nothing read. A line too long is read to its end and
// reported with *tropLong.
class Lecteur {
public:
    explicit Lecteur(int fd)
        : m_fd(fd)
        , m_entree(kLigneMax * 2)
    {
    }

    bool ligne(Tampon& ligne, std::size_t& n, bool& tropLong)
    {
        n = 0;
        tropLong = false;
        for (;;) {
            while (m_debut < m_fin) {
                const char c = m_entree.donnees()[m_debut];
                // Each byte is zeroed as soon as it is taken, so a code does not linger in the
                // read buffer. Bytes from m_debut to m_fin are those not yet handed out, kept for
                // the next call.
                m_entree.donnees()[m_debut] = '\0';
                ++m_debut;
                if (c == '\n')
                    return true;
                if (c == '\r')
                    continue;
                // A line of exactly the capacity still fits; from the next byte on the text is cut
                // and only the flag tells.
                if (n < ligne.capacite())
                    ligne.donnees()[n++] = c;
                else
                    tropLong = true;
            }
            m_debut = m_fin = 0;
            // A last line without a line end is still delivered; the next call then finds n = 0
            // and returns false. A read error is treated as the end as well.
            if (m_eof)
                return n > 0 || tropLong;
            const ssize_t k = ::read(m_fd, m_entree.donnees(), m_entree.capacite());
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0) {
                m_eof = true;
                continue;
            }
            m_fin = static_cast<std::size_t>(k);
        }
    }

private:
    int m_fd;
    Tampon m_entree;
    std::size_t m_debut = 0;
    std::size_t m_fin = 0;
    bool m_eof = false;
};

bool estEchec(int statut)
{
    // -1 is tested first because it is lance()'s own failure mark and not a wait status the macros
    // could take apart.
    return statut == -1 || !WIFEXITED(statut) || WEXITSTATUS(statut) != 0;
}

} // namespace

int Console()
{
    const int entree = 0;
    const int sortie = 1;
    installeSignaux();
    pasDeCore();
    std::atexit(nettoie);
    Lecteur lecteur(entree);
    Tampon ligne(kLigneMax);
    // A line holds at most kLigneMax bytes, so Decoupe always has the room it demands and its
    // result can be ignored below.
    Tampon mots(2 * kLigneMax + 1);
    std::vector<char*> decoupe;
    std::vector<Moteur> moteurs;
    std::string configuration;
    ecrit(sortie, kInvite);
    for (;;) {
        std::size_t n = 0;
        bool tropLong = false;
        if (!lecteur.ligne(ligne, n, tropLong))
            break;
        if (tropLong) {
            ligne.efface();
            ecrit(2, "openssl : ligne trop longue\n");
            ecrit(sortie, kInvite);
            continue;
        }
        Decoupe(ligne.donnees(), n, mots, decoupe);
        // The words now live in mots, so this copy can go before the command runs.
        ligne.efface();
        std::vector<const char*> arguments(decoupe.begin(), decoupe.end());
        if (!arguments.empty() && (egal(arguments[0], "quit") || egal(arguments[0], "exit"))) {
            mots.efface();
            break;
        }
        if (!arguments.empty()) {
            std::vector<Secret> secrets;
            if (prepare(arguments, secrets)) {
                Moteur moteur;
                const bool estMoteur = Moteur_Lit(arguments, &moteur);
                std::string capture;
                Lancement l;
                l.arguments = arguments;
                l.secrets = secrets;
                // Otherwise the child could swallow the command lines still waiting on standard
                // input.
                l.entreeNulle = true;
                // Only an engine command's output has to be examined; other commands write
                // straight to the console's own output.
                l.capture = estMoteur ? &capture : nullptr;
                // The kept engines' configuration exists only while a child
                // runs: a console that is killed between commands leaves
                // nothing behind.
                int statut = -1;
                if (configuration.empty() || ecritConfiguration(configuration)) {
                    l.configuration = configuration.empty() ? nullptr : g_fichierPrive;
                    statut = lance(l);
                } else {
                    ecrit(2, "openssl : configuration des moteurs impossible\n");
                }
                // Runs on success and failure alike, and also clears a folder left by a
                // configuration that could not be written. The next command makes a new one.
                nettoie();
                if (estEchec(statut))
                    retireSortieVide(arguments);
                // "[ available ]" is what openssl prints when a test with -t succeeds, so an exit
                // status of 0 alone does not get an engine kept.
                if (estMoteur && !estEchec(statut) && capture.find("[ available ]") != std::string::npos) {
                    std::vector<Moteur> suivants;
                    for (Moteur& m : moteurs) {
                        // Loading an identifier again replaces its earlier entry and puts the new
                        // one last.
                        if (m.identifiant != moteur.identifiant)
                            suivants.push_back(std::move(m));
                    }
                    suivants.push_back(std::move(moteur));
                    const std::string texte = Configuration(suivants);
                    if (!texte.empty()) {
                        moteurs = std::move(suivants);
                        configuration = texte;
                    } else {
                        ecrit(2, "openssl : le moteur ne peut pas être gardé\n");
                    }
                }
                if (estEchec(statut)) {
                    ecrit(2, "error in ");
                    ecrit(2, arguments[0]);
                    ecrit(2, "\n");
                }
            }
        }
        // Has to stay after the last use of arguments, moteur reading and error message included,
        // because they point into this buffer.
        mots.efface();
        ecrit(sortie, kInvite);
    }
    nettoie();
    return 0;
}

int Commande(int argc, char** argv)
{
    // The prompt ignores SIGPIPE, but a single command goes back to the default, so it ends when
    // the reader of its output has gone.
    installeSignaux();
    ::signal(SIGPIPE, SIG_DFL);
    pasDeCore();
    // Skips the program's name, so argc must be at least 1. With no further words openssl is
    // started without arguments.
    std::vector<const char*> arguments(argv + 1, argv + argc);
    std::vector<Secret> secrets;
    if (!prepare(arguments, secrets))
        return 1;
    // No configuration, capture or null input is set: the child keeps the caller's environment and
    // standard input.
    Lancement l;
    l.arguments = arguments;
    l.secrets = secrets;
    // lance() wipes the code off the front's own command line as soon as
    // it is in the pipe.
    const int statut = lance(l);
    if (statut == -1)
        return 1;
    if (estEchec(statut))
        retireSortieVide(arguments);
    if (WIFSIGNALED(statut)) {
        // Dies of the same signal, so that the caller sees how openssl ended. The default action
        // is restored first, since surSignal may be installed for it. If raise() returns, the
        // number is reported instead: 11 gives 139.
        const int s = WTERMSIG(statut);
        ::signal(s, SIG_DFL);
        ::raise(s);
        return 128 + s;
    }
    return WEXITSTATUS(statut);
}

} // namespace console
