/* The floor of the batch export as a whole process: the least a program can
 * do to turn a chart file into the same kind of picture. It reads the file in
 * one read, finds the star lines after the frame line and the line after it,
 * reads their four integers and keeps each legend as a view into the read
 * block, orders the stars by magnitude with a counting sort that moves four
 * arrays, maps them onto a 640 x 480 page of colour indices, draws each as a
 * black-ringed white disc of a size by magnitude (row spans), with --labels
 * an 8 x 8 cell per legend character, and writes an 8-bit paletted PNG with
 * the export's settings (no row filter, run-length deflate).
 *
 * The cells hold a made-up pattern of about half their pixels, unless --font
 * names skyplot's glyph art (skyplot/lyralph.txt): then each character is its
 * 5 x 8 glyph there, XORed in light cyan with an 8-pixel advance as skyplot
 * stamps it, so the picture is as busy as skyplot's and its PNG as costly.
 *
 *   minimal_export [--labels [--font lyralph.txt]] CHART.CHT OUT.png
 */
#include <ctype.h>
#include <fcntl.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

enum { kWidth = 640, kHeight = 480, kMaxStars = 32767, kLargestRadius = 10 };

static uint8_t page[kHeight][kWidth];

static const char* readInteger(const char* p, const char* end, int32_t* out) {
    int negative = 0;
    int32_t value = 0;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
    }
    *out = negative ? -value : value;
    return p;
}

static void span(int y, int left, int right, uint8_t colour) {
    if (y < 0 || y >= kHeight) {
        return;
    }
    if (left < 0) {
        left = 0;
    }
    if (right >= kWidth) {
        right = kWidth - 1;
    }
    if (left <= right) {
        memset(&page[y][left], colour, (size_t)(right - left + 1));
    }
}

/* Half widths of a disc of each radius, row by row. */
static int halfWidth[kLargestRadius + 2][kLargestRadius + 2];

static void disc(int x, int y, int r, uint8_t colour) {
    for (int dy = -r; dy <= r; ++dy) {
        const int h = halfWidth[r][dy < 0 ? -dy : dy];
        span(y + dy, x - h, x + h, colour);
    }
}

/* A glyph row as eight colour-index bytes, for every character. */
static uint64_t glyphRows[256][8];

static void makeGlyphs(void) {
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned row = 0; row < 8; ++row) {
            const unsigned bits = (c * 37u + row * 11u) & 0xFFu;
            uint8_t bytes[8];
            for (unsigned bit = 0; bit < 8; ++bit) {
                bytes[bit] = (uint8_t)(((bits >> bit) & 1u) * 14u);
            }
            memcpy(&glyphRows[c][row], bytes, 8);
        }
    }
}

/* Glyphs from the glyph art: "[c]" or "[nnn]", then 8 rows of 5 pixels,
   '.' for none and a hexadecimal colour index for a pixel. */
static int loadGlyphArt(const char* path) {
    FILE* in = fopen(path, "r");
    if (in == NULL) {
        return 0;
    }
    memset(glyphRows, 0, sizeof glyphRows);
    char line[256];
    int code = -1;
    int row = 0;
    while (fgets(line, sizeof line, in) != NULL) {
        if (line[0] == '[') {
            code = line[2] == ']' ? (unsigned char)line[1] : atoi(line + 1);
            row = 0;
        } else if (code >= 0 && code < 256 && row < 8 && (line[0] == '.' || isxdigit((unsigned char)line[0]))) {
            uint8_t bytes[8] = {0};
            for (int x = 0; x < 5 && line[x] != '\0' && line[x] != '\n'; ++x) {
                bytes[x] = line[x] == '.' ? 0 : (uint8_t)strtol((char[]){line[x], 0}, NULL, 16);
            }
            memcpy(&glyphRows[code][row], bytes, 8);
            ++row;
        }
    }
    fclose(in);
    return 1;
}

static void label(int x, int y, const char* text, int length) {
    for (int i = 0; i < length; ++i, x += 8) {
        if (x < 0 || x + 8 > kWidth || y < 0 || y + 8 > kHeight) {
            return;
        }
        const uint64_t* glyph = glyphRows[(unsigned char)text[i]];
        for (int row = 0; row < 8; ++row) {
            if (glyph[row] == 0) {
                continue; /* a row without pixels changes nothing */
            }
            uint64_t screen;
            memcpy(&screen, &page[y + row][x], 8);
            screen ^= glyph[row];
            memcpy(&page[y + row][x], &screen, 8);
        }
    }
}

static void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    FILE* out = (FILE*)png_get_io_ptr(png);
    fwrite(data, 1, length, out);
}

static void noFlush(png_structp png) {
    (void)png;
}

int main(int argc, char** argv) {
    int labels = 0;
    const char* font = NULL;
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "--labels") == 0) {
        labels = 1;
        ++arg;
    }
    if (labels && arg + 1 < argc && strcmp(argv[arg], "--font") == 0) {
        font = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 2) {
        fprintf(stderr, "usage: minimal_export [--labels [--font lyralph.txt]] CHART.CHT OUT.png\n");
        return 2;
    }
    const int fd = open(argv[arg], O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        perror(argv[arg]);
        return 1;
    }
    char* text = malloc((size_t)info.st_size + 1);
    ssize_t got = 0;
    while (got < info.st_size) {
        const ssize_t n = read(fd, text + got, (size_t)(info.st_size - got));
        if (n <= 0) {
            break;
        }
        got += n;
    }
    close(fd);
    const char* end = text + got;

    static int32_t xs[kMaxStars], ys[kMaxStars], mags[kMaxStars];
    static const char* legendAt[kMaxStars];
    static int legendLength[kMaxStars];
    int count = 0;
    int afterFrame = -1; /* lines seen since the frame line */
    for (const char* line = text; line < end && count < kMaxStars;) {
        const char* stop = memchr(line, '\n', (size_t)(end - line));
        if (stop == NULL) {
            stop = end;
        }
        const char* lineEnd = stop > line && stop[-1] == '\r' ? stop - 1 : stop;
        if (afterFrame < 0) {
            const char* p = line;
            while (p < lineEnd && *p == ' ') {
                ++p;
            }
            if (lineEnd - p >= 5 && (memcmp(p, "frame", 5) == 0 ||
                                     (lineEnd - p >= 6 && memcmp(p + 1, "frame", 5) == 0))) {
                afterFrame = 0;
            }
        } else if (++afterFrame >= 2) {
            int32_t code = 0;
            const char* p = readInteger(line, lineEnd, &xs[count]);
            p = readInteger(p + 1, lineEnd, &ys[count]);
            p = readInteger(p + 1, lineEnd, &mags[count]);
            if (p >= lineEnd) {
                break; /* not a star line: the list ends */
            }
            p = readInteger(p + 1, lineEnd, &code);
            legendAt[count] = p < lineEnd ? p + 1 : lineEnd;
            legendLength[count] = (int)(lineEnd - legendAt[count]);
            ++count;
        }
        line = stop + 1;
    }

    /* Counting sort by magnitude, brightest (smallest) first, moving four
       arrays. */
    int32_t lowest = 32767, highest = -32768;
    for (int i = 0; i < count; ++i) {
        lowest = mags[i] < lowest ? mags[i] : lowest;
        highest = mags[i] > highest ? mags[i] : highest;
    }
    const int range = count > 0 ? highest - lowest + 1 : 1;
    int* starts = calloc((size_t)range + 1, sizeof(int));
    for (int i = 0; i < count; ++i) {
        ++starts[mags[i] - lowest + 1];
    }
    for (int k = 1; k <= range; ++k) {
        starts[k] += starts[k - 1];
    }
    int32_t* sx = malloc(sizeof(int32_t) * (size_t)(count + 1));
    int32_t* sy = malloc(sizeof(int32_t) * (size_t)(count + 1));
    int32_t* sm = malloc(sizeof(int32_t) * (size_t)(count + 1));
    const char** sl = malloc(sizeof(char*) * (size_t)(count + 1));
    int* sn = malloc(sizeof(int) * (size_t)(count + 1));
    for (int i = 0; i < count; ++i) {
        const int to = starts[mags[i] - lowest]++;
        sx[to] = xs[i];
        sy[to] = ys[i];
        sm[to] = mags[i];
        sl[to] = legendAt[i];
        sn[to] = legendLength[i];
    }

    /* The extents onto the page, the faintest drawn first. */
    int32_t minX = 0, maxX = 1, minY = 0, maxY = 1;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || sx[i] < minX) minX = sx[i];
        if (i == 0 || sx[i] > maxX) maxX = sx[i];
        if (i == 0 || sy[i] < minY) minY = sy[i];
        if (i == 0 || sy[i] > maxY) maxY = sy[i];
    }
    makeGlyphs();
    if (font != NULL && !loadGlyphArt(font)) {
        perror(font);
        return 1;
    }
    for (int r = 0; r <= kLargestRadius + 1; ++r) {
        for (int dy = 0; dy <= r; ++dy) {
            int h = r;
            while (h * h + dy * dy > r * r) {
                --h;
            }
            halfWidth[r][dy] = h;
        }
    }
    const double scaleX = (double)(kHeight - 20) / (double)(maxX - minX + 1);
    const double scaleY = (double)(kHeight - 20) / (double)(maxY - minY + 1);
    const double scale = scaleX < scaleY ? scaleX : scaleY;
    for (int i = count - 1; i >= 0; --i) {
        const int x = 10 + (int)((sx[i] - minX) * scale);
        const int y = 10 + (int)((sy[i] - minY) * scale);
        const int r = 2 + (int)((highest - sm[i]) * (kLargestRadius - 2) / (range > 1 ? range - 1 : 1));
        disc(x, y, r + 1, 0);
        disc(x, y, r, 15);
        if (labels) {
            label(x + r + 2, y - 4, sl[i], sn[i]);
        }
    }

    static const png_color palette[16] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
        {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    FILE* out = fopen(argv[arg + 1], "wb");
    if (out == NULL) {
        perror(argv[arg + 1]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop pngInfo = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        return 1;
    }
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, pngInfo, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, pngInfo, palette, 16);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
    png_bytep rows[kHeight];
    for (int y = 0; y < kHeight; ++y) {
        rows[y] = page[y];
    }
    png_set_rows(png, pngInfo, rows);
    png_write_png(png, pngInfo, PNG_TRANSFORM_IDENTITY, NULL);
    png_destroy_write_struct(&png, &pngInfo);
    fclose(out);
    return 0;
}
