#include "app/commandline.h"

#include "shell/desktop.h"
#include "storage/settings.h"
#include "sync/verify.h"

#include <QApplication>
#include <QCommandLineParser>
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
    // "-reverse" is one of the toolkit's options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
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
    if (parser.isSet(kStartError))
        std::fprintf(stderr, "velmora: VELMORA non può partire. %s\n",
                     parser.value(kStartError).toLocal8Bit().constData());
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
