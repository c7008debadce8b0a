#include "app/commandline.h"

#include "app/laterstarts.h"
#include "shell/desktop.h"
#include "storage/settings.h"
#include "sync/verify.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString kStartError = QStringLiteral("errore-avvio");
const QString kContrast = QStringLiteral("contrasto");
const QString kNoContrast = QStringLiteral("no-contrasto");
const QString kVerify = QStringLiteral("officina-verifica");
const QString kPlan = QStringLiteral("piano");

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Calcolo della discesa del rullo centrale, della lettura dell'archimetro e delle\n"
                       "correzioni per la calandra a tre rulli. Gli archivi (maschine.mdb, walzen.mdb,\n"
                       "test.mdb, pezzi.db) sono nella cartella di lavoro; il menu del desktop avvia il\n"
                       "programma nella cartella dei dati dell'operatore."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kStartError,
                      QStringLiteral("Mostra in una finestra che VELMORA non può partire, e perché, poi termina "
                                     "con stato 1 (senza usare la cartella di lavoro)."),
                      QStringLiteral("motivo")});
    parser.addOption({kContrast, QStringLiteral("Finestre ad alto contrasto: ogni testo spicca dal suo sfondo.\n"
                                                "La scelta vale anche per gli avvii successivi.")});
    parser.addOption({kNoContrast, QStringLiteral("Finestre nei colori abituali (anche per gli avvii successivi).")});
    parser.addOption({kVerify, QStringLiteral("Verifica il collegamento all'officina indicata in velmora.conf della\n"
                                              "cartella di lavoro, elenca le stazioni ed esce; con l'utente\n"
                                              "dell'amministratore crea o aggiorna lo schema se occorre; lo stato di\n"
                                              "uscita dice l'esito (0: pronta).")});
    parser.addOption({kPlan,
                      QStringLiteral("Apre il piano di curvatura (.piano) o il disegno DXF indicato nella finestra\n"
                                     "\"piano di curvatura\"; se VELMORA è già aperto, lo apre lì."),
                      QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("Un piano di curvatura o un disegno DXF da aprire, come con --piano."),
                                 QStringLiteral("[file]"));
    // "-reverse" is one of the toolkit's options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// The file the command line names, as an absolute path; nothing when it
// names none. More than one file ends the program with a message.
std::optional<QString> planFile(const QCommandLineParser& parser)
{
    QStringList files = parser.positionalArguments();
    if (parser.isSet(kPlan))
        files.prepend(parser.value(kPlan));
    if (files.size() > 1) {
        std::fprintf(stderr, "velmora: si apre un file alla volta, non %d: %s\n", int(files.size()),
                     files.join(QStringLiteral(", ")).toLocal8Bit().constData());
        std::exit(1);
    }
    if (files.isEmpty())
        return std::nullopt;
    return QFileInfo(files.front()).absoluteFilePath();
}

}  // namespace

void answerCommandLine(int argc, char** argv)
{
    // A core application reads the arguments without opening a display. It
    // may take some out of its list, so it gets a copy: the window application
    // reads them all again.
    std::vector<char*> arguments(argv, argv + argc + 1);
    QCoreApplication core(argc, arguments.data());
    loadQtTranslations();  // "Usage", "Options" in the operator's language
    QCommandLineParser parser;
    describe(parser);
    // The window toolkit's options that take a value, which the window
    // application takes out of the arguments later: here they must not leave
    // their values for a file.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "session", "style", "stylesheet", "display", "geometry", "title", "name"}) {
        QCommandLineOption toolkit(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        toolkit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(toolkit);
    }
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
    if (parser.isSet(kVerify)) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        const VerifyStatus status = verifyWorkshop(out, err);
        out.flush();
        err.flush();
        std::exit(int(status));
    }
    // Written before any display is needed: without one, the window cannot
    // show the start error and the program ends at its start.
    if (parser.isSet(kStartError)) {
        std::fprintf(stderr, "velmora: VELMORA non può partire. %s\n",
                     parser.value(kStartError).toLocal8Bit().constData());
        return;
    }
    // The program running for the user opens the file, and this start ends.
    if (const std::optional<QString> file = planFile(parser); file && handOverToRunningProgram(*file))
        std::exit(0);
}

CommandLine readCommandLine(const QApplication& application)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
    CommandLine choices;
    for (const QString& name : parser.optionNames()) {  // in the order given
        if (name == kContrast)
            choices.contrast = true;
        else if (name == kNoContrast)
            choices.contrast = false;
    }
    if (parser.isSet(kStartError))
        choices.startError = parser.value(kStartError);
    choices.planFile = planFile(parser);
    return choices;
}

int showStartError(const QString& reason)
{
    QMessageBox message(QMessageBox::Critical, QStringLiteral("VELMORA"), QStringLiteral("VELMORA non può partire."),
                        QMessageBox::Ok);
    message.setObjectName(QStringLiteral("erroreAvvio"));
    message.setInformativeText(reason);
    message.button(QMessageBox::Ok)->setToolTip(QStringLiteral("chiude il messaggio"));
    message.exec();
    return 1;
}

bool chooseContrast(std::optional<bool> choice)
{
    const QString group = QStringLiteral("aspetto");
    if (!choice)
        return readSetting(group, kContrast, false).toBool();
    // A choice that cannot be remembered still holds for this run.
    const QString fault = writeSetting(group, kContrast, *choice);
    if (!fault.isEmpty())
        std::fprintf(stderr, "velmora: la scelta del contrasto vale solo per questo avvio: %s\n", qPrintable(fault));
    return *choice;
}
