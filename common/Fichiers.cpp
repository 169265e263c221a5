#include "Fichiers.h"

#include "DossierSur.h"
#include "Plateforme.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace commun {

namespace {

// Sizes of the working buffers; none of them shows in what is written.
constexpr size_t kBlocCopie = 2048;
constexpr size_t kTampon = 256 * 1024;
// inflate() is fastest when it writes large pieces straight out.
constexpr size_t kSortieInflation = 1024 * 1024;

QByteArray nomSysteme(const QString& chemin)
{
    return QFile::encodeName(chemin);
}

int ouvreLecture(const QString& chemin)
{
    int fd;
    do
        fd = ::open(nomSysteme(chemin).constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads up to n bytes; 0 at the end of the file, -1 with errno on error.
ssize_t lit(int fd, unsigned char* tampon, size_t n)
{
    ssize_t r;
    do
        r = ::read(fd, tampon, n);
    while (r < 0 && errno == EINTR);
    return r;
}

// Writes all n bytes or raises the input/output error: a write that takes
// fewer bytes is continued, and one that takes none is the error.
void ecritTout(int fd, const unsigned char* octets, size_t n)
{
    if (const int e = Octets_Ecrit(fd, reinterpret_cast<const char*>(octets), qsizetype(n)))
        Erreur_ES(e);
}

bool memeFichier(const struct stat& a, const QString& autre)
{
    struct stat b;
    if (::stat(nomSysteme(autre).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void refuseMemeFichier(const QString& chemin)
{
    Leve(QStringLiteral("Le fichier %1 est à la fois la source et la destination").arg(chemin));
}

// The destination of a copy or a compression: written beside the final
// name in the same folder and renamed over it once complete, so that an
// existing file is replaced only by a whole new one. A destination that
// exists and is neither a plain file nor a link (a device) is written in
// place. Without termine(), the partial file is removed.
class Remplacement {
public:
    // Returns false with errno set when the file cannot be made.
    bool ouvre(const QString& destination)
    {
        m_final = nomSysteme(destination);
        struct stat st;
        if (::lstat(m_final.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            int fd;
            do
                fd = ::open(m_final.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            m_fd = Descripteur(fd);
            return m_fd.valide();
        }
        const QFileInfo info(destination);
        const QByteArray dossier = nomSysteme(info.path());
        const QByteArray nom = nomSysteme(info.fileName());
        for (int essai = 0; essai < 100; ++essai) {
            const QByteArray suffixe = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            m_temporaire = dossier + "/." + nom + '.' + suffixe + ".tmp";
            const int fd = ::open(m_temporaire.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd = Descripteur(fd);
                return true;
            }
            if (errno != EEXIST && errno != EINTR)
                break;
        }
        const int e = errno;
        m_temporaire.clear();
        errno = e;
        return false;
    }

    int fd() const { return m_fd.fd(); }

    void ecrit(const unsigned char* octets, size_t n) { ecritTout(m_fd.fd(), octets, n); }

    void termine()
    {
        if (m_fd.ferme() != 0)
            Erreur_ES(errno);
        if (!m_temporaire.isEmpty()) {
            if (::rename(m_temporaire.constData(), m_final.constData()) != 0)
                Erreur_ES(errno);
            m_temporaire.clear();
        }
    }

    ~Remplacement()
    {
        m_fd.ferme();
        if (!m_temporaire.isEmpty())
            ::unlink(m_temporaire.constData());
    }

private:
    Descripteur m_fd;
    QByteArray m_final;
    QByteArray m_temporaire;
};

// An open source with what fstat told of it.
struct Source {
    Descripteur fd;
    struct stat st {};
};

// Opens a source of the compressor or the inflater: a folder cannot be
// read as a file and is refused like a missing one.
void ouvreSource(Source& s, const QString& chemin)
{
    s.fd = Descripteur(ouvreLecture(chemin));
    if (!s.fd.valide() || ::fstat(s.fd.fd(), &s.st) != 0 || S_ISDIR(s.st.st_mode))
        Erreur_Ouverture(chemin);
}

// A zlib stream released on every path out by its end function.
template <int (*Fin)(z_streamp)>
struct Flux {
    z_stream z {};
    bool actif = false;
    ~Flux()
    {
        if (actif)
            Fin(&z);
    }
};
using Deflateur = Flux<deflateEnd>;
using Inflateur = Flux<inflateEnd>;

} // namespace

QString Texte_Trop_Volumineux(const QString& source, qint64 plafond)
{
    return QStringLiteral("Fichier trop volumineux : %1 dépasse %2 octets une fois décompressé")
        .arg(source)
        .arg(plafond);
}

void Fichier_Compresse(const QString& source, const QString& destination)
{
    Source src;
    ouvreSource(src, source);
    if (memeFichier(src.st, destination))
        refuseMemeFichier(destination);

    Remplacement dest;
    if (!dest.ouvre(destination))
        Erreur_Creation(destination);

    Deflateur d;
    const int init = deflateInit2(&d.z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (init != Z_OK)
        Erreur_Zlib(init);
    d.actif = true;

    std::unique_ptr<unsigned char[]> entree(new unsigned char[kTampon]);
    std::unique_ptr<unsigned char[]> sortie(new unsigned char[kTampon]);
    // A plain file is read up to its size as known when it was opened.
    const bool borne = S_ISREG(src.st.st_mode);
    qint64 reste = src.st.st_size;
    int flush = Z_NO_FLUSH;
    do {
        size_t voulu = kTampon;
        if (borne && static_cast<qint64>(voulu) > reste)
            voulu = static_cast<size_t>(reste);
        ssize_t n = 0;
        if (voulu > 0) {
            n = lit(src.fd.fd(), entree.get(), voulu);
            if (n < 0)
                Erreur_ES(errno);
        }
        reste -= n;
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        d.z.next_in = entree.get();
        d.z.avail_in = static_cast<uInt>(n);
        do {
            d.z.next_out = sortie.get();
            d.z.avail_out = static_cast<uInt>(kTampon);
            const int r = deflate(&d.z, flush);
            if (r == Z_STREAM_ERROR)
                Erreur_Zlib(r);
            dest.ecrit(sortie.get(), kTampon - d.z.avail_out);
        } while (d.z.avail_out == 0);
    } while (flush != Z_FINISH);

    dest.termine();
}

void Fichier_Decompresse(const QString& source, const QString& destination, qint64 plafond)
{
    Source src;
    ouvreSource(src, source);
    if (memeFichier(src.st, destination))
        refuseMemeFichier(destination);

    // The destination is made first and emptied again on any failure, so
    // that it exists and is empty after a stream that does not inflate.
    Descripteur dest;
    {
        int fd;
        do
            fd = ::open(nomSysteme(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        dest = Descripteur(fd);
    }
    if (!dest.valide())
        Erreur_Creation(destination);

    try {
        std::unique_ptr<unsigned char[]> entree(new unsigned char[kTampon]);
        const auto lire = [&]() -> QByteArrayView {
            const ssize_t n = lit(src.fd.fd(), entree.get(), kTampon);
            if (n < 0)
                Erreur_ES(errno);
            return QByteArrayView(reinterpret_cast<const char*>(entree.get()), n);
        };
        Zlib_Inflate(lire, plafond, plafond >= 0 ? Texte_Trop_Volumineux(source, plafond) : QString(),
                     [&dest](const char* d, qsizetype n) {
                         ecritTout(dest.fd(), reinterpret_cast<const unsigned char*>(d), size_t(n));
                     });
        if (dest.ferme() != 0)
            Erreur_ES(errno);
    } catch (...) {
        // Nothing better can be done if emptying fails too.
        [[maybe_unused]] const int r = dest.valide()
            ? ::ftruncate(dest.fd(), 0)
            : ::truncate(nomSysteme(destination).constData(), 0);
        throw;
    }
}

QByteArray Fichier_Lit_Borne(const QString& chemin, qint64 plafond, const QString& texteTrop)
{
    return Octets_Lit(AT_FDCWD, nomSysteme(chemin), Lien::Suivi, plafond, texteTrop, chemin);
}

QByteArray Ouvert_Lit_Borne(Descripteur fd, const QString& chemin, qint64 plafond, const QString& texteTrop)
{
    struct stat st;
    if (::fstat(fd.fd(), &st) != 0 || S_ISDIR(st.st_mode))
        Erreur_Ouverture(chemin);
    if (!S_ISREG(st.st_mode))
        Erreur_Pas_Ordinaire(chemin);
    if (st.st_size > plafond)
        Leve(texteTrop);
    // Room for the stated size and one byte more, where the end shows; a
    // file longer than it states (procfs) grows the buffer up to the cap.
    const qint64 borne = plafond + 1;
    QByteArray octets(qsizetype(std::min<qint64>(st.st_size + 1, borne)), Qt::Uninitialized);
    qint64 lu = 0;
    for (;;) {
        if (lu == octets.size())
            octets.resize(qsizetype(std::min<qint64>(borne, std::max<qint64>(2 * lu, lu + qint64(kTampon)))));
        const ssize_t n = lit(fd.fd(), reinterpret_cast<unsigned char*>(octets.data()) + lu, size_t(octets.size() - lu));
        if (n < 0)
            Erreur_ES(errno);
        if (n == 0)
            break;
        lu += n;
        if (lu > plafond)
            Leve(texteTrop);
    }
    octets.resize(qsizetype(lu));
    return octets;
}

QByteArray Zlib_Compresse(const QByteArray& donnees)
{
    uLongf taille = compressBound(uLong(donnees.size()));
    QByteArray flux(qsizetype(taille), Qt::Uninitialized);
    const int r = compress2(reinterpret_cast<Bytef*>(flux.data()), &taille,
                            reinterpret_cast<const Bytef*>(donnees.constData()),
                            uLong(donnees.size()), 1);
    if (r != Z_OK)
        Erreur_Zlib(r);
    flux.resize(qsizetype(taille));
    return flux;
}

qint64 Zlib_Inflate(const std::function<QByteArrayView()>& lire, qint64 plafond,
                    const QString& texteTrop,
                    const std::function<void(const char*, qsizetype)>& ecrit)
{
    Inflateur inf;
    const int init = inflateInit(&inf.z);
    if (init != Z_OK)
        Erreur_Zlib(init);
    inf.actif = true;

    std::unique_ptr<unsigned char[]> sortie(new unsigned char[kSortieInflation]);
    qint64 total = 0;
    for (;;) {
        if (inf.z.avail_in == 0) {
            const QByteArrayView morceau = lire();
            if (morceau.isEmpty())
                Erreur_Zlib(Z_DATA_ERROR); // the stream ends before its end
            inf.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(morceau.data()));
            inf.z.avail_in = static_cast<uInt>(morceau.size());
        }
        inf.z.next_out = sortie.get();
        inf.z.avail_out = static_cast<uInt>(kSortieInflation);
        const int r = inflate(&inf.z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            Erreur_Zlib(r);
        const size_t produit = kSortieInflation - inf.z.avail_out;
        total += static_cast<qint64>(produit);
        if (plafond >= 0 && total > plafond)
            Leve(texteTrop);
        if (produit > 0)
            ecrit(reinterpret_cast<const char*>(sortie.get()), qsizetype(produit));
        if (r == Z_STREAM_END)
            return static_cast<qint64>(inf.z.total_in);
    }
}

qint64 Zlib_Inflate(const QByteArray& flux, qint64 plafond, const QString& texteTrop,
                    const std::function<void(const char*, qsizetype)>& ecrit)
{
    // The whole stream is the one piece of input; it is never copied.
    bool donne = false;
    return Zlib_Inflate(
        [&]() {
            if (donne)
                return QByteArrayView();
            donne = true;
            return QByteArrayView(flux);
        },
        plafond, texteTrop, ecrit);
}

QByteArray Zlib_Decompresse(const QByteArray& flux, qint64 plafond, const QString& texteTrop, qint64* lus,
                            const std::function<qint64(QByteArrayView)>& prevue)
{
    const auto borne = [plafond](qint64 n) { return plafond >= 0 ? std::min(n, plafond) : n; };
    QByteArray sortie;
    sortie.reserve(qsizetype(borne(std::max<qint64>(qint64(flux.size()) * 4, 1 << 16))));
    bool premier = true;
    const qint64 n = Zlib_Inflate(flux, plafond, texteTrop, [&](const char* d, qsizetype t) {
        qint64 voulu = sortie.size() + t;
        if (premier && prevue)
            voulu = std::max(voulu, prevue(QByteArrayView(d, t)));
        premier = false;
        // Doubling as a QByteArray would, but never past the cap: a
        // refused stream costs the cap, not twice it.
        if (voulu > sortie.capacity())
            sortie.reserve(qsizetype(borne(std::max<qint64>(voulu, 2 * qint64(sortie.capacity())))));
        sortie.append(d, t);
    });
    if (lus)
        *lus = n;
    return sortie;
}

void Fichier_Copie(const QString& source, const QString& destination)
{
    if (source == destination)
        return;
    Descripteur src(ouvreLecture(source));
    if (!src.valide())
        Erreur_ES(errno);
    struct stat st;
    if (::fstat(src.fd(), &st) != 0)
        Erreur_ES(errno);
    if (memeFichier(st, destination))
        return;

    Remplacement dest;
    if (!dest.ouvre(destination))
        Erreur_ES(errno);
    unsigned char bloc[kBlocCopie];
    for (;;) {
        const ssize_t n = lit(src.fd(), bloc, sizeof bloc);
        if (n < 0)
            Erreur_ES(errno);
        if (n == 0)
            break;
        dest.ecrit(bloc, static_cast<size_t>(n));
    }
    src.ferme();
    dest.termine();
}

} // namespace commun
