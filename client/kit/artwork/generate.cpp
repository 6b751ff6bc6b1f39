// kestrune-artwork: paints the shipped pictures from the SVG sources beside it.
//
//   kestrune-artwork <source folder> <manifest> <output folder>
//
// Each manifest line is "<output> <template> <width> <height> [KEY=value ...]": the template's
// {{KEY}} marks (and {{W}}, {{H}}) are replaced, the SVG is rendered at exactly width x height
// pixels and written as PNG, GIF or ICO by the output's extension. A value holds no blanks;
// "_" in a value stands for a blank.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// GIF89a with one 256-colour frame, LZW-coded. Qt reads GIF but does not write it, and the
// pages of the browser pane name .gif pictures.
class GifWriter {
public:
    static QByteArray Encode(const QImage &source)
    {
        const QImage image =
            source.convertToFormat(QImage::Format_Indexed8, Palette(source), Qt::ThresholdDither | Qt::AvoidDither);
        QByteArray out("GIF89a");
        Word(out, image.width());
        Word(out, image.height());
        out.append(char(0xF7)); // global colour table of 256 entries, 8 bits per primary
        out.append(char(0));
        out.append(char(0));
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
        out.append(char(0x2C));
        Word(out, 0);
        Word(out, 0);
        Word(out, image.width());
        Word(out, image.height());
        out.append(char(0));
        out.append(char(8)); // minimum code size

        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(image.width()) * size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            pixels.insert(pixels.end(), line, line + image.width());
        }
        const QByteArray data = Lzw(pixels);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            out.append(char(n));
            out.append(data.mid(at, n));
        }
        out.append(char(0));
        out.append(char(0x3B));
        return out;
    }

private:
    // The 256 most used colours: flat backgrounds keep their exact colour (the pages' beige
    // must meet the page's own), the edges of text take the nearest.
    static QList<QRgb> Palette(const QImage &source)
    {
        const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x)
                ++counts[line[x] | 0xFF000000u];
        }
        QList<std::pair<int, QRgb>> byUse;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            byUse.append({it.value(), it.key()});
        std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        QList<QRgb> palette;
        for (qsizetype i = 0; i < byUse.size() && i < 256; ++i)
            palette.append(byUse[i].second);
        return palette;
    }

    static void Word(QByteArray &out, int value)
    {
        out.append(char(value & 0xFF));
        out.append(char((value >> 8) & 0xFF));
    }

    static QByteArray Lzw(const std::vector<uint8_t> &pixels)
    {
        constexpr int kClear = 256, kEnd = 257, kFirst = 258, kMax = 4096;
        QByteArray out;
        uint32_t bits = 0;
        int bitCount = 0;
        int codeSize = 9;
        auto put = [&](int code) {
            bits |= uint32_t(code) << bitCount;
            bitCount += codeSize;
            while (bitCount >= 8) {
                out.append(char(bits & 0xFF));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        std::unordered_map<uint32_t, int> dictionary;
        int next = kFirst;
        put(kClear);
        if (pixels.empty()) {
            put(kEnd);
        } else {
            int prefix = pixels[0];
            for (size_t i = 1; i < pixels.size(); ++i) {
                const uint32_t key = (uint32_t(prefix) << 8) | pixels[i];
                if (const auto found = dictionary.find(key); found != dictionary.end()) {
                    prefix = found->second;
                    continue;
                }
                put(prefix);
                if (next < kMax) {
                    dictionary.emplace(key, next++);
                    // The reader widens its codes one entry later than we add them.
                    if (next - 1 == (1 << codeSize))
                        ++codeSize;
                } else {
                    put(kClear);
                    dictionary.clear();
                    next = kFirst;
                    codeSize = 9;
                }
                prefix = pixels[i];
            }
            put(prefix);
            put(kEnd);
        }
        if (bitCount > 0)
            out.append(char(bits & 0xFF));
        return out;
    }
};

bool Render(const QString &sourceFolder, const QString &outputFolder, const QStringList &fields)
{
    const QString output = fields[0];
    const int width = fields[2].toInt();
    const int height = fields[3].toInt();
    QFile file(sourceFolder + "/" + fields[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrune-artwork: cannot read %s\n", qPrintable(file.fileName()));
        return false;
    }
    QString svg = QString::fromUtf8(file.readAll());
    svg.replace("{{W}}", QString::number(width)).replace("{{H}}", QString::number(height));
    for (qsizetype i = 4; i < fields.size(); ++i) {
        const qsizetype eq = fields[i].indexOf('=');
        if (eq <= 0)
            continue;
        QString value = fields[i].mid(eq + 1);
        value.replace('_', ' ');
        svg.replace("{{" + fields[i].left(eq) + "}}", value);
    }
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kestrune-artwork: %s is not valid SVG\n", qPrintable(fields[1]));
        return false;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    const QString path = outputFolder + "/" + output;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "gif") {
        QFile gif(path);
        if (!gif.open(QIODevice::WriteOnly) || gif.write(GifWriter::Encode(image)) < 0) {
            std::fprintf(stderr, "kestrune-artwork: cannot write %s\n", qPrintable(path));
            return false;
        }
        return true;
    }
    if (!image.save(path, suffix == "ico" ? "ICO" : "PNG")) {
        std::fprintf(stderr, "kestrune-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Text in the pictures needs fonts, and fonts need a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrune-artwork <source folder> <manifest> <output folder>\n");
        return 2;
    }
    QFile manifest(QString::fromLocal8Bit(argv[2]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "kestrune-artwork: cannot read %s\n", argv[2]);
        return 1;
    }
    QTextStream lines(&manifest);
    int failures = 0;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 4) {
            std::fprintf(stderr, "kestrune-artwork: bad manifest line: %s\n", qPrintable(line));
            ++failures;
            continue;
        }
        if (!Render(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[3]), fields))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
