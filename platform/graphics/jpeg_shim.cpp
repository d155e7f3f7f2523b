/*
 * Runs libjpeg's encoder and decoder so that its errors come back as return values. Each entry
 * point sets a jump target before its first libjpeg call; the error handler stores the message and
 * jumps there, and that branch destroys the libjpeg objects and frees the state. The state is
 * zeroed heap memory, so this clean-up works however far the work had got. Decoding is split over
 * two calls that pass one decoder between them, and the second call or an abort must end it. The
 * placed encoder builds a mostly plain picture by copying DCT blocks from two small encodings into
 * a large one.
 */
#include "graphics/jpeg_shim.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A progressive file with more scans than this is damaged or hostile.
constexpr int kMaxScans = 1000;

// `pub` must stay the first member: libjpeg holds a pointer to it, and ErrorExit casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[kJpegMessageSize];
    bool tooManyPixels;
};

// Reads the code of the last error, which libjpeg leaves in the error manager after the jump. The
// flag is checked first because it marks this shim's own pixel limit; libjpeg's own complaint
// about size, raised with the same code, counts as Damaged. The backing store and temporary file
// codes belong with memory, since libjpeg turns to those when its memory limit is reached.
JpegShimFailure FailureOf(const ErrorManager& err)
{
    if (err.tooManyPixels)
        return JpegShimFailure::TooManyPixels;
    switch (err.pub.msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
        return JpegShimFailure::TooMuchMemory;
    default:
        return JpegShimFailure::Damaged;
    }
}

// libjpeg requires that this handler does not return. The text is formatted into a buffer of the
// size libjpeg demands and then cut to the shim's, whose last byte is kept for the terminator.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(err->message, sizeof err->message, "%s", text);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data that libjpeg works around) are not shown.
void OutputMessage(j_common_ptr) {}

// Must run before an object is created, because creation can already raise errors. jpeg_std_error
// fills in all the handlers, so the replacements have to follow it.
void InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    err.message[0] = '\0';
    err.tooManyPixels = false;
}

void CopyMessage(const ErrorManager& err, char (&message)[kJpegMessageSize])
{
    std::snprintf(message, kJpegMessageSize, "%s", err.message[0] ? err.message : "JPEG error");
}

}  // namespace

// Heap-held so that nothing libjpeg changes lives in this frame's automatic storage,
// which longjmp would leave indeterminate.
struct CompressState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    // Starts null, which tells jpeg_mem_dest to allocate the output buffer itself.
    unsigned char* target;
    unsigned long targetSize;
};

namespace {

struct TBufferRows {
    const unsigned char* First;
    std::size_t Stride;
};

// Multiplies in size_t, as the offset of a late row in a large picture can exceed an int.
const unsigned char* BufferRow(void* context, int y) noexcept
{
    const auto* rows = static_cast<const TBufferRows*>(context);
    return rows->First + std::size_t(y) * rows->Stride;
}

// The order matters: jpeg_set_defaults derives the JPEG colour space and sampling from
// in_color_space, and also loads default quantisation tables, which jpeg_set_quality then
// replaces. TRUE holds table entries to the baseline limit of 255. The placed encoder relies on
// this function for the part, the background and the whole, since coefficients can be moved
// between them only while tables and sampling agree.
void SetUpCompressor(jpeg_compress_struct& cinfo, int width, int height, int quality, bool bgrx)
{
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // The extended layout converts to YCbCr with the same arithmetic as RGB, so the data
    // is the same; it spares a 24-bit copy of every page.
    cinfo.input_components = bgrx ? 4 : 3;
    cinfo.in_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
}

// Encodes the rows into malloc'ed memory (*data) with a compressor of its own, destroyed
// when done; on a failure libjpeg jumps out and the caller destroys it.
void EncodeRows(jpeg_compress_struct& cinfo, unsigned char** data, unsigned long* size, JpegShimRow rowOf,
                void* context, int width, int height, int quality, bool progressive, bool bgrx)
{
    // Creation clears the struct except for its error manager, so `err` must be set beforehand and
    // everything else afterwards. The same struct can therefore be used again once it has been
    // destroyed, as the placed encoder does.
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, data, size);
    SetUpCompressor(cinfo, width, height, quality, bgrx);
    // The scan script depends on the colour components, so it is made after the set-up and before
    // compression starts.
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg advances next_scanline as it takes each row, so rows are asked for once each, from
    // the top. The const_cast only satisfies the library's signature; the encoder reads the row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rowOf(context, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

}  // namespace

bool JpegShimCompress(const unsigned char* rgb, int width, int height, int stride, int quality,
                      bool progressive, unsigned char** out, unsigned long* outSize,
                      char (&message)[kJpegMessageSize], bool bgrx)
{
    // `rows` outlives the call, and a libjpeg error lands in the function called here, not beyond
    // this frame.
    TBufferRows rows{rgb, std::size_t(stride)};
    return JpegShimCompressRows(BufferRow, &rows, width, height, quality, progressive, out, outSize, message, bgrx);
}

bool JpegShimCompressRows(JpegShimRow rowOf, void* context, int width, int height, int quality, bool progressive,
                          unsigned char** out, unsigned long* outSize, char (&message)[kJpegMessageSize],
                          bool bgrx)
{
    *out = nullptr;
    *outSize = 0;
    // Zeroed memory is part of the error handling: destroying a compressor that was never created
    // does nothing while its memory manager pointer is null. The pointer is volatile so that its
    // value is still good after a longjmp.
    CompressState* volatile s = static_cast<CompressState*>(std::calloc(1, sizeof(CompressState)));
    if (!s) {
        std::snprintf(message, kJpegMessageSize, "Out of memory");
        return false;
    }
    InitErrors(s->err);
    s->cinfo.err = &s->err.pub;
    if (setjmp(s->err.jump)) {
        jpeg_destroy_compress(&s->cinfo);
        std::free(s->target);
        // The message lives inside the state, so it is copied out before the state is freed.
        CopyMessage(s->err, message);
        std::free(s);
        return false;
    }
    EncodeRows(s->cinfo, &s->target, &s->targetSize, rowOf, context, width, height, quality, progressive, bgrx);
    *out = s->target;
    *outSize = s->targetSize;
    // Frees only the state; the output buffer now belongs to the caller.
    std::free(s);
    return true;
}

struct JpegShimDecoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

namespace {

// libjpeg calls this while it works through the data, which lets a file be stopped in the middle
// of a long read. Scan 1000 is still accepted; scan 1001 raises an error that the caller sees as
// Damaged.
void ProgressMonitor(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans)
            ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
    }
}

}  // namespace

// Reads the header, applies the pixel limit, chooses the scale and starts the decoder. On success
// the caller owns the result; on failure it is already freed and null is returned. The size
// outputs stay zero if the header could not be read.
JpegShimDecoder* JpegShimDecodeStart(const unsigned char* data, unsigned long size, long long maxPixels,
                                     int (*scaleEighths)(long long width, long long height), long long* imageWidth,
                                     long long* imageHeight, int* width, int* height, int* components,
                                     JpegShimFailure* failure, char (&message)[kJpegMessageSize])
{
    *failure = JpegShimFailure::None;
    *imageWidth = *imageHeight = 0;
    JpegShimDecoder* volatile d = static_cast<JpegShimDecoder*>(std::calloc(1, sizeof(JpegShimDecoder)));
    if (!d) {
        std::snprintf(message, kJpegMessageSize, "Out of memory");
        *failure = JpegShimFailure::TooMuchMemory;
        return nullptr;
    }
    InitErrors(d->err);
    d->cinfo.err = &d->err.pub;
    if (setjmp(d->err.jump)) {
        *failure = FailureOf(d->err);
        CopyMessage(d->err, message);
        jpeg_destroy_decompress(&d->cinfo);
        std::free(d);
        return nullptr;
    }
    jpeg_create_decompress(&d->cinfo);
    // Set after creation, which makes the memory manager and clears the progress pointer, and
    // before the header is read.
    d->cinfo.mem->max_memory_to_use = kJpegMaxDecoderMemory;
    d->progress.progress_monitor = ProgressMonitor;
    d->cinfo.progress = &d->progress;
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    // Narrows the output to two layouts: CMYK and YCCK come out as four components, everything
    // else, grey included, is asked for as RGB with three.
    switch (d->cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        d->cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        d->cinfo.out_color_space = JCS_RGB;
        break;
    }
    *imageWidth = (long long)d->cinfo.image_width;
    *imageHeight = (long long)d->cinfo.image_height;
    // Multiplied as long long: 60000 x 60000 is 3.6 billion, more than a 32-bit int holds.
    long long pixels = *imageWidth * *imageHeight;
    if (d->cinfo.image_width == 0 || d->cinfo.image_height == 0)
        ERREXIT(&d->cinfo, JERR_EMPTY_IMAGE);
    // Checked on the full size before jpeg_start_decompress, which makes the large allocations.
    // The flag must be set before ERREXIT, as that does not return.
    if (pixels > maxPixels) {
        d->err.tooManyPixels = true;
        ERREXIT(&d->cinfo, JERR_IMAGE_TOO_BIG);
    }
    // A scale of 4 over 8 turns 4000 x 3000 into 2000 x 1500. libjpeg works out the output size
    // from it in the next step, so the output fields are read only after that.
    d->cinfo.scale_num = (unsigned int)scaleEighths(*imageWidth, *imageHeight);
    d->cinfo.scale_denom = 8;
    // For a multi-scan file this call takes in all the scans, so the scan limit and the memory
    // limit mostly take effect here.
    jpeg_start_decompress(&d->cinfo);
    *width = int(d->cinfo.output_width);
    *height = int(d->cinfo.output_height);
    *components = d->cinfo.output_components;
    return d;
}

bool JpegShimDecodeRows(JpegShimDecoder* d, unsigned char* pixels, std::size_t stride,
                        JpegShimFailure* failure, char (&message)[kJpegMessageSize])
{
    *failure = JpegShimFailure::None;
    // Has to be set again: the target stored by JpegShimDecodeStart belongs to a frame that has
    // returned, and jumping there would be undefined.
    if (setjmp(d->err.jump)) {
        *failure = FailureOf(d->err);
        CopyMessage(d->err, message);
        jpeg_destroy_decompress(&d->cinfo);
        std::free(d);
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        // The library advances output_scanline itself, so the target row is worked out anew from
        // it on each turn.
        JSAMPROW row = pixels + std::size_t(d->cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d);
    return true;
}

// Accepts null. Destroying is enough here, since an unfinished decompression may be dropped
// without jpeg_finish_decompress.
void JpegShimDecodeAbort(JpegShimDecoder* d)
{
    if (!d)
        return;
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d);
}

namespace {

// The four libjpeg objects share one error manager and so one jump target. Being zeroed at the
// start, the struct can be cleaned up after a failure at any stage.
struct PlacedState {
    ErrorManager err;
    jpeg_compress_struct encoder;  // the part's, then the background's
    jpeg_decompress_struct partIn;
    jpeg_decompress_struct flatIn;
    jpeg_compress_struct whole;
    unsigned char* partData;
    unsigned long partSize;
    unsigned char* flatData;
    unsigned long flatSize;
    unsigned char* target;
    unsigned long targetSize;
    // Sixteen pixels at the larger of the two pixel sizes, four bytes.
    unsigned char flatRow[16 * 4];
};

struct PartRows {
    JpegShimRow Row;
    void* Context;
    int Left;
    int Top;
    int Bytes;  // per pixel
};

// Translates the part's coordinates into the picture's. With Left 16, Top 32 and 4 bytes a pixel,
// row 0 of the part is row 32 of the picture, starting 64 bytes in.
const unsigned char* PartRow(void* context, int y) noexcept
{
    const auto* p = static_cast<const PartRows*>(context);
    return p->Row(p->Context, p->Top + y) + std::size_t(p->Left) * std::size_t(p->Bytes);
}

// The context is the row itself, the same for every y.
const unsigned char* FlatRow(void* context, int) noexcept { return static_cast<const unsigned char*>(context); }

// Leaves `target` alone, because on success that buffer goes to the caller; the failure branch
// frees it separately.
void DestroyPlaced(PlacedState* s)
{
    jpeg_destroy_compress(&s->encoder);
    jpeg_destroy_decompress(&s->partIn);
    jpeg_destroy_decompress(&s->flatIn);
    jpeg_destroy_compress(&s->whole);
    std::free(s->partData);
    std::free(s->flatData);
}

}  // namespace

bool JpegShimCompressPlaced(JpegShimRow rowOf, void* context, int width, int height, int left, int top,
                            int partWidth, int partHeight, const unsigned char* background, int quality,
                            unsigned char** out, unsigned long* outSize, char (&message)[kJpegMessageSize],
                            bool bgrx)
{
    *out = nullptr;
    *outSize = 0;
    PlacedState* volatile s = static_cast<PlacedState*>(std::calloc(1, sizeof(PlacedState)));
    if (!s) {
        std::snprintf(message, kJpegMessageSize, "Out of memory");
        return false;
    }
    InitErrors(s->err);
    s->encoder.err = s->whole.err = &s->err.pub;
    s->partIn.err = s->flatIn.err = &s->err.pub;
    if (setjmp(s->err.jump)) {
        DestroyPlaced(s);
        std::free(s->target);
        CopyMessage(s->err, message);
        std::free(s);
        return false;
    }
    const int bytes = bgrx ? 4 : 3;
    // The part, and one MCU of the background, each encoded and read back as coefficients:
    // the blocks the whole picture's encoding would make of them.
    const bool hasPart = partWidth > 0 && partHeight > 0;
    if (hasPart) {
        PartRows rows{rowOf, context, left, top, bytes};
        // Quality and baseline mode are the same as for the background, so both give blocks
        // quantised with the same tables.
        EncodeRows(s->encoder, &s->partData, &s->partSize, PartRow, &rows, partWidth, partHeight, quality, false,
                   bgrx);
    }
    for (int x = 0; x < 16; ++x)
        std::memcpy(s->flatRow + x * bytes, background, std::size_t(bytes));
    EncodeRows(s->encoder, &s->flatData, &s->flatSize, FlatRow, s->flatRow, 16, 16, quality, false, bgrx);

    // The coefficient arrays belong to the decoder objects and last as long as they do, so both
    // decoders are kept until the copying is done. Reading coefficients stops before the inverse
    // DCT, so the blocks are moved without a further loss.
    jvirt_barray_ptr* partCoefs = nullptr;
    if (hasPart) {
        jpeg_create_decompress(&s->partIn);
        jpeg_mem_src(&s->partIn, s->partData, s->partSize);
        jpeg_read_header(&s->partIn, TRUE);
        partCoefs = jpeg_read_coefficients(&s->partIn);
    }
    jpeg_create_decompress(&s->flatIn);
    jpeg_mem_src(&s->flatIn, s->flatData, s->flatSize);
    jpeg_read_header(&s->flatIn, TRUE);
    jvirt_barray_ptr* flatCoefs = jpeg_read_coefficients(&s->flatIn);

    jpeg_create_compress(&s->whole);
    jpeg_mem_dest(&s->whole, &s->target, &s->targetSize);
    SetUpCompressor(s->whole, width, height, quality, bgrx);
    j_common_ptr whole = reinterpret_cast<j_common_ptr>(&s->whole);
    // The largest sampling factors give the MCU size. With libjpeg's defaults for YCbCr, luma is 2
    // x 2 and chroma 1 x 1, so an MCU is 16 x 16 pixels.
    int maxH = 1;
    int maxV = 1;
    for (int ci = 0; ci < s->whole.num_components; ++ci) {
        maxH = std::max(maxH, s->whole.comp_info[ci].h_samp_factor);
        maxV = std::max(maxV, s->whole.comp_info[ci].v_samp_factor);
    }
    jvirt_barray_ptr coefs[MAX_COMPONENTS] = {};
    JDIMENSION blocksWide[MAX_COMPONENTS] = {};
    JDIMENSION blocksHigh[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < s->whole.num_components; ++ci) {
        const jpeg_component_info& c = s->whole.comp_info[ci];
        // As the encoder sizes each component, rounded up to whole MCUs as a reader's are.
        const long wide = (long(width) * c.h_samp_factor + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
        const long high = (long(height) * c.v_samp_factor + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
        // For a width of 100, luma needs (200 + 15) / 16 = 13 blocks, rounded up to 14; chroma
        // needs 115 / 16 = 7. Both then span the same 7 MCUs.
        blocksWide[ci] = JDIMENSION((wide + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor);
        blocksHigh[ci] = JDIMENSION((high + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor);
        // Asking for access to the full height at once allows the single access call below. The
        // array is not zeroed beforehand, since the loops write every block. All requests must be
        // made before the arrays are realised.
        coefs[ci] = (*s->whole.mem->request_virt_barray)(whole, JPOOL_IMAGE, FALSE, blocksWide[ci], blocksHigh[ci],
                                                          blocksHigh[ci]);
    }
    (*s->whole.mem->realize_virt_arrays)(whole);
    for (int ci = 0; ci < s->whole.num_components; ++ci) {
        const jpeg_component_info& c = s->whole.comp_info[ci];
        // The last argument declares that the blocks will be written, so the memory manager keeps
        // the changes.
        JBLOCKARRAY rows = (*s->whole.mem->access_virt_barray)(whole, coefs[ci], 0, blocksHigh[ci], TRUE);
        const JBLOCKROW flat = (*s->flatIn.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&s->flatIn),
                                                                    flatCoefs[ci], 0, 1, FALSE)[0];
        // The part's first block; left and top fall on MCU edges.
        const JDIMENSION x0 = JDIMENSION(left / (maxH * DCTSIZE / c.h_samp_factor));
        // A luma block covers 8 pixels and a chroma block 16, so top = 48 is block row 6 for luma
        // and 3 for chroma.
        const JDIMENSION y0 = JDIMENSION(top / (maxV * DCTSIZE / c.v_samp_factor));
        // These are the component's real blocks without MCU padding. A part from column 48 to the
        // edge of a 100-pixel width has 7 luma blocks, columns 6 to 12; the padding column 13
        // takes the background block.
        const JDIMENSION partWide = hasPart ? s->partIn.comp_info[ci].width_in_blocks : 0;
        const JDIMENSION partHigh = hasPart ? s->partIn.comp_info[ci].height_in_blocks : 0;
        for (JDIMENSION by = 0; by < blocksHigh[ci]; ++by) {
            // Stays null on rows above and below the part, which sends the whole row to the
            // background.
            JBLOCKROW partRow = nullptr;
            if (hasPart && by >= y0 && by < y0 + partHigh)
                partRow = (*s->partIn.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&s->partIn),
                                                               partCoefs[ci], by - y0, 1, FALSE)[0];
            for (JDIMENSION bx = 0; bx < blocksWide[ci]; ++bx) {
                const bool inPart = partRow && bx >= x0 && bx < x0 + partWide;
                // Whole blocks can be copied because the coefficients read back hold absolute DC
                // values; the differences between neighbours are worked out afresh when the data
                // is written.
                std::memcpy(rows[by][bx], inPart ? partRow[bx - x0] : flat[0], sizeof(JBLOCK));
            }
        }
    }
    // Takes the place of jpeg_start_compress and the scanlines. The entropy coding itself is done
    // by jpeg_finish_compress, so the arrays must stay intact until that returns.
    jpeg_write_coefficients(&s->whole, coefs);
    jpeg_finish_compress(&s->whole);
    *out = s->target;
    *outSize = s->targetSize;
    // The caller owns the buffer from here on, so the state gives up its pointer before the
    // clean-up.
    s->target = nullptr;
    DestroyPlaced(s);
    std::free(s);
    return true;
}
