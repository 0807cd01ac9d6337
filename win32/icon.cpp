#include "win32/icon.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "res/icon128.h"

namespace win32 {
namespace {

// Pixels as the system's 32-bit colour bitmaps hold them: 0xAARRGGBB,
// rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

std::optional<uint32_t> XpmColour(const char* line, int charsPerPixel) {
    // "<key> c #RRGGBB" or "<key> c None".
    const char* value = std::strstr(line + charsPerPixel, " c ");
    if (value == nullptr) return std::nullopt;
    value += 3;
    if (std::strcmp(value, "None") == 0) return 0x00000000u;
    unsigned rgb = 0;
    if (std::sscanf(value, "#%6x", &rgb) != 1) return std::nullopt;
    return 0xFF000000u | rgb;
}

// The XPM of res/: the header line, the colour lines, the pixel rows.
std::optional<Picture> ParseXpm(const char* const* xpm, size_t lines) {
    Picture picture;
    int colours = 0;
    int charsPerPixel = 0;
    if (lines < 1 || std::sscanf(xpm[0], "%d %d %d %d", &picture.width, &picture.height, &colours, &charsPerPixel) != 4 ||
        charsPerPixel != 1 || lines != 1 + static_cast<size_t>(colours + picture.height)) {
        return std::nullopt;
    }
    std::map<char, uint32_t> palette;
    for (int i = 0; i < colours; ++i) {
        const char* line = xpm[1 + i];
        const std::optional<uint32_t> colour = XpmColour(line, charsPerPixel);
        if (!colour) return std::nullopt;
        palette[line[0]] = *colour;
    }
    for (int row = 0; row < picture.height; ++row) {
        const char* line = xpm[1 + colours + row];
        if (std::strlen(line) != static_cast<size_t>(picture.width)) return std::nullopt;
        for (int column = 0; column < picture.width; ++column) {
            const auto found = palette.find(line[column]);
            if (found == palette.end()) return std::nullopt;
            picture.pixels.push_back(found->second);
        }
    }
    return picture;
}

// The AND mask: set where the picture is transparent. Systems that draw the
// alpha channel ignore it; the others need it. Rows of whole 16-bit words.
std::vector<uint8_t> MaskBits(const Picture& picture) {
    const size_t stride = static_cast<size_t>((picture.width + 15) / 16 * 2);
    std::vector<uint8_t> bits(stride * static_cast<size_t>(picture.height), 0);
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(row * picture.width + column)];
            if ((pixel >> 24) == 0) {
                bits[static_cast<size_t>(row) * stride + static_cast<size_t>(column / 8)] |=
                    static_cast<uint8_t>(0x80u >> (column % 8));
            }
        }
    }
    return bits;
}

HICON MakeIcon(const Picture& picture) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = picture.width;
    header.bV5Height = -picture.height;  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) return nullptr;
    std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
    HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, MaskBits(picture).data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);  // copies both bitmaps
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace

HICON ProgramIcon() {
    static const HICON icon = [] {
        const std::optional<Picture> picture = ParseXpm(kIcon128Xpm, std::size(kIcon128Xpm));
        return picture ? MakeIcon(*picture) : nullptr;
    }();
    return icon;
}

}  // namespace win32
