// The operator's manual in the program: F1 in each window opens the guide
// at that window's section, "guida" at the contents; the search finds a
// word and moves on through the pages; there is one guide window, and "fine"
// closes it with the others. Every page and anchor the program opens, and
// every link between the pages, is in the manual.
#include "guide/guide.h"
#include "support/testkit.h"

#include <QDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using namespace testkit;

namespace {

const QString kGuide = QStringLiteral("frmguida");

QTextBrowser* pageShown() { return control<QTextBrowser>(kGuide, QStringLiteral("pagina")); }

// Presses a key in a window as the operator does: the window active, the key
// to the control that has the focus.
void press(const QString& windowName, Qt::Key key)
{
    QWidget* w = window(windowName);
    QVERIFY2(w, qPrintable(windowName));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w, 1000));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == w ? focused : w, key);
}

// The manual as the program holds it: each page's anchors and links.
struct Page {
    QStringList anchors;
    QStringList links;
};
QHash<QString, Page> manual()
{
    QHash<QString, Page> pages;
    const QDir folder(QStringLiteral(":/manuale"));
    for (const QString& name : folder.entryList({QStringLiteral("*.html")})) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QTextDocument document;
        document.setHtml(QString::fromUtf8(file.readAll()));
        Page& page = pages[name];
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto part = block.begin(); !part.atEnd(); ++part) {
                const QTextCharFormat format = part.fragment().charFormat();
                page.anchors << format.anchorNames();
                if (format.isAnchor() && !format.anchorHref().isEmpty())
                    page.links << format.anchorHref();
            }
    }
    return pages;
}

// Whether the text at an anchor shows in the page's view.
bool anchorInView(QTextBrowser* browser, const QString& anchor)
{
    QTextDocument* document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto part = block.begin(); !part.atEnd(); ++part)
            if (part.fragment().charFormat().anchorNames().contains(anchor)) {
                QTextCursor at(document);
                at.setPosition(part.fragment().position());
                return browser->viewport()->rect().contains(browser->cursorRect(at).center());
            }
    return false;
}

}  // namespace

class GuideTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void f1OpensTheWindowsSection_data();
    void f1OpensTheWindowsSection();
    void theButtonOpensTheContents();
    void searchFindsAWordAndMovesOn();
    void oneGuideWindowThatFineCloses();
    void everyTopicAndLinkIsInTheManual();

private:
    std::unique_ptr<WorkingFolder> folder;
    std::unique_ptr<Shell> app;
};

void GuideTest::init()
{
    folder = std::make_unique<WorkingFolder>();
    app = startProgram();
}

void GuideTest::cleanup()
{
    app.reset();
    settle();
    folder.reset();
}

void GuideTest::f1OpensTheWindowsSection_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("main window") << "Eingang"
                                 << "principale.html"
                                 << "eingang";
    QTest::newRow("notice") << "hinweis"
                            << "principale.html"
                            << "hinweis";
    QTest::newRow("material") << "frmm"
                              << "attrezzaggio.html"
                              << "frmm";
    QTest::newRow("machines and their list") << "frmmas"
                                             << "attrezzaggio.html"
                                             << "frmmas";
    QTest::newRow("rolls and their list") << "frmrol"
                                          << "attrezzaggio.html"
                                          << "frmrol";
    QTest::newRow("arc meters and their list") << "frmwkz"
                                               << "attrezzaggio.html"
                                               << "frmwkz";
    QTest::newRow("bending radius") << "frmradius"
                                    << "curvatura.html"
                                    << "frmradius";
    QTest::newRow("helix") << "FRMWENDEL"
                           << "elicoide.html"
                           << "frmwendel";
    QTest::newRow("print sheet") << "frmdruck"
                                 << "stampa.html"
                                 << "frmdruck";
    QTest::newRow("arc and cut") << "frmarco"
                                 << "arco.html"
                                 << "frmarco";
    QTest::newRow("measured pieces") << "frmpezzi"
                                     << "pezzi.html"
                                     << "frmpezzi";
    QTest::newRow("bending plan") << "frmpiano"
                                  << "piano.html"
                                  << "frmpiano";
    QTest::newRow("the guide itself") << "frmguida"
                                      << "indice.html"
                                      << "indice";
}

void GuideTest::f1OpensTheWindowsSection()
{
    QFETCH(QString, window);
    QFETCH(QString, page);
    QFETCH(QString, anchor);
    // The guide shows another page first, so that the key's page is its own.
    click(kMain, QStringLiteral("guida"));
    pageShown()->setSource(QUrl(QStringLiteral("qrc:/manuale/opzioni.html#schermi-piccoli")));
    app->windows().open(window);
    press(window, Qt::Key_F1);
    QTRY_VERIFY(isShown(kGuide));
    QTextBrowser* browser = pageShown();
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/manuale/%1#%2").arg(page, anchor)));
    QVERIFY2(anchorInView(browser, anchor), qPrintable(anchor));
}

void GuideTest::theButtonOpensTheContents()
{
    click(kMain, QStringLiteral("guida"));
    QTRY_VERIFY(isShown(kGuide));
    QCOMPARE(pageShown()->source(), QUrl(QStringLiteral("qrc:/manuale/indice.html#indice")));
    QVERIFY(pageShown()->toPlainText().contains(QStringLiteral("Capitoli")));
    // A link followed and "indice" back.
    pageShown()->setSource(QUrl(QStringLiteral("qrc:/manuale/arco.html#raggio-medio")));
    click(kGuide, QStringLiteral("indice"));
    QCOMPARE(pageShown()->source(), QUrl(QStringLiteral("qrc:/manuale/indice.html#indice")));
}

// Forward from the contents a word the contents do not have lands on the
// first chapter that has it and, again, on its next place; back from there
// it comes to the first place again; a word nowhere is told.
void GuideTest::searchFindsAWordAndMovesOn()
{
    click(kMain, QStringLiteral("guida"));
    QTRY_VERIFY(isShown(kGuide));
    QTextBrowser* browser = pageShown();
    type(kGuide, QStringLiteral("txtcerca"), QStringLiteral("interasse"));
    QTest::keyClick(field(kGuide, QStringLiteral("txtcerca")), Qt::Key_Return);
    QCOMPARE(browser->source().fileName(), QStringLiteral("principale.html"));
    QCOMPARE(browser->textCursor().selectedText().toLower(), QStringLiteral("interasse"));
    QVERIFY(label(kGuide, QStringLiteral("lbtrovato"))->text().contains(QStringLiteral("La finestra principale")));
    const int first = browser->textCursor().position();
    click(kGuide, QStringLiteral("successivo"));
    QCOMPARE(browser->source().fileName(), QStringLiteral("principale.html"));
    QVERIFY(browser->textCursor().position() > first);
    click(kGuide, QStringLiteral("precedente"));
    QCOMPARE(browser->textCursor().position(), first);
    QCOMPARE(browser->textCursor().selectedText().toLower(), QStringLiteral("interasse"));

    type(kGuide, QStringLiteral("txtcerca"), QStringLiteral("zzzinesistente"));
    click(kGuide, QStringLiteral("successivo"));
    QCOMPARE(label(kGuide, QStringLiteral("lbtrovato"))->text(),
             QStringLiteral("\"zzzinesistente\" non si trova nella guida."));
    QCOMPARE(browser->source().fileName(), QStringLiteral("principale.html"));
}

void GuideTest::oneGuideWindowThatFineCloses()
{
    press(kMain, Qt::Key_F1);
    QTRY_VERIFY(isShown(kGuide));
    QWidget* guide = window(kGuide);
    app->windows().open(QStringLiteral("frmarco"));
    press(QStringLiteral("frmarco"), Qt::Key_F1);
    int guides = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        guides += w->objectName() == kGuide;
    QCOMPARE(guides, 1);
    QCOMPARE(window(kGuide), guide);
    QCOMPARE(pageShown()->source().fileName(), QStringLiteral("arco.html"));
    click(kMain, QStringLiteral("ende"));
    settle();
    QVERIFY(!isOpen(kGuide));
    QVERIFY(!isOpen(kMain));
}

// Each topic the program opens is a page with that anchor; each link of a
// page leads to a page of the manual and, where it names one, an anchor of
// that page; every page is reached from the contents.
void GuideTest::everyTopicAndLinkIsInTheManual()
{
    const QHash<QString, Page> pages = manual();
    QVERIFY(pages.contains(QStringLiteral("indice.html")));
    QStringList faults;
    const auto check = [&](const QString& from, const QString& link) {
        const QUrl url(link);
        const QString page = url.path().isEmpty() ? from : url.path();
        if (!pages.contains(page))
            faults << QStringLiteral("%1: no page %2").arg(from, link);
        else if (url.hasFragment() && !pages.value(page).anchors.contains(url.fragment()))
            faults << QStringLiteral("%1: no anchor %2").arg(from, link);
    };
    for (const QString& topic : guideTopics())
        check(QStringLiteral("the program"), topic);
    QSet<QString> reached{QStringLiteral("indice.html")};
    for (auto page = pages.cbegin(); page != pages.cend(); ++page)
        for (const QString& link : page->links) {
            check(page.key(), link);
            if (page.key() == QLatin1String("indice.html"))
                reached << QUrl(link).path();
        }
    for (const QString& page : pages.keys())
        if (!reached.contains(page))
            faults << page + QStringLiteral(": not in the contents");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(guideTopics().size() >= 12);
}

QTEST_MAIN(GuideTest)
#include "tst_guide.moc"
