// Checks the committed artwork. The about window's logo must be a 320 x 240 BMP with a
// 256-colour table and strictly well-formed RLE8 pixel data; the application icon a single
// 32 x 32, 16-colour ICO image with a transparency mask, whose pixels never change; the
// desktop icons one PNG for each size of the hicolor theme: below 48 pixels crisp, in the
// icon's 16 colours with no blended pixel, from 48 up antialiased, with partly transparent
// edges and an outline of a dark line and a light one inside it. Qt must read them all as
// the pictures that the artwork generator draws, and the committed files must be what it
// writes today.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kArtworkDir = QStringLiteral(PHONODEX_ARTWORK_DIR);
const QString kLogoPath = kArtworkDir + QStringLiteral("/logo.bmp");
const QString kIconPath = kArtworkDir + QStringLiteral("/phonodex.ico");

// Returns the path of the committed desktop icon of size x size pixels.
QString DesktopIconPath(int size) {
    return kArtworkDir + QStringLiteral("/phonodex-%1.png").arg(size);
}

constexpr int kLogoWidth = 320;
constexpr int kLogoHeight = 240;
constexpr int kIconSize = 32;
// The sizes of the hicolor theme that the desktop icons are drawn at; from kSmoothFrom up
// they are antialiased.
constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kSmoothFrom = 48;

// The window icon as it has always been: the SHA-256 of phonodex.ico, and of its pixels as
// R, G, B, A bytes, rows top-down, hidden pixels 0, 0, 0, 0.
constexpr const char* kIconFileSha256 =
    "a552e383d42961a4d0dc2c2bda19ba072e6045c122e4417f0e8d3efa49251826";
constexpr const char* kIconPixelsSha256 =
    "107b01bef3cd5b3e2510d515a9cd463b958eed6b72cdcdb03cfd136ae2f2f0f8";

// Returns the whole content of the file at path, or an empty array if it cannot be read.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the little-endian unsigned 16-bit value at byte `at` of data.
quint32 U16(const QByteArray& data, int at) {
    return quint8(data[at]) | quint8(data[at + 1]) << 8;
}

// Returns the little-endian 32-bit value at byte `at` of data.
quint32 U32(const QByteArray& data, int at) {
    return U16(data, at) | U16(data, at + 2) << 16;
}

// Runs the artwork generator with args; returns whether it ran and exited with status 0.
bool RunGenerator(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(PHONODEX_PYTHON),
                  QStringList{kArtworkDir + QStringLiteral("/generator/make_artwork.py")} + args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("generator failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A raw picture dumped by the generator: "<kind> W H\n" then its bytes.
struct Dump {
    int width = 0;
    int height = 0;
    QByteArray body;
};

// Returns the dump in file `path` if its first line names `kind`, or an empty Dump.
Dump ReadDump(const QString& path, const QByteArray& kind) {
    const QByteArray data = ReadFile(path);
    const qsizetype newline = data.indexOf('\n');
    const QList<QByteArray> fields = data.left(newline).split(' ');
    if (newline < 0 || fields.size() != 3 || fields[0] != kind) {
        return {};
    }
    return {fields[1].toInt(), fields[2].toInt(), data.mid(newline + 1)};
}

// Returns the number of pixels where a and b differ, both taken as ARGB32; fully
// transparent pixels are equal whatever their colour.
int CountDifferences(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int differences = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            if (p != q && (qAlpha(p) != 0 || qAlpha(q) != 0)) {
                ++differences;
            }
        }
    }
    return differences;
}

// Returns the SHA-256 of image's pixels as R, G, B, A bytes, rows top-down, with every fully
// transparent pixel as 0, 0, 0, 0; in hexadecimal.
QByteArray PixelsSha256(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            const bool hidden = qAlpha(p) == 0;
            for (int channel : {qRed(p), qGreen(p), qBlue(p), qAlpha(p)}) {
                bytes.append(char(hidden ? 0 : channel));
            }
        }
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Returns the pixel's lightness as seen, 0 to 255 (Rec. 601 weights).
int Luma(QRgb p) {
    return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000;
}

// Returns the icon that the generator draws at size x size pixels, as an ARGB32 image, or a
// null image.
QImage GeneratedIcon(const QTemporaryDir& dir, int size = kIconSize) {
    const QString path = dir.filePath(QStringLiteral("icon-%1.raw").arg(size));
    if (!RunGenerator({QStringLiteral("--dump-icon"), path, QStringLiteral("--size"),
                       QString::number(size)})) {
        return {};
    }
    const Dump dump = ReadDump(path, "rgba");
    if (dump.body.size() != qsizetype(dump.width) * dump.height * 4) {
        return {};
    }
    QImage image(dump.width, dump.height, QImage::Format_ARGB32);
    for (int i = 0; i < dump.width * dump.height; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(dump.body.constData()) + 4 * i;
        image.setPixel(i % dump.width, i / dump.width, qRgba(p[0], p[1], p[2], p[3]));
    }
    return image;
}

}  // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The logo's headers: an 8-bit RLE8 bitmap of 320 x 240 with a 256-entry colour table,
    // sizes consistent with the file.
    void logoHeaders() {
        const QByteArray bmp = ReadFile(kLogoPath);
        QVERIFY(bmp.size() > 54);
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        QCOMPARE(U32(bmp, 2), quint32(bmp.size()));
        const quint32 offset = U32(bmp, 10);
        QCOMPARE(U32(bmp, 14), 40u);  // BITMAPINFOHEADER
        QCOMPARE(U32(bmp, 18), quint32(kLogoWidth));
        QCOMPARE(U32(bmp, 22), quint32(kLogoHeight));  // positive: rows bottom-up
        QCOMPARE(U16(bmp, 26), 1u);                    // planes
        QCOMPARE(U16(bmp, 28), 8u);                    // bits per pixel
        QCOMPARE(U32(bmp, 30), 1u);                    // BI_RLE8
        QCOMPARE(U32(bmp, 34), quint32(bmp.size()) - offset);
        QCOMPARE(U32(bmp, 46), 256u);             // colours used
        QCOMPARE(offset, 14u + 40u + 256u * 4u);  // the table fills the gap
    }

    // The RLE8 data decodes strictly (every row exactly 320 pixels then end-of-line, no
    // deltas, absolute blocks of three or more padded to a word, end-of-bitmap as the very
    // last bytes) and gives exactly the generator's pixels.
    void logoRle8IsStrictAndAsDrawn() {
        const QByteArray bmp = ReadFile(kLogoPath);
        QVERIFY(bmp.size() > 54);
        const Dump drawn = loadLogoDump();
        QCOMPARE(drawn.body.size(), 768 + kLogoWidth * kLogoHeight);

        const int end = bmp.size();
        int at = int(U32(bmp, 10));
        QByteArray decoded(kLogoWidth * kLogoHeight, '\0');
        for (int row = kLogoHeight - 1; row >= 0; --row) {
            int x = 0;
            for (;;) {
                QVERIFY2(at + 2 <= end, qPrintable(QString("data ends in row %1").arg(row)));
                const quint8 count = quint8(bmp[at]);
                const quint8 value = quint8(bmp[at + 1]);
                at += 2;
                if (count > 0) {
                    QVERIFY2(x + count <= kLogoWidth, qPrintable(QString("row %1").arg(row)));
                    decoded.replace(row * kLogoWidth + x, count, QByteArray(count, char(value)));
                    x += count;
                } else if (value == 0) {
                    break;  // end of line
                } else {
                    QVERIFY2(value >= 3,
                             qPrintable(QString("escape %1 in row %2").arg(value).arg(row)));
                    QVERIFY(x + value <= kLogoWidth && at + value <= end);
                    decoded.replace(row * kLogoWidth + x, value, bmp.mid(at, value));
                    x += value;
                    at += value + (value & 1);
                }
            }
            QCOMPARE(x, kLogoWidth);
        }
        QCOMPARE(bmp.mid(at), QByteArray("\x00\x01", 2));
        QVERIFY(decoded == drawn.body.mid(768));
    }

    // Qt reads the logo as the generator's indexed picture: same colour table, same indices.
    void qtReadsLogoAsDrawn() {
        const QImage logo(kLogoPath);
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.size(), QSize(kLogoWidth, kLogoHeight));
        QCOMPARE(logo.format(), QImage::Format_Indexed8);
        const Dump drawn = loadLogoDump();
        QCOMPARE(drawn.body.size(), 768 + kLogoWidth * kLogoHeight);

        const auto* body = reinterpret_cast<const uchar*>(drawn.body.constData());
        QList<QRgb> palette;
        for (int i = 0; i < 256; ++i) {
            palette.append(qRgb(body[3 * i], body[3 * i + 1], body[3 * i + 2]));
        }
        QCOMPARE(logo.colorTable(), palette);
        int differences = 0;
        for (int y = 0; y < kLogoHeight; ++y) {
            for (int x = 0; x < kLogoWidth; ++x) {
                differences += logo.pixelIndex(x, y) != body[768 + y * kLogoWidth + x];
            }
        }
        QCOMPARE(differences, 0);
    }

    // The icon file holds one 32 x 32 image of 4 bits per pixel with a 16-colour palette and
    // its AND mask; the mask hides the corners and shows the middle, and every hidden pixel
    // has colour 0, so that drawing it changes nothing under the mask.
    void iconFormat() {
        const QByteArray ico = ReadFile(kIconPath);
        constexpr int kXorBytes = kIconSize * kIconSize / 2;
        constexpr int kMaskRow = 4;  // 32 bits, already a multiple of 4 bytes
        constexpr int kImageBytes = 40 + 16 * 4 + kXorBytes + kIconSize * kMaskRow;
        QCOMPARE(ico.size(), 6 + 16 + kImageBytes);
        QCOMPARE(U16(ico, 0), 0u);
        QCOMPARE(U16(ico, 2), 1u);  // icon
        QCOMPARE(U16(ico, 4), 1u);  // one image
        QCOMPARE(quint8(ico[6]), quint8(kIconSize));
        QCOMPARE(quint8(ico[7]), quint8(kIconSize));
        QCOMPARE(quint8(ico[8]), quint8(16));  // colours
        QCOMPARE(U16(ico, 12), 4u);            // bits per pixel
        QCOMPARE(U32(ico, 14), quint32(kImageBytes));
        QCOMPARE(U32(ico, 18), 22u);

        const int header = 22;
        QCOMPARE(U32(ico, header), 40u);
        QCOMPARE(U32(ico, header + 4), quint32(kIconSize));
        QCOMPARE(U32(ico, header + 8), quint32(2 * kIconSize));  // colour rows + mask rows
        QCOMPARE(U16(ico, header + 14), 4u);
        QCOMPARE(U32(ico, header + 16), 0u);  // uncompressed

        const int xorAt = header + 40 + 16 * 4;
        const int maskAt = xorAt + kXorBytes;
        // Rows are stored bottom-up; returns whether the mask hides pixel (x, y).
        auto hidden = [&](int x, int y) {
            const int row = kIconSize - 1 - y;
            return (quint8(ico[maskAt + row * kMaskRow + x / 8]) >> (7 - x % 8) & 1) != 0;
        };
        auto colour = [&](int x, int y) {
            const int row = kIconSize - 1 - y;
            return quint8(ico[xorAt + row * kIconSize / 2 + x / 2]) >> (x % 2 ? 0 : 4) & 0xF;
        };
        int hiddenCount = 0;
        for (int y = 0; y < kIconSize; ++y) {
            for (int x = 0; x < kIconSize; ++x) {
                if (hidden(x, y)) {
                    ++hiddenCount;
                    QVERIFY2(colour(x, y) == 0, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(hiddenCount > 0 && hiddenCount < kIconSize * kIconSize / 2);
        for (int corner : {0, kIconSize - 1}) {
            QVERIFY(hidden(corner, 0) && hidden(corner, kIconSize - 1));
        }
        QVERIFY(!hidden(kIconSize / 2, kIconSize / 2));
    }

    // Qt reads the icon, through its ICO plugin, as the generator's picture with its
    // transparency, and the desktop PNG has the very same pixels.
    void qtReadsIconAsDrawn() {
        const QImage drawn = GeneratedIcon(dir_);
        QVERIFY(!drawn.isNull());
        const QImage icon(kIconPath);
        QVERIFY2(!icon.isNull(), "no ICO reader: is the qico image plugin installed?");
        QCOMPARE(icon.size(), QSize(kIconSize, kIconSize));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(CountDifferences(icon, drawn), 0);

        const QImage png(DesktopIconPath(kIconSize));
        QCOMPARE(png.size(), QSize(kIconSize, kIconSize));
        QCOMPARE(CountDifferences(png, drawn), 0);
    }

    // Each desktop icon below 48 pixels is the generator's drawing at its size, crisp: every pixel
    // fully transparent or fully opaque in one of the window icon's 16 colours (no scaled or
    // blended pixel); the corners are transparent and the middle shows the picture.
    void desktopIconsAsDrawn_data() {
        QTest::addColumn<int>("size");
        for (int size : kDesktopIconSizes) {
            if (size < kSmoothFrom) {
                QTest::addRow("%d", size) << size;
            }
        }
    }
    void desktopIconsAsDrawn() {
        QFETCH(int, size);
        const QByteArray ico = ReadFile(kIconPath);
        QVERIFY(ico.size() > 22 + 40 + 16 * 4);
        QSet<QRgb> colours;
        for (int i = 0; i < 16; ++i) {
            const int at = 22 + 40 + 4 * i;  // blue, green, red, 0
            colours.insert(qRgb(quint8(ico[at + 2]), quint8(ico[at + 1]), quint8(ico[at])));
        }

        const QImage png = QImage(DesktopIconPath(size)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(png.size(), QSize(size, size));
        int stray = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb p = png.pixel(x, y);
                stray += qAlpha(p) != 0 && (qAlpha(p) != 255 || !colours.contains(p | 0xFF000000));
            }
        }
        QCOMPARE(stray, 0);
        for (int corner : {0, size - 1}) {
            QCOMPARE(qAlpha(png.pixel(corner, size - 1 - corner)), 0);
        }
        for (int at : {size / 4, size / 2, 3 * size / 4}) {  // record, overlap, disc
            QCOMPARE(qAlpha(png.pixel(at, at)), 255);
        }

        const QImage drawn = GeneratedIcon(dir_, size);
        QCOMPARE(drawn.size(), QSize(size, size));
        QCOMPARE(CountDifferences(png, drawn), 0);
    }

    // The window icon keeps its exact pixels: the ICO file byte for byte, the 32-pixel
    // desktop PNG and the generator's 32-pixel drawing pixel for pixel, as they have always
    // been (a change of the drawing that regenerates all three still fails here).
    void windowIconKeepsItsPixels() {
        QCOMPARE(QCryptographicHash::hash(ReadFile(kIconPath), QCryptographicHash::Sha256).toHex(),
                 QByteArray(kIconFileSha256));
        const QImage png(DesktopIconPath(kIconSize));
        QCOMPARE(png.size(), QSize(kIconSize, kIconSize));
        QCOMPARE(PixelsSha256(png), QByteArray(kIconPixelsSha256));
        QCOMPARE(PixelsSha256(GeneratedIcon(dir_)), QByteArray(kIconPixelsSha256));
    }

    // From 48 pixels up each desktop icon is the generator's antialiased drawing: its rim
    // has many partly transparent pixels, and each of them lies at the rim (within two pixels
    // of a fully transparent one), never inside the picture; the middle of the record, of
    // the overlap and of the disc is opaque. Across the rim, from outside in, at the left
    // and top of the record and the right and bottom of the disc, comes a dark pixel (which
    // reads on a light panel) and then, within the outline's width, a light one (which reads
    // on a dark panel).
    void largeIconsAreSmooth_data() {
        QTest::addColumn<int>("size");
        for (int size : kDesktopIconSizes) {
            if (size >= kSmoothFrom) {
                QTest::addRow("%d", size) << size;
            }
        }
    }
    void largeIconsAreSmooth() {
        QFETCH(int, size);
        const QImage png = QImage(DesktopIconPath(size)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(png.size(), QSize(size, size));
        auto alpha = [&](int x, int y) {
            return x < 0 || y < 0 || x >= size || y >= size ? 0 : qAlpha(png.pixel(x, y));
        };
        int partial = 0;
        int inside = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int a = alpha(x, y);
                if (a == 0 || a == 255) {
                    continue;
                }
                ++partial;
                bool nearTransparent = false;
                for (int dy = -2; dy <= 2 && !nearTransparent; ++dy) {
                    for (int dx = -2; dx <= 2 && !nearTransparent; ++dx) {
                        nearTransparent = alpha(x + dx, y + dy) == 0;
                    }
                }
                inside += !nearTransparent;
            }
        }
        QVERIFY2(partial >= 2 * size, qPrintable(QString("%1 partly transparent").arg(partial)));
        QCOMPARE(inside, 0);
        for (int at : {size / 4, size / 2, 3 * size / 4}) {  // record, overlap, disc
            QCOMPARE(alpha(at, at), 255);
        }

        // The record's centre row and column from the left and top edges, the disc's from
        // the right and bottom ones: (start x, start y, step x, step y).
        const int record = size * 23 / 64;  // 11.5 of 32
        const int disc = size * 41 / 64;    // 20.5 of 32
        const int rim = size / 32 + 2;      // the outline's width and a pixel either side
        const int rays[][4] = {
            {0, record, 1, 0}, {record, 0, 0, 1}, {size - 1, disc, -1, 0}, {disc, size - 1, 0, -1}};
        for (const auto& ray : rays) {
            int x = ray[0];
            int y = ray[1];
            while (alpha(x, y) < 128) {
                x += ray[2];
                y += ray[3];
            }
            int dark = -1;
            int light = -1;
            for (int k = 0; k < rim; ++k) {
                const QRgb p = png.pixel(x + k * ray[2], y + k * ray[3]);
                if (dark < 0 && qAlpha(p) >= 128 && Luma(p) < 40) {
                    dark = k;
                } else if (dark >= 0 && qAlpha(p) == 255 && Luma(p) >= 100) {
                    light = k;
                    break;
                }
            }
            QVERIFY2(
                dark >= 0 && light > dark,
                qPrintable(
                    QString("rim at %1,%2: dark %3, light %4").arg(x).arg(y).arg(dark).arg(light)));
        }

        const QImage drawn = GeneratedIcon(dir_, size);
        QCOMPARE(drawn.size(), QSize(size, size));
        QCOMPARE(CountDifferences(png, drawn), 0);
    }

    // The committed files are what the generator writes now, and it writes no other (the
    // PNGs compared by pixels, as their compressed bytes depend on the zlib at hand).
    void committedArtworkIsCurrent() {
        const QString out = dir_.filePath(QStringLiteral("out"));
        QVERIFY(RunGenerator({QStringLiteral("--out"), out}));
        QVERIFY(ReadFile(out + QStringLiteral("/logo.bmp")) == ReadFile(kLogoPath));
        QVERIFY(ReadFile(out + QStringLiteral("/phonodex.ico")) == ReadFile(kIconPath));
        QStringList expected{QStringLiteral("logo.bmp"), QStringLiteral("phonodex.ico")};
        for (int size : kDesktopIconSizes) {
            const QString name = QStringLiteral("phonodex-%1.png").arg(size);
            expected << name;
            const QImage png(out + QLatin1Char('/') + name);
            QVERIFY2(!png.isNull(), qPrintable(name));
            QVERIFY2(CountDifferences(png, QImage(DesktopIconPath(size))) == 0, qPrintable(name));
        }
        QStringList written = QDir(out).entryList(QDir::Files);
        written.sort();
        expected.sort();
        QCOMPARE(written, expected);
    }

private:
    // Returns the generator's raw logo (palette then indices), dumping it on first use.
    Dump loadLogoDump() {
        if (logo_.body.isEmpty()) {
            const QString path = dir_.filePath(QStringLiteral("logo.raw"));
            if (RunGenerator({QStringLiteral("--dump-logo"), path})) {
                logo_ = ReadDump(path, "indexed8");
            }
        }
        return logo_;
    }

    QTemporaryDir dir_;
    Dump logo_;
};

QTEST_MAIN(ArtworkTest)
#include "artwork_test.moc"
