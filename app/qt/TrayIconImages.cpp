#include "app/qt/TrayIconImages.h"

#include <QImage>
#include <QPixmap>

namespace {

// Nearest neighbour: each pixel takes the source pixel under its centre.
QImage Enlarged(const QImage& Source, int N) {
    const int S = Source.width();
    QImage Out(N, N, QImage::Format_ARGB32);
    for (int Y = 0; Y < N; ++Y)
        for (int X = 0; X < N; ++X)
            Out.setPixel(X, Y, Source.pixel((2 * X + 1) * S / (2 * N), (2 * Y + 1) * S / (2 * N)));
    return Out;
}

} // namespace

QIcon TrayIconImages(const QIcon& Icon) {
    QIcon Out;
    for (const QSize& Size : Icon.availableSizes())
        Out.addPixmap(Icon.pixmap(Size));
    if (!Icon.availableSizes().contains(QSize(16, 16)))
        return Icon;
    const QImage Small =
        Icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int N = 17; N < 32; ++N)
        Out.addPixmap(QPixmap::fromImage(Enlarged(Small, N)));
    return Out;
}
