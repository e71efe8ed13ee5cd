// The icons that a desktop shows for the program: its own two images at their sizes, the sizes
// between them (a panel's 22 and 24) the 16 x 16 image enlarged pixel by pixel, without blur, and
// the larger sizes the 32 x 32 image so enlarged.
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ThemeIcons, AreTheProgramsOwnImagesAndSharpEnlargementsOfTheLargest) {
    QImageReader Reader(QStringLiteral(GOMONETS_ICON_FILE), "ico");
    std::map<int, QImage> Own;
    for (int I = 0; I < Reader.imageCount() && Reader.jumpToImage(I); ++I) {
        QImage Image = Reader.read().convertToFormat(QImage::Format_ARGB32);
        Own[Image.width()] = Image;
    }
    ASSERT_EQ(Own.size(), 2u);
    ASSERT_TRUE(Own.count(16) && Own.count(32));

    for (int N : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(N);
        const QString Size = QString::number(N);
        const QString File = QStringLiteral(GOMONETS_THEME_ICONS_DIR "/") + Size +
                             QLatin1Char('x') + Size + QStringLiteral("/apps/gomonets.png");
        QImage Icon(File, "png");
        ASSERT_FALSE(Icon.isNull()) << File.toStdString();
        ASSERT_EQ(Icon.size(), QSize(N, N));
        ASSERT_TRUE(Icon.hasAlphaChannel());
        Icon = Icon.convertToFormat(QImage::Format_ARGB32);

        // Every pixel is the source pixel under its centre: no blended colour, and the clear
        // pixels stay clear.
        const QImage& Source = Own.count(N) ? Own[N] : N < 32 ? Own[16] : Own[32];
        const int S = Source.width();
        int Wrong = 0;
        for (int Y = 0; Y < N; ++Y)
            for (int X = 0; X < N; ++X) {
                QRgb Got = Icon.pixel(X, Y);
                QRgb Want = Source.pixel((2 * X + 1) * S / (2 * N), (2 * Y + 1) * S / (2 * N));
                Wrong += !(Got == Want || (qAlpha(Got) == 0 && qAlpha(Want) == 0));
            }
        EXPECT_EQ(Wrong, 0);
    }
}

} // namespace
