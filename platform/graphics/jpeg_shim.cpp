#include "graphics/jpeg_shim.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A progressive file with more scans than this is damaged or hostile.
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[kJpegMessageSize];
    bool tooManyPixels;
};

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
    unsigned char* target;
    unsigned long targetSize;
};

namespace {

struct TBufferRows {
    const unsigned char* First;
    std::size_t Stride;
};

const unsigned char* BufferRow(void* context, int y) noexcept
{
    const auto* rows = static_cast<const TBufferRows*>(context);
    return rows->First + std::size_t(y) * rows->Stride;
}

}  // namespace

bool JpegShimCompress(const unsigned char* rgb, int width, int height, int stride, int quality,
                      bool progressive, unsigned char** out, unsigned long* outSize,
                      char (&message)[kJpegMessageSize], bool bgrx)
{
    TBufferRows rows{rgb, std::size_t(stride)};
    return JpegShimCompressRows(BufferRow, &rows, width, height, quality, progressive, out, outSize, message, bgrx);
}

bool JpegShimCompressRows(JpegShimRow rowOf, void* context, int width, int height, int quality, bool progressive,
                          unsigned char** out, unsigned long* outSize, char (&message)[kJpegMessageSize],
                          bool bgrx)
{
    *out = nullptr;
    *outSize = 0;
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
        CopyMessage(s->err, message);
        std::free(s);
        return false;
    }
    jpeg_create_compress(&s->cinfo);
    jpeg_mem_dest(&s->cinfo, &s->target, &s->targetSize);
    s->cinfo.image_width = JDIMENSION(width);
    s->cinfo.image_height = JDIMENSION(height);
    // The extended layout converts to YCbCr with the same arithmetic as RGB, so the data
    // is the same; it spares a 24-bit copy of every page.
    s->cinfo.input_components = bgrx ? 4 : 3;
    s->cinfo.in_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&s->cinfo);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rowOf(context, int(s->cinfo.next_scanline)));
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    jpeg_destroy_compress(&s->cinfo);
    *out = s->target;
    *outSize = s->targetSize;
    std::free(s);
    return true;
}

struct JpegShimDecoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

namespace {

void ProgressMonitor(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans)
            ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
    }
}

}  // namespace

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
    d->cinfo.mem->max_memory_to_use = kJpegMaxDecoderMemory;
    d->progress.progress_monitor = ProgressMonitor;
    d->cinfo.progress = &d->progress;
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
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
    long long pixels = *imageWidth * *imageHeight;
    if (d->cinfo.image_width == 0 || d->cinfo.image_height == 0)
        ERREXIT(&d->cinfo, JERR_EMPTY_IMAGE);
    if (pixels > maxPixels) {
        d->err.tooManyPixels = true;
        ERREXIT(&d->cinfo, JERR_IMAGE_TOO_BIG);
    }
    d->cinfo.scale_num = (unsigned int)scaleEighths(*imageWidth, *imageHeight);
    d->cinfo.scale_denom = 8;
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
    if (setjmp(d->err.jump)) {
        *failure = FailureOf(d->err);
        CopyMessage(d->err, message);
        jpeg_destroy_decompress(&d->cinfo);
        std::free(d);
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = pixels + std::size_t(d->cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d);
    return true;
}

void JpegShimDecodeAbort(JpegShimDecoder* d)
{
    if (!d)
        return;
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d);
}
