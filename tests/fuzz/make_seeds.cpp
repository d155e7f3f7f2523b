// Writes the seed corpora of the picture and form fuzz targets from the project's own
// encoders and form descriptions:
//   make-fuzz-seeds SOURCE_DIR CORPUS_DIR
// Run by hand when the formats change; the corpora are kept in the source tree.
#include "graphics/bitmap.h"
#include "graphics/jpeg.h"

#include <QImage>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates missing folders and replaces a file of the same name, so the tool can be run again over
// an existing corpus.
void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Small, odd-sized and colourful, so rows are padded and every palette is used.
QImage Sample(int width, int height)
{
    // For example, pixel (6, 4) of a 7 x 5 image gets red 6 * 255 / 7 = 218, green 4 * 255 / 5 =
    // 204 and blue 888 & 0xFF = 120. The values depend on nothing else, so each run draws the same
    // picture.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y * 37) & 0xFF));
    return image;
}

// Overwrites four bytes in place, lowest byte first as BMP stores its numbers. The vector must
// already reach at + 3.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void BmpSeeds(const fs::path& dir)
{
    // Seven pixels of 24 bits take 21 bytes, which BMP pads to 24.
    const QImage image = Sample(7, 5);
    for (int bpp : {1, 4, 8, 15, 16, 24, 32})
        Write(dir / ("rgb" + std::to_string(bpp) + ".bmp"), EncodeBmp(image, bpp));
    // Rows top-down: a negative height.
    std::vector<std::uint8_t> topDown = EncodeBmp(image, 24);
    // Offset 22 is the height: 14 bytes of file header plus 8 into the info header. -5 is stored
    // as FB FF FF FF; the pixel rows stay where they are.
    PutU32(topDown, 22, std::uint32_t(-5));
    Write(dir / "topdown24.bmp", topDown);
    // The old 12-byte header: width, height, planes, bits as 16-bit fields, 3-byte colours.
    const std::vector<std::uint8_t> info = EncodeBmp(Sample(3, 2), 8);
    // 14 bytes of file header, whose size and pixel offset are filled in last, then the 12-byte
    // header for 3 x 2 pixels, 1 plane and 8 bits.
    std::vector<std::uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      12, 0, 0, 0, 3, 0, 2, 0, 1, 0, 8, 0};
    // The palette of the newer format starts at 14 + 40 = 54 with four bytes per colour. The first
    // three of each are kept, so colour 2 comes from bytes 62 to 64.
    for (int i = 0; i < 256; ++i)
        core.insert(core.end(), info.begin() + 54 + 4 * i, info.begin() + 54 + 4 * i + 3);
    // The pixels start at 14 + 12 + 256 * 3 = 794. Two rows of 3 bytes, each padded to 4, bring
    // the file to 802 bytes.
    const std::size_t bits = core.size();
    core.insert(core.end(), info.begin() + 54 + 1024, info.end());
    PutU32(core, 2, std::uint32_t(core.size()));
    PutU32(core, 10, std::uint32_t(bits));
    Write(dir / "core8.bmp", core);
}

// Our encoder writes colour only; a grey and a CMYK file take the decoder's other paths.
std::vector<std::uint8_t> RawJpeg(int width, int height, int components, J_COLOR_SPACE space)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Must be set before jpeg_create_compress, which already reports through it. The standard
    // handler ends the program on an error, so no return codes are checked here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from a null pointer, libjpeg allocates the buffer itself and replaces it as it
    // grows; freeing it is left to the caller.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults are derived from in_color_space, so that has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(width * components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = (unsigned char)(i * 29 + cinfo.next_scanline * 7);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and size are final only after jpeg_finish_compress has flushed the last bytes. They are
    // copied before the buffer is freed.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

void JpegSeeds(const fs::path& dir)
{
    // Most of these sizes are not multiples of 8, so the blocks at the right and bottom edges are
    // only partly covered by the picture.
    Write(dir / "grey.jpg", RawJpeg(9, 7, 1, JCS_GRAYSCALE));
    Write(dir / "cmyk.jpg", RawJpeg(10, 6, 4, JCS_CMYK));
    Write(dir / "small.jpg", EncodeJpeg(Sample(8, 8), 75, false));
    Write(dir / "odd.jpg", EncodeJpeg(Sample(17, 9), 95, false));
    Write(dir / "progressive.jpg", EncodeJpeg(Sample(16, 12), 50, true));
    Write(dir / "low.jpg", EncodeJpeg(Sample(33, 3), 5, false));
}

std::string ReadText(const fs::path& path)
{
    // Binary mode keeps the line ends as they are in the source tree.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FormSeeds(const fs::path& source, const fs::path& dir)
{
    // The fuzz target's root class stands in for each form's own.
    const std::regex rootClass(R"(^(object \w+): \w+)");
    for (const char* form : {"reports/rptfichaprodunt.form", "reports/rpttimbradount.form",
                             "tests/testdata/base/small_form.txt"}) {
        // Only the first line's class is replaced: "object Form1: TOther" becomes "object Form1:
        // TFuzzForm". Objects nested in the form keep their own classes, which the fuzz target
        // registers.
        const std::string text = std::regex_replace(ReadText(source / form), rootClass, "$1: TFuzzForm",
                                                    std::regex_constants::format_first_only);
        // All seeds get the same extension, so small_form.txt is written as small_form.form.
        Write(dir / (fs::path(form).stem().string() + ".form"), Text(text));
    }
    // Every kind of value the reader knows, on the root's own properties.
    Write(dir / "values.form", Text(
        "object Form1: TFuzzForm\n"
        "  Caption = 'Caf'#233' ''quoted'' ' +\n"
        "    'joined'#$20AC\n"
        "  Ratio = -1.5e3\n"
        "  Visible = False\n"
        "  Tag = $7FFFFFFF\n"
        "  Lines = (\n"
        "    'first'\n"
        "    'second')\n"
        "  Panels = <\n"
        "    item\n"
        "      Caption = 'a'\n"
        "      Width = 440\n"
        "    end\n"
        "    item\n"
        "    end>\n"
        "  Data = {\n"
        "    00FF10ab}\n"
        "  Focus = Label1\n"
        "  OnClose = FormClose\n"
        "  object Label1: TRlLabel\n"
        "    Caption = 'x'\n"
        "    Font.Style = [fsBold, fsItalic]\n"
        "  end\n"
        "  object Inner: TFuzzForm\n"
        "    Focus = Form1.Label1\n"
        "  end\n"
        "end\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make-fuzz-seeds SOURCE_DIR CORPUS_DIR\n", stderr);
        return 2;
    }
    const fs::path source = argv[1], corpus = argv[2];
    // One folder per fuzz target, so that each can be given its own seeds. Only the form seeds
    // read from the source tree; the others are made from scratch.
    BmpSeeds(corpus / "bmp");
    JpegSeeds(corpus / "jpeg");
    FormSeeds(source, corpus / "form");
    return 0;
}
