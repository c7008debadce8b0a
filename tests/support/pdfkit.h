// What a PDF file the program printed holds, through poppler's tools.
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testkit {

// The text of a PDF file laid out as on the page; ligatures (the "fi" of
// "rifilo") as their letters.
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

// Whether the file's pages draw anything with transparency: a soft mask or
// an alpha below 1 in a graphics state.
inline bool drawsTransparency(const QString& file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = pdf.readAll();
    static const QRegularExpression shown(QStringLiteral("/(CA|ca) +0?\\.[0-9]|/SMask\\s+(?!/None)"));
    return shown.match(QString::fromLatin1(bytes)).hasMatch();
}

// The fonts of a PDF file, one line each as pdffonts lists them; nothing
// when it has none or pdffonts could not tell.
inline QStringList fonts(const QString& file)
{
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {file});
    if (!pdffonts.waitForFinished(30000) || pdffonts.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
}

}  // namespace testkit
