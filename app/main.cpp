#include "app/commandline.h"
#include "shell/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    answerCommandLine(argc, argv);
    QApplication application(argc, argv);
    refuseUnknownOptions(application);
    QApplication::setStyle(QStringLiteral("Fusion"));
    App app;
    app.start();
    return QApplication::exec();
}
