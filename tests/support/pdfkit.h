// What the print tests read in a PDF file: its text, its page-sized
// pictures and what of it is drawn with transparency, through poppler's
// tools (poppler-utils).
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testkit {

// The text of a PDF file; ligatures (the "fi" of "rifilo") as their letters.
inline QString pdfText(const QString& file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return QStringLiteral("<pdftotext did not finish>");
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The images of a PDF file that cover half the page's width or height or
// more, as pdfimages lists them; "<pdfimages failed>" when it could not tell.
inline QStringList pageSizedImages(const QString& file)
{
    QProcess pdfimages;
    pdfimages.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    if (!pdfimages.waitForFinished(30000) || pdfimages.exitCode() != 0)
        return {QStringLiteral("<pdfimages failed>")};
    const QStringList lines = QString::fromUtf8(pdfimages.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2 || !lines[0].startsWith(QLatin1String("page")))
        return {QStringLiteral("<pdfimages failed>")};
    QStringList large;
    for (const QString& line : lines.mid(2)) {
        const QStringList c = line.simplified().split(QLatin1Char(' '));
        if (c.size() < 14)
            continue;
        // Columns: page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        const double inchesWide = c[3].toDouble() / c[12].toDouble(), inchesHigh = c[4].toDouble() / c[13].toDouble();
        if (inchesWide >= 8.27 / 2 || inchesHigh >= 11.69 / 2)
            large << line;
    }
    return large;
}

// What of a PDF file is drawn with transparency: the opacities below 1 of
// its graphics states and the soft masks of its pictures, which a printer's queue turning the
// page into PostScript could only render as one picture of the whole page.
// Qt writes these dictionaries uncompressed.
inline QStringList transparencies(const QString& file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    const QString raw = QString::fromLatin1(pdf.readAll());
    QStringList found;
    static const QRegularExpression opacity(QStringLiteral("/(ca|CA)\\s+([0-9.]+)"));
    for (auto it = opacity.globalMatch(raw); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toDouble() < 1)
            found << m.captured(0);
    }
    static const QRegularExpression mask(QStringLiteral("/SMask\\s+\\d+\\s+\\d+\\s+R"));
    if (raw.contains(mask))
        found << QStringLiteral("/SMask");
    return found;
}

// The fonts of a PDF file, one line each as pdffonts lists them; nothing
// when it has none.
inline QStringList fonts(const QString& file)
{
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {file});
    if (!pdffonts.waitForFinished(30000) || pdffonts.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
}

}  // namespace testkit
