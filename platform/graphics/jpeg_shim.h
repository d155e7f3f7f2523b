#pragma once
// Internal to the graphics library: libjpeg behind a C-style interface. libjpeg reports
// errors by longjmp; every libjpeg call happens inside these functions, whose frames hold
// no C++ object with a destructor, and each failure returns false with the message after
// the libjpeg object has been destroyed.
#include <cstddef>

constexpr std::size_t kJpegMessageSize = 200;

// Encodes rows of 8-bit RGB, or with `bgrx` rows of 32-bit pixels as Qt's RGB32 lays
// them out in memory (blue, green, red, unused). On success *out is a malloc'ed buffer for
// the caller to free().
bool JpegShimCompress(const unsigned char* rgb, int width, int height, int stride, int quality,
                      bool progressive, unsigned char** out, unsigned long* outSize,
                      char (&message)[kJpegMessageSize], bool bgrx = false);
// The same, each row asked for in turn (y from 0 up): rows made as they are needed need
// no picture in memory. `row` runs inside libjpeg's frames, so it must not throw.
using JpegShimRow = const unsigned char* (*)(void* context, int y) noexcept;
bool JpegShimCompressRows(JpegShimRow row, void* context, int width, int height, int quality, bool progressive,
                          unsigned char** out, unsigned long* outSize, char (&message)[kJpegMessageSize],
                          bool bgrx);
// The baseline data JpegShimCompressRows gives for a picture that is one colour, the pixel
// `background` (in the rows' layout), but for the part at (left, top) of partWidth x
// partHeight (none when empty), of which `row` gives whole rows. Only the part goes through
// colour conversion and the DCT; the rest repeats the background's blocks. left and top are
// multiples of 16, and the part ends at a multiple of 16 or at the picture's edge, so that
// its blocks are the ones the whole picture's encoding makes.
bool JpegShimCompressPlaced(JpegShimRow row, void* context, int width, int height, int left, int top,
                            int partWidth, int partHeight, const unsigned char* background, int quality,
                            unsigned char** out, unsigned long* outSize, char (&message)[kJpegMessageSize],
                            bool bgrx);

// Why a decoding failed.
enum class JpegShimFailure { None, Damaged, TooManyPixels, TooMuchMemory };

// Decoding in two steps so the caller allocates the pixels outside libjpeg's frames.
// `scaleEighths` gives the output scale (n of 8) for the picture's own size, which
// *imageWidth and *imageHeight receive; *width and *height are the output's.
struct JpegShimDecoder;
JpegShimDecoder* JpegShimDecodeStart(const unsigned char* data, unsigned long size, long long maxPixels,
                                     int (*scaleEighths)(long long width, long long height), long long* imageWidth,
                                     long long* imageHeight, int* width, int* height, int* components,
                                     JpegShimFailure* failure, char (&message)[kJpegMessageSize]);
// Writes height rows of width * components bytes, `stride` apart; frees the decoder.
bool JpegShimDecodeRows(JpegShimDecoder* decoder, unsigned char* pixels, std::size_t stride,
                        JpegShimFailure* failure, char (&message)[kJpegMessageSize]);
// Memory libjpeg may take for one picture (a progressive file keeps all its coefficients).
constexpr long kJpegMaxDecoderMemory = 160L * 1024 * 1024;
// Frees a decoder that will not be finished.
void JpegShimDecodeAbort(JpegShimDecoder* decoder);
