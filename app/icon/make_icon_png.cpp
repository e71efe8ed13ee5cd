// Writes the program's icons for a freedesktop icon theme from its icon file.
// Usage: make_icon_png <icon file> <theme directory> <size>...
// Each size N goes to <theme directory>/NxN/apps/<name>.png. A size that the icon file holds is
// its own image; another is the largest smaller image scaled up pixel by pixel, so that the
// pixel art stays sharp instead of blurring.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Nearest neighbour: each pixel takes the source pixel under its centre.
QImage ScaleUp(const QImage& Source, int N) {
    const int S = Source.width();
    QImage Out(N, N, QImage::Format_ARGB32);
    for (int Y = 0; Y < N; ++Y)
        for (int X = 0; X < N; ++X)
            Out.setPixel(X, Y, Source.pixel((2 * X + 1) * S / (2 * N), (2 * Y + 1) * S / (2 * N)));
    return Out;
}

int Fail(const QString& Text) {
    std::fprintf(stderr, "make_icon_png: %s\n", qPrintable(Text));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv); // for the image format plugins
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icon_png <icon file> <theme directory> <size>...\n");
        return 2;
    }
    const QString IconFile = QString::fromLocal8Bit(argv[1]);
    const QString ThemeDir = QString::fromLocal8Bit(argv[2]);

    QImageReader Reader(IconFile, "ico");
    std::vector<QImage> Images;
    for (int I = 0; I < Reader.imageCount(); ++I) {
        QImage Image;
        if (!Reader.jumpToImage(I) || (Image = Reader.read()).isNull() ||
            Image.width() != Image.height())
            return Fail(IconFile + QStringLiteral(": cannot read image ") + QString::number(I) +
                        QStringLiteral(": ") + Reader.errorString());
        Images.push_back(Image.convertToFormat(QImage::Format_ARGB32));
    }
    if (Images.empty())
        return Fail(IconFile + QStringLiteral(": no image: ") + Reader.errorString());
    const QImage* Largest = &Images.front();
    for (const QImage& Image : Images)
        if (Image.width() > Largest->width())
            Largest = &Image;

    const QString Name = QFileInfo(IconFile).completeBaseName();
    for (int Arg = 3; Arg < argc; ++Arg) {
        int N = 0;
        const char* End = argv[Arg] + std::strlen(argv[Arg]);
        auto [Stop, Ec] = std::from_chars(argv[Arg], End, N);
        if (Ec != std::errc() || Stop != End || N < 1 || N > 1024)
            return Fail(QStringLiteral("not a size: ") + QString::fromLocal8Bit(argv[Arg]));
        QImage Out;
        for (const QImage& Image : Images)
            if (Image.width() == N)
                Out = Image;
        if (Out.isNull()) {
            // Enlarged from the largest image that fits: scaling down pixel by pixel would drop
            // whole rows of the picture, and smoothly it would blur its letters.
            const QImage* From = nullptr;
            for (const QImage& Image : Images)
                if (Image.width() < N && (From == nullptr || Image.width() > From->width()))
                    From = &Image;
            if (From == nullptr)
                return Fail(IconFile + QStringLiteral(" has no image of size ") +
                            QString::number(N) + QStringLiteral(" or smaller to draw it from"));
            Out = ScaleUp(*From, N);
        }
        const QString Size = QString::number(N);
        const QString Dir =
            ThemeDir + QLatin1Char('/') + Size + QLatin1Char('x') + Size + QStringLiteral("/apps");
        const QString File = Dir + QLatin1Char('/') + Name + QStringLiteral(".png");
        if (!QDir().mkpath(Dir) || !Out.save(File, "png"))
            return Fail(QStringLiteral("cannot write ") + File);
    }
    return 0;
}
