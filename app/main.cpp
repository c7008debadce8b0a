#include "app/commandline.h"
#include "app/wiring.h"
#include "shell/contrast.h"
#include "shell/firstframe.h"
#include "shell/shell.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    answerCommandLine(argc, argv);
    FontConfigReading fonts;  // while the display is connected
    QApplication application(argc, argv);
    fonts.ready();
    const CommandLine choices = readCommandLine(application);
    setUpToolkit();
    // Before the contrast choice, which is kept in the working folder: a
    // start error uses none.
    if (choices.startError)
        return showStartError(*choices.startError);
    if (chooseContrast(choices.contrast))
        setHighContrast(true);
    Shell shell;
    installParts(shell);
    shell.start();
    takeFiles(shell, choices.planFile);
    return QApplication::exec();
}
