#pragma once
// Pixel buffers of picture size kept for reuse. Background jobs make and free such images
// by the hundred per second (a photo decoded, a picture box drawn to be encoded); fresh
// from the C library, each buffer's pages are faulted in and zeroed again, which costs
// about as much as drawing into it.
#include <QImage>

// A new image of the size and format with its pixels not set, as QImage(width, height,
// format) makes it, whose buffer is one freed recently when one of that size is free.
// Null when the memory cannot be had.
QImage NewImage(int width, int height, QImage::Format format);
