#include "Champs.h"

#include "TAVCerfa1.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegion>
#include <QValidator>

#include <algorithm>

namespace cerfa {

namespace {

// The field font file, from the system's fonts-dejavu-core package.
const QString Fichier_Police =
    QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");

constexpr int Hauteur_Champ = 18;

} // namespace

QValidator::State Validateur_Champ::validate(QString& input, int& pos) const
{
    const QString propre = Texte_Champ_Nettoye(input);
    if (propre != input) {
        pos -= int(input.left(pos).size() - Texte_Champ_Nettoye(input.left(pos)).size());
        input = propre;
    }
    return Acceptable;
}

bool Libelle_Automatique(const QString& kind)
{
    // Every automatic kind fills in something once every value is known.
    static const Editeur_Etat plein = [] {
        Editeur_Etat e;
        for (QString* v : {&e.CPS_Nom, &e.CPS_Prenom, &e.CPS_Adeli, &e.Assure_Nom, &e.Assure_Prenom,
                           &e.Assure_Immat, &e.Assure_Cle, &e.Assure_Naissance, &e.Benef_Nom, &e.Benef_Prenom,
                           &e.Benef_Immat, &e.Benef_Cle, &e.Benef_Naissance})
            *v = QStringLiteral("x");
        return e;
    }();
    return !Texte_Automatique(kind, QString(), plein, QDate(2000, 1, 1), QLocale::c()).isEmpty();
}

QString Texte_Automatique(const QString& kind, const QString& text, const Editeur_Etat& e,
                          const QDate& aujourdhui, const QLocale& langue)
{
    if (!text.isEmpty())
        return text;
    auto un = [](const QString& v) { return v; };
    auto deux = [](const QString& a, const QString& b) { return a + QLatin1Char(' ') + b; };
    auto ou = [](const QString& a, const QString& b) { return a.isEmpty() ? b : a; };
    auto soussigne = [&]() {
        if (!e.Benef_Nom.isEmpty() && !e.Benef_Prenom.isEmpty())
            return deux(e.Benef_Nom, e.Benef_Prenom);
        if (!e.Assure_Nom.isEmpty() && !e.Assure_Prenom.isEmpty())
            return deux(e.Assure_Nom, e.Assure_Prenom);
        return QString();
    };
    auto lesDeux = [&](const QString& a, const QString& b) {
        return (!a.isEmpty() && !b.isEmpty()) ? deux(a, b) : QString();
    };

    if (kind == QStringLiteral("Médecin CPS : Nom")) return un(e.CPS_Nom);
    if (kind == QStringLiteral("Médecin CPS : Prénom")) return un(e.CPS_Prenom);
    if (kind == QStringLiteral("Médecin CPS : ADELI")) return un(e.CPS_Adeli);
    if (kind == QStringLiteral("Médecin CPS : Nom+Prénom"))
        return (e.CPS_Nom.isEmpty() && e.CPS_Prenom.isEmpty()) ? QString() : deux(e.CPS_Nom, e.CPS_Prenom);
    if (kind == QStringLiteral("Assuré : Nom")) return un(e.Assure_Nom);
    if (kind == QStringLiteral("Assuré : Prénom")) return un(e.Assure_Prenom);
    if (kind == QStringLiteral("Assuré : Immatriculation")) return un(e.Assure_Immat);
    if (kind == QStringLiteral("Assuré : Immatriculation Clé")) return un(e.Assure_Cle);
    if (kind == QStringLiteral("Assuré : Immatriculation+Clé")) return lesDeux(e.Assure_Immat, e.Assure_Cle);
    if (kind == QStringLiteral("Assuré : Nom+Prénom")) return lesDeux(e.Assure_Nom, e.Assure_Prenom);
    if (kind == QStringLiteral("Bénéficiaire : Nom")) return ou(e.Benef_Nom, e.Assure_Nom);
    if (kind == QStringLiteral("Bénéficiaire : Prénom")) return ou(e.Benef_Prenom, e.Assure_Prenom);
    if (kind == QStringLiteral("Bénéficiaire : Date de Naissance"))
        return ou(e.Benef_Naissance, e.Assure_Naissance);
    if (kind == QStringLiteral("Bénéficiaire : Immatriculation")) return un(e.Benef_Immat);
    if (kind == QStringLiteral("Bénéficiaire : Immatriculation Clé")) return un(e.Benef_Cle);
    if (kind == QStringLiteral("Bénéficiaire : Immatriculation+Clé")) return lesDeux(e.Benef_Immat, e.Benef_Cle);
    if (kind == QStringLiteral("Bénéficiaire : Soussigné")) return soussigne();
    if (kind == QStringLiteral("Bénéficiaire : Nom+Prénom")) return soussigne();
    if (kind == QStringLiteral("Date")) return langue.toString(aujourdhui, QLocale::ShortFormat);
    return QString();
}

QString Texte_Depart(const QString& kind, const QString& text, const Editeur_Etat& etat, const QDate& aujourdhui,
                     const QLocale& langue)
{
    return Texte_Champ_Nettoye(Texte_Automatique(kind, text, etat, aujourdhui, langue));
}

QLocale Langue_Dates()
{
    const QLocale systeme = QLocale::system();
    if (systeme.language() == QLocale::C)
        return QLocale(QLocale::French, QLocale::France);
    return systeme;
}

QFont Police_Champ(int pixels)
{
    static const QString famille = [] {
        const int id = QFontDatabase::addApplicationFont(Fichier_Police);
        const QStringList familles = QFontDatabase::applicationFontFamilies(id);
        return familles.isEmpty() ? QStringLiteral("Monospace") : familles.first();
    }();
    QFont f(famille);
    f.setPixelSize(std::max(1, pixels));
    f.setBold(true);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

int Points_Pixels(int points)
{
    // MulDiv(points, 96, 72), rounded half away from zero.
    return (points * 96 + 36) / 72;
}

namespace {

// A packet's layer covers the page area whatever its overlays' places
// (they are kept within Position_Max).
QWidget* paquetNouveau(QWidget* parent)
{
    auto* paquet = new QWidget(parent);
    paquet->hide();
    paquet->setObjectName(QStringLiteral("Paquet_Champs"));
    paquet->setGeometry(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return paquet;
}

// The layer takes the clicks on its overlays only; a mask with nothing
// on the layer (overlays of no width) keeps one point outside it, since
// an empty mask would be no mask.
void paquetMasque(QWidget* paquet)
{
    QRegion zone;
    for (QObject* o : paquet->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            zone += w->geometry();
    paquet->setMask(zone.isEmpty() ? QRegion(-1, -1, 1, 1) : zone);
}

void paquetMontre(QWidget* paquet)
{
    paquetMasque(paquet);
    paquet->show();
}

} // namespace

QLineEdit* Champs_Page::fabrique(QWidget* parent, qint32 Left, qint32 Top, qint32 Width, const QString& Kind,
                                 const QString& texte, double echelleX, double echelleY, const QFont& police)
{
    QWidget* paquet = m_paquets.empty() ? nullptr : m_paquets.back().data();
    if (!paquet || paquet->parentWidget() != parent || paquet->children().size() >= Paquet_Max) {
        paquet = paquetNouveau(parent);
        m_paquets.emplace_back(paquet);
    }
    const int N = int(m_champs.size()) + 1;
    auto* edit = new QLineEdit(paquet);
    edit->hide();
    edit->setObjectName(QStringLiteral("PEdit%1").arg(N));
    edit->setValidator(new Validateur_Champ(edit));
    edit->setAcceptDrops(false);
    // Huge stored positions stay as they are in the field line; on screen
    // the overlay is kept where a widget can be. The packet stands at the
    // page area's origin: places are the page area's.
    const QRect r = Champ_Rectangle(Left, Top, Width, Hauteur_Champ, echelleX, echelleY);
    edit->setGeometry(r);
    edit->setProperty("Tag", r.top());
    // The kind label comes from documents: shown as plain text, never markup.
    edit->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(Kind.toHtmlEscaped()));
    edit->setText(texte);
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setFont(police);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, Qt::red);
    edit->setPalette(pal);
    // Made last in the last packet: in front of every other overlay.
    edit->show();
    m_champs.push_back(Champ{edit, Left, Top, Width, Kind});
    m_lignes.append(Ligne_Champ(Left, Top, Width, Kind, texte));
    m_nombre = quint16(m_champs.size());
    return edit;
}

QLineEdit* Champs_Page::Cree(QWidget* parent, qint32 Left, qint32 Top, qint32 Width, const QString& Kind,
                             const QString& texte, double echelleX, double echelleY, const QFont& police)
{
    QLineEdit* edit = fabrique(parent, Left, Top, Width, Kind, texte, echelleX, echelleY, police);
    paquetMontre(edit->parentWidget());
    return edit;
}

bool Champs_Page::Cree_Tous(QWidget* parent, const std::vector<Champ_Lu>& champs,
                            const std::function<QString(const Champ_Lu&)>& texte, double echelleX,
                            double echelleY, const QFont& police, const std::function<bool()>& interlude)
{
    QElapsedTimer tranche;
    tranche.start();
    for (size_t i = 0; i < champs.size(); ++i) {
        const Champ_Lu& c = champs[i];
        QWidget* paquet =
            fabrique(parent, c.Left, c.Top, c.Width, c.Kind, texte(c), echelleX, echelleY, police)->parentWidget();
        if (paquet->children().size() >= Paquet_Max || i + 1 == champs.size())
            paquetMontre(paquet);
        if (tranche.elapsed() >= Tranche_Ms && i + 1 < champs.size()) {
            if (!interlude()) {
                paquetMontre(paquet);
                for (size_t k = i + 1; k < champs.size(); ++k) {
                    m_attente.push_back(champs[k]);
                    m_attente.back().Text = texte(champs[k]);
                }
                return false;
            }
            tranche.restart();
        }
    }
    return true;
}

void Champs_Page::Efface()
{
    // A packet frees its overlays with it, without looking each one up
    // among the others. Hidden first, the repaints its overlays asked for
    // when shown, and not yet made, come to nothing: an object freed with
    // events still posted to it looks through all the posted events.
    for (QPointer<QWidget>& p : m_paquets)
        if (p)
            p->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    for (QPointer<QWidget>& p : m_paquets)
        delete p.data();
    m_paquets.clear();
    m_champs.clear();
    m_attente.clear();
    m_nombre = 0;
}

QLineEdit* Champs_Page::PEdit(int numero) const
{
    if (numero < 1 || size_t(numero) > m_champs.size())
        return nullptr;
    return m_champs[size_t(numero - 1)].PEdit.data();
}

void Champs_Page::Place(int defilement)
{
    // A packet hidden while its overlays move repaints once, whole, when
    // shown again, instead of once for each; the one holding the keyboard
    // stays shown, so that typing goes on.
    QWidget* focus = QApplication::focusWidget();
    for (const QPointer<QWidget>& p : m_paquets) {
        if (!p)
            continue;
        const bool cache = p->isVisible() && !(focus && p->isAncestorOf(focus));
        if (cache)
            p->hide();
        for (QObject* o : p->children())
            if (auto* e = qobject_cast<QLineEdit*>(o))
                e->move(e->x(), int(std::clamp(qint64(e->property("Tag").toInt()) - defilement,
                                               -qint64(Position_Max), qint64(Position_Max))));
        paquetMasque(p);
        if (cache)
            p->show();
    }
}

void Champs_Page::Dessine(QImage& image, const QFont& police, int defilement) const
{
    if (m_champs.empty() || image.isNull())
        return;
    // The painter cannot draw on palette pictures: they go to 24 bits.
    if (image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_RGB888);
    QPainter p(&image);
    p.setFont(police);
    p.setPen(Qt::black);
    const QFontMetrics fm(police);
    for (const Champ& c : m_champs) {
        if (!c.PEdit)
            continue;
        const int x = c.PEdit->x();
        const int y = c.PEdit->y() + 4 + defilement;
        p.drawText(QPoint(x, y + fm.ascent()), c.PEdit->text());
    }
}

Section_Champs Champs_Page::Section(quint8 taille)
{
    Section_Champs section;
    section.Taille_Matrice = taille;
    // The places the fields were made with: a page that is not 900 pixels
    // wide keeps its fields in place through save and reopen.
    for (const Champ& c : m_champs)
        if (c.PEdit)
            section.Champs.push_back(Champ_Lu{c.Left0, c.Top0, c.Width0, c.Hint, c.PEdit->text()});
    m_lignes.clear();
    m_lignes.append(QByteArray::number(section.Taille_Matrice) + '#');
    section.Champs.insert(section.Champs.end(), m_attente.begin(), m_attente.end());
    for (const Champ_Lu& c : section.Champs)
        m_lignes.append(Ligne_Champ(c.Left, c.Top, c.Width, c.Kind, c.Text));
    return section;
}

} // namespace cerfa
