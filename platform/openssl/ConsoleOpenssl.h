// The openssl console front: the program folder's "openssl".
//
// With arguments it runs the system's openssl with them. Without arguments
// it is the interactive console that OpenSSL 3 no longer has: a prompt,
// one command per line read from standard input, each run as a command of
// the system's openssl. Where OpenSSL 3 wants another form of a command
// than the suite sends, the command is adapted here, and only here.
//
// A card-holder code given as "-passin pass:CODE" never reaches the child
// on its command line, in its environment or in a file: the child reads it
// from a pipe ("-passin fd:N"). The buffers that held it are wiped after
// use, and children never dump core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr const char* kInvite = "OpenSSL> ";
inline constexpr std::size_t kLigneMax = 16384;

// A fixed-size byte buffer that never reallocates and is wiped when it
// goes away, so that a secret it held leaves no copy behind.
class Tampon {
public:
    explicit Tampon(std::size_t capacite);
    ~Tampon();
    Tampon(const Tampon&) = delete;
    Tampon& operator=(const Tampon&) = delete;

    char* donnees() { return m_octets.data(); }
    std::size_t capacite() const { return m_octets.size(); }
    void efface();

private:
    std::vector<char> m_octets;
};

// Overwrites n bytes in a way the compiler keeps.
void Efface(void* octets, std::size_t n);

// Splits a line by the Windows command-line rules (the same rules as the
// toolkit's Ligne_Decoupe) into arguments written one after the other,
// NUL-terminated, in sortie, which must hold at least 2 * n + 1 bytes;
// arguments gets pointers into sortie. False when sortie is too small.
bool Decoupe(const char* ligne, std::size_t n, Tampon& sortie, std::vector<char*>& arguments);

// A secret taken off a command line: it points into the caller's buffer.
struct Secret {
    char* texte = nullptr; // wiped once handed over
    std::size_t taille = 0;
    int descripteur = -1; // the child's descriptor that will read it
};

// Replaces each "-passin pass:SECRET" (and "-passin=pass:SECRET") of the
// arguments by "-passin fd:N", N from 3 on, and gives the secrets in order.
// The replacement texts live in static storage. False when there are more
// secrets than the front hands over (the command must not run then).
bool Secrets_Extrait(std::vector<const char*>& arguments, std::vector<Secret>& secrets);

// The forms OpenSSL 3 wants: "x509 ... -subject" (or -issuer) gets
// "-nameopt compat" unless it names a -nameopt, for the slash form with
// \xXX escapes; "engine" takes its engine names after its options.
void Adapte(std::vector<const char*>& arguments);

// An engine command with -pre options, as the suite loads the card's
// engine, and what a configuration needs to load it again.
struct Moteur {
    std::string identifiant;                               // engine_id
    std::string chemin;                                    // dynamic_path
    std::vector<std::pair<std::string, std::string>> commandes; // other control commands
};
// True when the arguments are "engine ... -pre ..."; *moteur is filled.
bool Moteur_Lit(const std::vector<const char*>& arguments, Moteur* moteur);
// An openssl configuration that loads these engines; empty when a value
// cannot be written safely into one (a line end in it).
std::string Configuration(const std::vector<Moteur>& moteurs);

// The interactive console on standard input and output; returns the exit code.
int Console();
// One command given on the front's own command line; returns the exit
// code, or re-raises the signal that ended the child.
int Commande(int argc, char** argv);

// The system's openssl that the front runs (defined beside main(), so that
// the tests' build of the front can run a recording stand-in instead).
const char* Openssl_Systeme();

// Test helper: the arguments of a line as strings.
std::vector<std::string> Decoupe_Texte(std::string_view ligne);

} // namespace console
