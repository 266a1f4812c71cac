// velkor-iconmaker: the program's icon for desktops, drawn by the same code
// as its window icon. Writes a scalable SVG and PNGs of the sizes desktops
// ask for into a folder; with --check, compares that folder's files with
// fresh drawings instead, so that a changed emblem cannot ship stale icons.

#include "artwork.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };
// Channel difference allowed between a stored and a fresh PNG: rounding in
// the rasteriser may differ by a step, a changed picture by far more.
constexpr int kTolerance = 3;

void say(FILE *stream, const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stream);
}

QImage drawPng(int size)
{
    return artwork::programIcon()
        .pixmap(QSize(size, size))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray drawSvg()
{
    QBuffer buffer;
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(256, 256));
    generator.setViewBox(QRectF(0, 0, 256, 256));
    generator.setTitle(QStringLiteral("Velkor"));
    generator.setDescription(QStringLiteral("The Velkor emblem on its tile"));
    {
        QPainter painter(&generator);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(8, 8);
        artwork::drawProgramIcon(painter);
    }
    // The generator gives the size in millimetres; icon themes expect pixels.
    QString svg = QString::fromUtf8(buffer.data());
    static const QRegularExpression size(QStringLiteral(R"(<svg width="[^"]*" height="[^"]*")"));
    svg.replace(size, QStringLiteral(R"(<svg width="256" height="256")"));
    return svg.toUtf8();
}

QString pngName(const QString &id, int size)
{
    return id + u'-' + QString::number(size) + u".png";
}

// The largest channel difference between two pictures; -1 when their sizes
// differ.
int difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({ worst, std::abs(qRed(left[x]) - qRed(right[x])),
                               std::abs(qGreen(left[x]) - qGreen(right[x])),
                               std::abs(qBlue(left[x]) - qBlue(right[x])),
                               std::abs(qAlpha(left[x]) - qAlpha(right[x])) });
        }
    }
    return worst;
}

int write(const QDir &folder, const QString &id)
{
    if (!folder.mkpath(QStringLiteral("."))) {
        say(stderr, u"cannot create " + folder.path());
        return 1;
    }
    for (const int size : kSizes) {
        const QString path = folder.filePath(pngName(id, size));
        if (!drawPng(size).save(path, "PNG")) {
            say(stderr, u"cannot write " + path);
            return 1;
        }
    }
    QFile svg(folder.filePath(id + u".svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(drawSvg()) < 0 || !svg.flush()) {
        say(stderr, u"cannot write " + svg.fileName());
        return 1;
    }
    return 0;
}

int check(const QDir &folder, const QString &id)
{
    QStringList stale;
    for (const int size : kSizes) {
        const QString path = folder.filePath(pngName(id, size));
        const QImage stored = QImage(path).convertToFormat(QImage::Format_ARGB32);
        const int worst = stored.isNull() ? -1 : difference(stored, drawPng(size));
        if (worst < 0 || worst > kTolerance)
            stale.append(path);
    }
    QFile svg(folder.filePath(id + u".svg"));
    if (!svg.open(QIODevice::ReadOnly) || svg.readAll() != drawSvg())
        stale.append(svg.fileName());
    for (const QString &path : std::as_const(stale))
        say(stderr, u"differs from the program's emblem: " + path);
    if (!stale.isEmpty()) {
        say(stderr, u"Remake them with: velkor-iconmaker " + folder.path());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes Velkor's desktop icons into FOLDER, or checks them there."));
    parser.addHelpOption();
    const QCommandLineOption checkOption(
        QStringLiteral("check"), QStringLiteral("Compare FOLDER's icons with fresh drawings."));
    const QCommandLineOption idOption(
        QStringLiteral("id"),
        QStringLiteral("File name of the icons (default %1).").arg(QStringLiteral(VELKOR_APP_ID)),
        QStringLiteral("name"), QStringLiteral(VELKOR_APP_ID));
    parser.addOptions({ checkOption, idOption });
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("The icon folder."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QDir folder(parser.positionalArguments().constFirst());
    const QString id = parser.value(idOption);
    return parser.isSet(checkOption) ? check(folder, id) : write(folder, id);
}
