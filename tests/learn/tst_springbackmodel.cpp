// The springback model without windows.
#include "core/springbackmodel.h"
#include "support/numberkit.h"
#include "workshop.h"

#include <QTest>

class SpringbackModelTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of any test function.
    void initTestCase() { testkit::useItalianNumbers(); }
};

// Creates a QCoreApplication, so no display is needed but widgets cannot be used.
QTEST_GUILESS_MAIN(SpringbackModelTest)
#include "tst_springbackmodel.moc"
