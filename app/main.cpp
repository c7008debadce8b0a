#include "app/wiring.h"
#include "shell/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    App app;
    installParts(app);
    app.start();
    return QApplication::exec();
}
