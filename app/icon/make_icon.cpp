// Writes the program icon file from its pixel text: one 16-colour image per "size N" block.
// Usage: make_icon <pixel text> <icon file>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The standard 16-colour palette, in its usual order; a letter per colour.
constexpr std::string_view Letters = "KMgONPTSDRGYBFAW";
// Written as 0xRRGGBB. A colour stands at the same index as its letter in Letters: R is the tenth
// letter, so it is entry 9, 0xFF0000.
constexpr std::array<std::uint32_t, 16> Palette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr char Transparent = '.';

// Rows run from top to bottom. Once Read has succeeded there are Size of them, each Size
// characters long, and Encode indexes them without checking.
struct Image {
    int Size = 0;
    std::vector<std::string> Rows;
};

// Low byte first, as the icon format wants it: 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& Out, unsigned V) {
    Out.push_back(static_cast<std::uint8_t>(V & 0xFF));
    Out.push_back(static_cast<std::uint8_t>((V >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& Out, std::uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// Bitmap rows are padded to whole groups of 32 bits: 16 pixels take 8 bytes at 4 bits each, and 4
// bytes in the mask, though 2 would hold them.
int RowBytes(int Bits) {
    return (Bits + 31) / 32 * 4;
}

// A BITMAPINFOHEADER with the palette, then the colour bits and the mask, both bottom-up; a
// transparent pixel is black under a set mask bit.
std::vector<std::uint8_t> Encode(const Image& Img) {
    const int N = Img.Size;
    const int ColourRow = RowBytes(N * 4), MaskRow = RowBytes(N);
    std::vector<std::uint8_t> Out;
    Put32(Out, 40);
    Put32(Out, static_cast<std::uint32_t>(N));
    Put32(Out, static_cast<std::uint32_t>(2 * N)); // colour bits and mask together
    Put16(Out, 1);
    Put16(Out, 4);
    Put32(Out, 0);
    // The bytes of colour bits and mask without header and palette; for size 16 that is (8 + 4) *
    // 16 = 192.
    Put32(Out, static_cast<std::uint32_t>((ColourRow + MaskRow) * N));
    // Resolution and colour counts; a count of zero means the full 16 colours that 4 bits allow.
    for (int I = 0; I < 4; ++I)
        Put32(Out, 0);
    for (std::uint32_t C : Palette) {
        // A palette entry is stored as blue, green, red and a zero byte.
        Out.push_back(static_cast<std::uint8_t>(C & 0xFF));
        Out.push_back(static_cast<std::uint8_t>((C >> 8) & 0xFF));
        Out.push_back(static_cast<std::uint8_t>((C >> 16) & 0xFF));
        Out.push_back(0);
    }
    for (int Y = N - 1; Y >= 0; --Y) {
        std::vector<std::uint8_t> Row(static_cast<std::size_t>(ColourRow), 0);
        for (int X = 0; X < N; ++X) {
            char Ch = Img.Rows[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)];
            // The search cannot fail, since Read has refused every other character.
            auto Index = Ch == Transparent ? 0u : static_cast<unsigned>(Letters.find(Ch));
            // Two pixels share a byte, the left one in the high half: R (9) followed by W (15)
            // gives 0x9F.
            Row[static_cast<std::size_t>(X / 2)] |=
                static_cast<std::uint8_t>(X % 2 == 0 ? Index << 4 : Index);
        }
        Out.insert(Out.end(), Row.begin(), Row.end());
    }
    for (int Y = N - 1; Y >= 0; --Y) {
        std::vector<std::uint8_t> Row(static_cast<std::size_t>(MaskRow), 0);
        for (int X = 0; X < N; ++X)
            if (Img.Rows[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)] == Transparent)
                Row[static_cast<std::size_t>(X / 8)] |= static_cast<std::uint8_t>(0x80 >> (X % 8));
        Out.insert(Out.end(), Row.begin(), Row.end());
    }
    return Out;
}

// Fills Images in file order. On failure it returns false with the reason in Error, and Images may
// then hold a part of the file.
bool Read(std::istream& In, std::vector<Image>& Images, std::string& Error) {
    std::string Line;
    int LineNo = 0;
    while (std::getline(In, Line)) {
        ++LineNo;
        if (Line.empty() || Line[0] == '#')
            continue;
        if (Line.rfind("size ", 0) == 0) {
            Image Img;
            auto Digits = std::string_view(Line).substr(5);
            auto [End, Ec] =
                std::from_chars(Digits.data(), Digits.data() + Digits.size(), Img.Size);
            // Anything after the digits, as in "16x", counts as no number; zero sends it to the
            // range error below.
            if (Ec != std::errc() || End != Digits.data() + Digits.size())
                Img.Size = 0;
            // Width and height get one byte each in the icon's directory, which limits the size to
            // 255.
            if (Img.Size < 1 || Img.Size > 255) {
                Error = "line " + std::to_string(LineNo) + ": size out of range";
                return false;
            }
            Images.push_back(Img);
            continue;
        }
        // A row needs a "size" line before it and an image that still lacks rows.
        if (Images.empty() || static_cast<int>(Images.back().Rows.size()) == Images.back().Size) {
            Error = "line " + std::to_string(LineNo) + ": pixels outside an image";
            return false;
        }
        if (static_cast<int>(Line.size()) != Images.back().Size) {
            Error = "line " + std::to_string(LineNo) + ": row of the wrong width";
            return false;
        }
        for (char Ch : Line)
            if (Ch != Transparent && Letters.find(Ch) == std::string_view::npos) {
                Error = "line " + std::to_string(LineNo) + ": unknown colour '" + Ch + "'";
                return false;
            }
        Images.back().Rows.push_back(Line);
    }
    // Checked at the end because a new "size" line may begin while the image before it is still
    // short.
    for (const Image& Img : Images)
        if (static_cast<int>(Img.Rows.size()) != Img.Size) {
            Error = "an image of size " + std::to_string(Img.Size) + " is short of rows";
            return false;
        }
    if (Images.empty()) {
        Error = "no image";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_icon <pixel text> <icon file>\n";
        return 2;
    }
    std::ifstream In(argv[1]);
    if (!In) {
        std::cerr << "make_icon: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Image> Images;
    std::string Error;
    if (!Read(In, Images, Error)) {
        std::cerr << "make_icon: " << argv[1] << ": " << Error << "\n";
        return 1;
    }

    std::vector<std::uint8_t> Out;
    Put16(Out, 0);
    Put16(Out, 1); // an icon, not a cursor
    Put16(Out, static_cast<unsigned>(Images.size()));
    std::vector<std::vector<std::uint8_t>> Bitmaps;
    // The bitmaps follow the 6 bytes of header and 16 for each directory entry, so with two images
    // the first one starts at 38.
    std::uint32_t Offset = static_cast<std::uint32_t>(6 + 16 * Images.size());
    for (const Image& Img : Images) {
        // Encoded before its entry is written, because the entry states the bitmap's length.
        Bitmaps.push_back(Encode(Img));
        Out.push_back(static_cast<std::uint8_t>(Img.Size));
        Out.push_back(static_cast<std::uint8_t>(Img.Size));
        // The number of colours, then a reserved zero; after them one plane and 4 bits per pixel,
        // as in the bitmap's own header.
        Out.push_back(16);
        Out.push_back(0);
        Put16(Out, 1);
        Put16(Out, 4);
        Put32(Out, static_cast<std::uint32_t>(Bitmaps.back().size()));
        Put32(Out, Offset);
        Offset += static_cast<std::uint32_t>(Bitmaps.back().size());
    }
    // In the same order as the entries, or the offsets written above would point at the wrong
    // images.
    for (const auto& B : Bitmaps)
        Out.insert(Out.end(), B.begin(), B.end());

    std::ofstream File(argv[2], std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(Out.data()), static_cast<std::streamsize>(Out.size()));
    // A file that could not be opened stays in a failed state, so this one test covers opening and
    // writing.
    if (!File.flush()) {
        std::cerr << "make_icon: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
