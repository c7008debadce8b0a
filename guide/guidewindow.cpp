/*
 * Shows one manual page at a time in a text browser and searches the whole manual for a word.
 * Buttons, links and topics change the page through the browser's source, and each change of
 * source clears the message label. A search tries the browser's own document first, then loads the
 * chapters one by one into a scratch document and moves the browser only when one has the word.
 * The chapter order comes from the links of the contents page.
 */
#include "guide/guidewindow.h"

#include "core/steps.h"
#include "shell/shell.h"

#include <QFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>

namespace {

const FormSettings kSettings{"frmguida", QStringLiteral("guida"), 7800, 11400, QColor(128, 128, 255)};

// The code below finds these controls by name, so a name changes in both places. The tab numbers,
// not the list order, put the search field first, then "successivo" before "precedente".
const std::vector<Control> kControls = {
    {Kind::Button, "indice", QStringLiteral("indice"), 120, 120, 1095, 375, "bg=window tab=4", "",
     QStringLiteral("torna all'indice della guida")},
    {Kind::Label, "lbcerca", QStringLiteral("cerca:"), 1320, 180, 615, 255},
    {Kind::Field, "txtcerca", "", 1920, 165, 2535, 285, "bg=window fg=windowtext text max=60 tab=0", "",
     QStringLiteral("parola da cercare nella guida; Invio cerca la successiva")},
    {Kind::Button, "precedente", QStringLiteral("precedente"), 4560, 120, 1335, 375, "bg=window tab=2", "",
     QStringLiteral("cerca la parola più indietro")},
    {Kind::Button, "successivo", QStringLiteral("successivo"), 6000, 120, 1335, 375, "bg=window tab=1", "",
     QStringLiteral("cerca la parola più avanti")},
    {Kind::Label, "lbtrovato", "", 1320, 555, 6360, 255, "hidden"},  // shown while it tells something
    {Kind::Browser, "pagina", QStringLiteral("manuale dell'operatore"), 120, 900, 7560, 9840, "pt=9.6 tab=3"},
    {Kind::Button, "Command1", "OK", 6840, 10860, 855, 375, "bg=0,255,0 tab=5"},
};

// Takes a bare file name such as "arco.html"; an anchor would become part of the resource path and
// the open would fail.
QString readPage(const QString& page)
{
    QFile file(QStringLiteral(":/manuale/") + page);
    if (!file.open(QIODevice::ReadOnly))
        failStep();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The same resources that readPage opens under ":/manuale/"; a QUrl needs the qrc scheme for them.
QUrl manualPage(const QString& topic) { return QUrl(QStringLiteral("qrc:/manuale/") + topic); }

QStringList manualChapters()
{
    // Built at the first call and kept, so the contents page is parsed once per run.
    static const QStringList chapters = [] {
        QStringList pages{QStringLiteral("indice.html")};
        QTextDocument contents;
        Steps step;
        step([&] { contents.setHtml(readPage(pages.first())); });
        for (QTextBlock block = contents.begin(); block.isValid(); block = block.next())
            for (auto part = block.begin(); !part.atEnd(); ++part) {
                const QTextCharFormat format = part.fragment().charFormat();
                // The path drops the anchor: "arco.html#frmarco" gives "arco.html", and a link
                // within the page, "#indice", gives an empty path and is passed over. Further
                // links to a listed page add nothing, so the first link sets its place.
                const QString page = QUrl(format.anchorHref()).path();
                if (format.isAnchor() && !page.isEmpty() && !pages.contains(page))
                    pages << page;
            }
        return pages;
    }();
    return chapters;
}

GuideWindow::GuideWindow(Shell& shell) : Form(kSettings, kControls), shell_(shell)
{
    QTextBrowser* page = browser();
    // The word found stays marked while the search field has the focus.
    QPalette palette = page->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    page->setPalette(palette);
    connect(page, &QTextBrowser::sourceChanged, this, [this] { tell({}); });

    connect(field("txtcerca"), &QLineEdit::returnPressed, this, [this] { find(true); });
    connect(button("successivo"), &QPushButton::clicked, this, [this] { find(true); });
    connect(button("precedente"), &QPushButton::clicked, this, [this] { find(false); });
    connect(button("indice"), &QPushButton::clicked, this, [this] { showTopic(QStringLiteral("indice.html#indice")); });
    // "OK": closes the guide.
    connect(button("Command1"), &QPushButton::clicked, this,
            [this] { shell_.windows().close(QStringLiteral("frmguida")); });
}

QTextBrowser* GuideWindow::browser() const
{
    auto* page = qobject_cast<QTextBrowser*>(control("pagina"));
    if (!page)
        failStep();
    return page;
}

void GuideWindow::showTopic(const QString& topic) { browser()->setSource(manualPage(topic)); }

void GuideWindow::tell(const QString& text)
{
    setText("lbtrovato", text);
    control("lbtrovato")->setVisible(!text.isEmpty());
}

// The word from the mark on, forward or back; where the page has it no
// more, in the next pages in the order of the contents (the previous ones,
// going back), and last in this page again from its other end.
void GuideWindow::find(bool forward)
{
    const QString word = text("txtcerca").trimmed();
    if (word.isEmpty()) {
        tell(QStringLiteral("Scrivere la parola da cercare."));
        return;
    }
    QTextBrowser* page = browser();
    // With neither case nor whole-word flags, "arco" also matches "Arco" and the inside of longer
    // words.
    const QTextDocument::FindFlags flags = forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
    if (page->find(word, flags)) {
        tell({});
        return;
    }
    const QStringList chapters = manualChapters();
    const QString shown = page->source().fileName();
    const int count = int(chapters.size());
    // A page the contents do not link to gives -1 and counts as the contents page.
    const int at = std::max(0, int(chapters.indexOf(shown)));
    for (int step = 1; step <= count; ++step) {
        // Adding count keeps the index from going negative: with 9 chapters, going back from 0
        // gives -1, then 8, the last one. The final step, equal to count, returns to the starting
        // chapter.
        const QString chapter = chapters.at(((forward ? at + step : at - step) % count + count) % count);
        QTextDocument document;
        Steps read;
        read([&] { document.setHtml(readPage(chapter)); });
        const QTextCursor found = document.find(word, forward ? 0 : document.characterCount() - 1, flags);
        if (found.isNull())
            continue;
        if (chapter != shown)
            page->setSource(manualPage(chapter));
        // The cursor found belongs to the scratch document, so only its positions carry over; they
        // fit because both documents come from the same page. Keeping the anchor selects the word,
        // and the next search goes on from that selection.
        QTextCursor mark(page->document());
        mark.setPosition(found.anchor());
        mark.setPosition(found.position(), QTextCursor::KeepAnchor);
        page->setTextCursor(mark);
        page->ensureCursorVisible();
        // Must follow setSource, whose sourceChanged signal would otherwise wipe the message.
        tell(chapter == shown ? QString()
                              : QStringLiteral("Trovato nel capitolo \"%1\".")
                                    .arg(document.metaInformation(QTextDocument::DocumentTitle)));
        return;
    }
    tell(QStringLiteral("\"%1\" non si trova nella guida.").arg(word));
}
